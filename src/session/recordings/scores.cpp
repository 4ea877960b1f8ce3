#include "session/recordings/scores.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <functional>

#include "host/player_settings.h"
#include "host/window.h"
#include "pc/clock.h"
#include "pc/loaded_program.h"

namespace session {

namespace {

constexpr const char* header_format =
    "# GLOUTO kept game: score %" SCNu32 ", level %" SCNu16 ", retraces %" SCNu32 " to %" SCNu32;
constexpr size_t stamp_size = 15; // YYYYMMDD-HHMMSS
constexpr uint32_t seconds_per_minute = 60, minutes_per_hour = 60;

// A game handed to the store, as time travel may bring the run to its GAME OVER again.
struct HandedGame {
    uint32_t start = 0, end = 0, score = 0;
    size_t events_hash = 0;
    bool operator==(const HandedGame&) const = default;
};

struct Keeping {
    bool on = false;
    std::string settings_line; // with its line end
    std::string events;        // every event line delivered so far
    uint32_t game_start = 0;
    bool assisted = false;
    std::vector<HandedGame> handed;
};

Keeping keeping;

// Whether a game is on, as the run stands (time travel moves it with the rest): the window shows
// other controls between games (the page, the buttons of the title's choices).
bool in_game = false;

void show_in_game(bool on) {
    if (on == in_game) return;
    in_game = on;
    host::window::show_in_game(on);
}

void on_game(const pc::GameReport& report) {
    show_in_game(report.event == pc::GameEvent::started);
    if (!keeping.on) return;
    if (report.event == pc::GameEvent::started) {
        keeping.game_start = report.retrace;
        host::mark_slowest_speed();
    }
    if (report.event != pc::GameEvent::over) return;
    KeptGame game;
    game.score = report.score;
    game.level = static_cast<uint16_t>(report.level + 1);
    game.start = keeping.game_start;
    game.end = report.retrace;
    // A game played in a window slower than the game's pace was assisted, with the slowest speed
    // it was played at (the settings screen changes the speed during a game).
    if (host::window::is_open()) game.speed = host::slowest_speed();
    game.assisted = keeping.assisted || game.speed < host::full_speed;
    // Gone back before its GAME OVER and played the same way again, it is the same game: kept
    // once.
    const HandedGame handed{game.start, game.end, game.score,
                            std::hash<std::string>{}(keeping.events)};
    if (std::find(keeping.handed.begin(), keeping.handed.end(), handed) != keeping.handed.end())
        return;
    keeping.handed.push_back(handed);
    store_game_over(game, kept_recording(game, keeping.settings_line, keeping.events));
}

// "20240501-140312" as "2024-05-01 14:03:12".
std::string shown_date(const std::string& stamp) {
    if (stamp.size() != stamp_size) return stamp;
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " +
           stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" + stamp.substr(13, 2);
}

// A number of retraces as m:ss, or h:mm:ss from an hour up.
std::string shown_length(uint32_t retraces) {
    const uint32_t seconds = retraces / pc::retraces_per_second;
    const uint32_t s = seconds % seconds_per_minute;
    const uint32_t m = seconds / seconds_per_minute % minutes_per_hour;
    const uint32_t h = seconds / seconds_per_minute / minutes_per_hour;
    char text[32];
    if (h > 0)
        std::snprintf(text, sizeof text, "%" PRIu32 ":%02" PRIu32 ":%02" PRIu32, h, m, s);
    else
        std::snprintf(text, sizeof text, "%" PRIu32 ":%02" PRIu32, m, s);
    return text;
}

} // namespace

void mark_run_assisted() {
    keeping.assisted = true;
}

bool run_assisted() {
    return keeping.assisted;
}

bool ranks_before(const KeptGame& a, const KeptGame& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.stamp != b.stamp) return a.stamp < b.stamp;
    return a.file < b.file;
}

bool enters_kept_games(const std::vector<KeptGame>& kept, uint32_t score) {
    return kept.size() < kept_games_limit || score > kept[kept_games_limit - 1].score;
}

std::string kept_header(const KeptGame& g) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "# GLOUTO kept game: score %" PRIu32 ", level %" PRIu16 ", retraces %" PRIu32
                  " to %" PRIu32,
                  g.score, g.level, g.start, g.end);
    return line;
}

bool parse_kept_header(const std::string& line, KeptGame& game) {
    // Read back exactly as written: nothing before or after, no other spelling of a number.
    KeptGame g;
    if (std::sscanf(line.c_str(), header_format, &g.score, &g.level, &g.start, &g.end) != 4 ||
        kept_header(g) != line) {
        return false;
    }
    game.score = g.score;
    game.level = g.level;
    game.start = g.start;
    game.end = g.end;
    return true;
}

std::string kept_recording(const KeptGame& game, const std::string& settings_line,
                           const std::string& events) {
    std::string text = kept_header(game) + "\n";
    if (game.assisted) text += assisted_line(game.speed) + "\n";
    text += settings_line + events + std::to_string(game.end) + " end\n";
    return text;
}

std::string kept_game_line(size_t rank, const KeptGame& g) {
    char line[256];
    std::snprintf(line, sizeof line, "%2zu  %9" PRIu32 "  level %2" PRIu16 "  %s  %8s  ", rank,
                  g.score, g.level, shown_date(g.stamp).c_str(),
                  shown_length(g.end - std::min(g.start, g.end)).c_str());
    return line + g.file + (g.assisted ? "  " + assisted_line(g.speed) : "");
}

void prepare_scores(const Options& o, bool file_settings, RunSettings& settings) {
    const bool keeps = store_keeps_games(o);
    if (keeps && !file_settings)
        settings.best = std::max<uint32_t>(default_starting_best, store_best_score());
    pc::set_starting_best(settings.best);
    pc::set_game_listener(on_game);
    if (!keeps) return;
    keeping.on = true;
    keeping.settings_line = format_settings(settings) + "\n";
    keeping.events.clear();
}

bool keeping_games() {
    return keeping.on;
}

void keep_event_line(const std::string& line) {
    if (keeping.on) keeping.events += line;
}

KeptPlace kept_place() {
    return {keeping.events.size(), keeping.game_start, in_game};
}

void back_to_kept_place(const KeptPlace& place) {
    show_in_game(place.in_game);
    if (!keeping.on) return;
    mark_run_assisted();
    keeping.events.resize(std::min(place.events, keeping.events.size()));
    keeping.game_start = place.game_start;
}

int list_kept_games() {
    return store_list();
}

void say_game_kept(uint32_t score, const std::string& listed_by) {
    host::window::show_message("GAME OVER: " + std::to_string(score) +
                               " points, kept among your best games (" + listed_by + ")");
}

void reset_scores() {
    keeping = Keeping{};
    in_game = false;
}

} // namespace session
