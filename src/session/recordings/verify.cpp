#include "session/recordings/verify.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "base/json.h"
#include "pc/clock.h"
#include "pc/loaded_program.h"
#include "session/outputs/output_files.h"
#include "session/recordings/input_feed.h"

namespace session {

namespace {

constexpr const char* standard_input = "-";
constexpr const char* standard_input_name = "standard input";

struct Verification {
    uint32_t end = 1;     // the recording's end
    bool has_end = false; // its end line: the recorded run left there
    uint32_t limit = 0;   // --frames; 0: none
    bool assisted = false;
    int speed = host::full_speed; // the recording's assisted speed
    bool in_game = false;
    uint32_t game_start = 0;
    uint32_t last_over = 0;
    std::vector<std::string> lines;
};

Verification verification;

uint32_t within_limit(uint64_t retrace) {
    const uint64_t limit = verification.limit != 0 ? verification.limit : UINT32_MAX;
    return static_cast<uint32_t>(std::min(retrace, limit));
}

void on_game(const pc::GameReport& r) {
    Verification& v = verification;
    switch (r.event) {
    case pc::GameEvent::started:
        v.in_game = true;
        v.game_start = r.retrace;
        return;
    case pc::GameEvent::abandoned: v.in_game = false; return;
    case pc::GameEvent::over:
        v.in_game = false;
        v.last_over = r.retrace;
        v.lines.push_back(verified_game_line(static_cast<unsigned>(v.lines.size() + 1), r.score,
                                             static_cast<uint16_t>(r.level + 1), v.game_start,
                                             r.retrace, v.assisted));
        if (r.retrace >= v.end) pc::request_leave();
        return;
    }
}

// Once the recording's last retrace has run (and the game answered its input), the replay ends
// there. Where the recording has no end line, a game in progress then plays on to its GAME OVER
// (the replay's last retrace is set for that); with one, the recorded run left there, and a game
// in progress did not end.
void on_retrace(uint32_t retrace) {
    const Verification& v = verification;
    if (retrace == v.end + 1 && (!v.in_game || v.has_end)) pc::request_leave();
}

// Whether --frames ended the replay while a game was still being played.
bool cut_in_game() {
    const Verification& v = verification;
    return v.in_game && v.limit != 0 && pc::retrace_count() >= v.limit;
}

bool read_recording(const std::string& file, Script& script, std::string& error) {
    if (file == standard_input) return read_script_fd(0, standard_input_name, script, error);
    return read_script_file(file, script, error);
}

uint32_t recording_end(const Script& script) {
    uint32_t last = 0;
    for (const pc::InputEvent& e : script.events) last = std::max(last, e.frame);
    return std::max<uint32_t>(script.has_end ? script.end_frame : last, 1);
}

// The run's settings as the settings line gives them, without its first word.
std::string settings_words(const RunSettings& settings) {
    const std::string line = format_settings(settings);
    const size_t space = line.find(' ');
    return space == std::string::npos ? "" : line.substr(space + 1);
}

} // namespace

std::string verified_game_line(unsigned number, uint32_t score, uint16_t level, uint32_t start,
                               uint32_t end, bool assisted) {
    char line[192];
    std::snprintf(line, sizeof line,
                  "{\"game\":%u,\"score\":%" PRIu32 ",\"level\":%" PRIu16 ",\"start\":%" PRIu32
                  ",\"end\":%" PRIu32 ",\"assisted\":%s}",
                  number, score, level, start, end, assisted ? "true" : "false");
    return line;
}

std::string verified_summary_line(uint32_t frames, unsigned games, unsigned unfinished,
                                  const std::string& settings, int speed) {
    const std::string in_progress =
        unfinished == 0 ? "" : ",\"unfinished\":" + std::to_string(unfinished);
    const std::string assist =
        speed < host::full_speed ? ",\"assist\":\"speed " + std::to_string(speed) + "\"" : "";
    return "{\"frames\":" + std::to_string(frames) + ",\"games\":" + std::to_string(games) +
           in_progress + ",\"settings\":" + base::json_string(settings) + assist + "}";
}

bool prepare_verification(const Options& command_line, Options& replay, Script& recording,
                          std::string& error) {
    if (!read_recording(command_line.verify_file, recording, error)) return false;
    verification = Verification{};
    verification.end = recording_end(recording);
    verification.has_end = recording.has_end;
    verification.limit = command_line.frames;
    verification.assisted = recording.assisted;
    verification.speed = recording.assisted_speed;
    replay = Options{};
    replay.headless = true;
    replay.no_config = true;
    replay.play_file =
        command_line.verify_file == standard_input ? standard_input_name : command_line.verify_file;
    replay.frames = within_limit(uint64_t{verification.end} + 1 + verify_play_on_limit);
    return true;
}

void listen_to_replay() {
    pc::set_game_listener(on_game);
    set_input_hook(on_retrace);
}

int write_verdict(const RunSettings& settings) {
    std::string text;
    for (const std::string& line : verification.lines) text += line + "\n";
    // The retraces the verdict covers: to the recording's end, or to the GAME OVER of the game
    // that played on past it; fewer when --frames cut the replay short, and all it replayed when
    // --frames stopped a game still in progress (so a board sees a replay that ran to its limit).
    const uint32_t covered =
        cut_in_game() ? pc::retrace_count() : std::max(verification.end, verification.last_over);
    const std::string summary = verified_summary_line(
        std::min(pc::retrace_count(), covered), static_cast<unsigned>(verification.lines.size()),
        verification.in_game ? 1 : 0, settings_words(settings), verification.speed);
    return write_standard_output(text + summary + "\n") ? 0 : 1;
}

} // namespace session
