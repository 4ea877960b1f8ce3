#include "session/run/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "flow/program.h"
#include "gfx/assets.h"
#include "host/audio.h"
#include "host/host_retrace.h"
#include "host/settings_screen.h"
#include "host/window.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/retrace.h"
#include "pc/sound_card.h"
#include "session/options/settings.h"
#include "session/options/words.h"
#include "session/recordings/input_feed.h"
#include "session/recordings/scores.h"
#include "session/recordings/script.h"
#include "session/recordings/verify.h"
#include "session/run/run_outputs.h"
#include "session/run/signals.h"
#include "session/travel/time_travel.h"

namespace session {

namespace {

constexpr const char* program_name = "glouto"; // argv[0] of a replay that --verify starts
// An input file of this name is the standard input.
constexpr const char* standard_input_file = "-";
constexpr const char* standard_input_name = "standard input";

// What the run holds besides its inputs and outputs: its options, what it is set to (the card,
// BLASTER) and whether it replays a recording.
struct Run {
    Options options;
    RunSettings settings;
    bool playing_back = false;    // --play, or --continue until its file's end
    bool continuing = false;      // --continue: the player plays on from its file's end
    uint32_t replay_end = 0;      // the played-back file's last retrace
    bool inputs_assisted = false; // an input file is marked assisted
    std::string last_retrace;     // what set options.frames, when not --frames
};
Run run;

bool console_line_open; // the console's last text did not end its line
// Where the console's text goes: standard output, unless an output of the run is written there;
// nowhere (nullptr) while --verify writes its verdict there.
FILE* console = stdout;

// The console of DOS, on this run's stream.
void console_write(const char* text) {
    if (console == nullptr) return;
    std::fputs(text, console);
    std::fflush(console);
    console_line_open = text[std::strlen(text) - 1] != '\n';
}

void last_retrace_reached(uint32_t retrace) {
    if (run.options.frames != 0 && retrace >= run.options.frames) pc::request_leave();
}

// What the run does at each retrace, in order: the host's window, the run's input, then after the
// devices its outputs, time travel and the last frame.
void hang_on_clock() {
    using pc::RetraceStage;
    pc::add_yielding_retrace_hook(RetraceStage::before_devices, host::host_retrace);
    pc::add_retrace_hook(RetraceStage::before_devices, input_feed_retrace);
    for (const RunOutput& out : run_outputs()) {
        if (out.retrace != nullptr) pc::add_retrace_hook(RetraceStage::after_devices, out.retrace);
    }
    pc::add_yielding_retrace_hook(RetraceStage::after_devices, time_travel::time_travel_retrace);
    pc::add_retrace_hook(RetraceStage::after_devices, last_retrace_reached);
    pc::set_console(console_write);
    host::set_live_input(run.playing_back ? nullptr : deliver);
}

// DOS put its prompt on a line of its own after a program's last text; a shell needs the line
// end for that.
void end_console_line() {
    if (!console_line_open || console == nullptr) return;
    std::fputc('\n', console);
    std::fflush(console);
    console_line_open = false;
}

// Every file the run names, inputs first, for the check that no output is also an input or
// another output.
std::vector<NamedFile> named_files(const Options& o) {
    std::vector<NamedFile> files;
    const auto add = [&files](const char* option, const std::string& path, bool output) {
        if (!path.empty() && (output || path != standard_input_file))
            files.push_back({option, path, output});
    };
    // Written back when a window run ends, so an output then.
    if (!o.no_config) add("the settings file", settings_path(), !o.headless && o.play_file.empty());
    add("--script", o.script_file, false);
    add("--play", o.play_file, false);
    add("--continue", o.continue_file, false);
    for (const RunOutput& out : run_outputs()) {
        for (const std::string& path : out.files(o)) add(out.option, path, true);
    }
    return files;
}

// A recording, a trace, a WAV or a picture on standard output stays whole and usable only when
// nothing else is written there, so the console's text then goes to standard error.
FILE* console_stream(const std::vector<NamedFile>& files) {
    for (const NamedFile& f : files) {
        if (f.output && names_standard_output(f.path)) return stderr;
    }
    return stdout;
}

// Calls that step of every output that has one, in the table's order.
void each_output(void (*RunOutput::*step)()) {
    for (const RunOutput& out : run_outputs()) {
        if (out.*step != nullptr) (out.*step)();
    }
}

// Whether each output's check passes, once the inputs are read.
bool check_outputs(const Options& o, std::string& error) {
    for (const RunOutput& out : run_outputs()) {
        if (out.check != nullptr && !out.check(o, run.last_retrace, error)) return false;
    }
    return true;
}

// Makes the output's file beside its final name, when the command line names one; those named now
// go into `made`.
bool make_output(const RunOutput& out, const Options& o, std::vector<OutputFile*>& made,
                 std::string& error) {
    if (out.file == nullptr) return true;
    const std::string name = out.files(o).front();
    if (name.empty()) return true;
    if (!out.make(name, out.file(), error)) return false;
    if (!out.named_when_closed) made.push_back(&out.file());
    return true;
}

// Makes every output, each beside its final name, and only then gives them their names.
bool open_outputs(const Options& o, std::string& error) {
    std::vector<OutputFile*> made;
    bool ok = true;
    for (const RunOutput& out : run_outputs()) ok = ok && make_output(out, o, made, error);
    if (!ok || !commit_outputs(made, error)) {
        for (OutputFile* out : made) close_output(*out);
        return false;
    }
    for (const RunOutput& out : run_outputs()) {
        if (out.begin != nullptr && out.file().fd >= 0) out.begin(out.file(), run.settings, o);
    }
    return true;
}

std::vector<time_travel::Output> travel_outputs() {
    std::vector<time_travel::Output> travel;
    for (const RunOutput& out : run_outputs()) travel.push_back(out.travel);
    return travel;
}

bool quiet_argument(const Options& o) {
    return !o.game_args.empty() && !o.game_args.front().empty() && o.game_args.front()[0] == 'q';
}

// The settings the command line and the host give: no card with --nosound or q, else the card
// of --card and the BLASTER of the host, or the card's own.
RunSettings command_line_settings(const Options& o) {
    RunSettings s;
    s.nosound = o.nosound || quiet_argument(o);
    s.card = o.card;
    s.has_blaster = true;
    const char* value = std::getenv("BLASTER");
    s.blaster = value != nullptr ? value : pc::card_text(o.card);
    return s;
}

// A file's settings line sets the run; the command line may repeat it but not say otherwise.
bool take_file_settings(const Options& o, const std::string& path, const Script& script,
                        bool& taken, RunSettings& settings, std::string& error) {
    if (!script.has_settings) return true;
    const RunSettings& file = script.settings;
    std::string clash;
    if (file.nosound && o.card_given) clash = "--card";
    if (!file.nosound && o.nosound) clash = "--nosound";
    if (!file.nosound && quiet_argument(o)) clash = "the argument " + quoted_word(o.game_args[0]);
    if (!file.nosound && o.card_given && pc::card_text(o.card) != pc::card_text(file.card))
        clash = "--card " + quoted_word(pc::card_text(o.card));
    if (!clash.empty()) {
        error = path + ": its settings line (" + format_settings(file) + ") contradicts " + clash;
        return false;
    }
    if (taken && !same_settings(settings, file)) {
        error = path + ": its settings line contradicts that of the other input file";
        return false;
    }
    taken = true;
    settings = file;
    return true;
}

// Where a replay ends: where the recorded run left, or, in a file without an end line, at its last
// event.
uint32_t replay_end(const Script& file) {
    if (file.has_end) return std::max<uint32_t>(file.end_frame, 1);
    return file.events.empty() ? 1 : std::max<uint32_t>(file.events.back().frame, 1);
}

// The file played back: --play's, or --continue's.
const std::string& played_file(const Options& o) {
    return o.play_file.empty() ? o.continue_file : o.play_file;
}

// An input file as messages name it.
std::string shown_input(const std::string& path) {
    return path == standard_input_file ? standard_input_name : path;
}

bool read_input(const std::string& path, Script& out, std::string& error) {
    if (path == standard_input_file)
        return read_script_fd(STDIN_FILENO, standard_input_name, out, error);
    return read_script_file(path, out, error);
}

bool take_inputs(const Options& o, Script script, Script playback, std::string& error) {
    RunSettings settings = command_line_settings(o);
    bool taken = false;
    const std::string played = shown_input(played_file(o));
    const std::string shown_play = shown_input(o.play_file);
    if (!take_file_settings(o, played, playback, taken, settings, error) ||
        !take_file_settings(o, shown_input(o.script_file), script, taken, settings, error)) {
        return false;
    }
    if (playback.first_travel_line != 0) {
        error =
            played + ":" + std::to_string(playback.first_travel_line) +
            ": rewind, save and load belong in a --script; a replay plays its recording straight";
        return false;
    }
    run.replay_end = replay_end(playback);
    run.inputs_assisted = script.assisted || playback.assisted;
    if (o.start_at > run.replay_end) {
        error = "option --start-at: retrace " + std::to_string(o.start_at) +
                " is past the end of " + shown_play + " (retrace " +
                std::to_string(run.replay_end) + ")";
        return false;
    }
    // Watched, a replay pauses at its end: a later last retrace would never come.
    if (!o.headless && !o.play_file.empty() && o.frames > run.replay_end) {
        error = "option --frames: retrace " + std::to_string(o.frames) + " is past the end of " +
                shown_play + " (retrace " + std::to_string(run.replay_end) +
                "), where a watched replay pauses";
        return false;
    }
    // Headless, a replay leaves at its end unless --frames says otherwise.
    if (o.headless && o.frames == 0 && !o.play_file.empty()) {
        run.options.frames = replay_end(playback);
        run.last_retrace =
            "the end of " + shown_play + " at retrace " + std::to_string(run.options.frames);
    }
    prepare_scores(o, taken, settings);
    script_source() = EventSource{std::move(script.events), 0, std::move(script.travels), 0};
    playback_source() = EventSource{std::move(playback.events), 0, {}, 0};
    run.playing_back = !played.empty();
    run.continuing = !o.continue_file.empty();
    run.settings = settings;
    return true;
}

bool load_inputs(const Options& o, std::string& error) {
    Script script, playback;
    const std::string& played = played_file(o);
    if (o.script_file == standard_input_file && played == standard_input_file) {
        error = std::string("options --script and ") +
                (o.play_file.empty() ? "--continue" : "--play") +
                " cannot both read the standard input (-)";
        return false;
    }
    if (!o.script_file.empty() && !read_input(o.script_file, script, error)) return false;
    if (!played.empty() && !read_input(played, playback, error)) return false;
    return take_inputs(o, std::move(script), std::move(playback), error);
}

// The environment of DOS: BLASTER as the run is set, or none.
void compose_environment(const RunSettings& settings) {
    if (settings.has_blaster) {
        pc::dos_setenv("BLASTER", settings.blaster);
    } else {
        pc::dos_unsetenv("BLASTER");
    }
}

// A replay in the window is watched; --continue plays on from its file's end.
time_travel::Plan travel_plan(const Options& o) {
    time_travel::Plan plan;
    plan.end = run.replay_end;
    plan.take_over_at_end = run.continuing;
    plan.last_retrace = run.options.frames; // a headless replay's end, when --frames is not given
    plan.assisted = run.inputs_assisted;
    plan.played = played_file(o);
    plan.console = console_write;
    if (!o.play_file.empty()) {
        plan.watch = o.headless ? time_travel::headless_viewer() : time_travel::window_viewer;
        plan.start_at = o.start_at;
    }
    return plan;
}

// What every start does once its inputs are taken: the clock's hooks, the environment, the card,
// the back end and the outputs.
StartResult start_pc(const Options& o, std::string& error) {
    hang_on_clock();
    host::set_player_settings(o.player);
    host::start_speed_marks();
    host::settings_screen::set_font(font_sheet); // the settings screen writes in the game's font
    compose_environment(run.settings);
    console = console_stream(named_files(o));
    pc::CardSettings card = run.settings.card;
    card.present = !run.settings.nosound;
    pc::sound_card_configure(card);
    pc::sound_card_set_output_available(true);
    if (!o.headless) {
        if (!host::window::available(error)) return StartResult::no_window;
        if (!host::window::open(window_options(o), error)) return StartResult::no_display;
        // Whether the card answers never depends on the host: without a device it plays into
        // nothing, so that a game takes the same course on every machine.
        if (card.present && !host::audio::open())
            std::fprintf(stderr, "glouto: no audio device found; playing without sound\n");
    }
    if (!open_outputs(o, error)) return StartResult::bad_file;
    time_travel::prepare(travel_outputs(), travel_plan(o));
    return StartResult::ok;
}

// --verify: the recording replayed headless, its console silent, then the verdict.
int verify_recording(const Options& command_line, pc::ProgramMain program_main) {
    Options o;
    Script recording;
    std::string error;
    if (!prepare_verification(command_line, o, recording, error) ||
        start_replay(o, std::move(recording), error) != StartResult::ok) {
        std::fprintf(stderr, "glouto: %s\n", error.c_str());
        stop();
        return 2;
    }
    console = nullptr;
    listen_to_replay();
    const char* const argv[] = {program_name, nullptr};
    program_main({1, argv, !run.settings.nosound});
    stop();
    return write_verdict(run.settings);
}

} // namespace

const Options& options() {
    return run.options;
}

void set_last_retrace(uint32_t retrace) {
    run.options.frames = retrace;
}

StartResult start(const Options& o, std::string& error) {
    run.options = o;
    if (!check_distinct_files(named_files(o), error) || !load_inputs(o, error) ||
        !check_outputs(run.options, error)) {
        return StartResult::bad_file;
    }
    return start_pc(o, error);
}

StartResult start_replay(const Options& o, Script playback, std::string& error) {
    run.options = o;
    if (!take_inputs(o, Script{}, std::move(playback), error)) return StartResult::bad_file;
    return start_pc(o, error);
}

void stop() {
    host::window::close();
    host::audio::close();
    each_output(&RunOutput::finish);
    for (const RunOutput& out : run_outputs()) {
        if (out.file != nullptr) close_output(out.file());
    }
}

void reset_session() {
    stop();
    run = Run{};
    reset_input_feed();
    each_output(&RunOutput::reset);
    reset_output_failures();
    reset_scores();
    host::reset_host_retrace();
    host::set_player_settings(host::PlayerSettings{});
    time_travel::reset_time_travel();
    console_line_open = false;
    console = stdout;
    reset_program_state(); // the game's, and the PC under it
    hang_on_clock();
}

int run_program(int argc, const char* const* argv, pc::ProgramMain program_main) {
    ignore_file_size_signal();
    Options o;
    std::string error;
    if (!parse_command_line(argc, argv, o, error)) {
        std::fprintf(stderr, "glouto: %s\n", error.c_str());
        return 2;
    }
    if (o.show_help) return write_standard_output(help_text()) ? 0 : 1;
    if (o.show_version)
        return write_standard_output(std::string("glouto ") + GLOUTO_VERSION + "\n") ? 0 : 1;
    if (o.show_scores) return list_kept_games();
    if (!o.verify_file.empty()) return verify_recording(o, program_main);
    load_settings(o);
    install_signal_handlers(); // a signal while the back end opens leaves at the first retrace
    switch (start(o, error)) {
    case StartResult::ok: break;
    case StartResult::bad_file:
        std::fprintf(stderr, "glouto: %s\n", error.c_str());
        stop();
        return 2;
    case StartResult::no_window: // no display would help: the program lacks what a window needs
        std::fprintf(stderr, "glouto: %s; try --headless\n", error.c_str());
        stop();
        return 2;
    case StartResult::no_display:
        std::fprintf(stderr, "glouto: %s; try --headless\n", error.c_str());
        stop();
        return 1;
    }
    std::vector<const char*> program_argv{argv[0]};
    for (const std::string& a : run.options.game_args) program_argv.push_back(a.c_str());
    time_travel::run_game(program_main, {static_cast<int>(program_argv.size()), program_argv.data(),
                                         !run.settings.nosound});
    for (const RunOutput& out : run_outputs()) {
        if (out.at_end != nullptr) out.at_end(run.options);
    }
    // A DOS program must reset the card before it ends, or the card plays on after it.
    if (pc::sound_card_playing()) std::fprintf(stderr, "glouto: the sound card was left playing\n");
    end_console_line();
    // A replay is not the player's: what it did to the window is not written back.
    if (host::window::is_open() && !run.options.no_config && (!run.playing_back || run.continuing))
        save_settings(host::window::changes());
    const bool display_lost = host::window::display_lost(); // known until the window is closed
    stop();
    each_output(&RunOutput::report);
    return any_output_failed() || display_lost ? 1 : 0;
}

} // namespace session
