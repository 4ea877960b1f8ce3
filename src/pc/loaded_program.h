// The program loaded on the PC, and what it hands to whoever runs it: its main, its icon, the
// line of its state at each retrace (the trace), and its games as they start and end. The game
// registers and reports these; the run (src/session/) and the host (src/host/) read them, so the
// game never includes either and never knows what becomes of its games.
#pragma once
#include <cstdint>

namespace pc {

// How the program is started: its command line (argv[0] its name), and whether a sound card is
// fitted (no card with --nosound: the program then touches none).
struct ProgramStart {
    int argc = 0;
    const char* const* argv = nullptr;
    bool card_fitted = true;
};
using ProgramMain = void (*)(const ProgramStart& start);

// The program's state at a retrace as one line of text, without its line end: the count of
// characters it wrote into `out` (at most size - 1 of them), or 0 for none.
constexpr int max_trace_line = 2048;
using TraceLine = int (*)(uint32_t retrace, char* out, int size);
void set_trace_line(TraceLine line);
TraceLine trace_line(); // nullptr until set

// The program's icon: icon_size squared pixels of red, green, blue and alpha, row by row, for a
// window to show. nullptr until given.
constexpr int icon_size = 32;
constexpr int icon_bytes = icon_size * icon_size * 4;
void set_program_icon(const uint8_t (&rgba)[icon_bytes]);
const uint8_t* program_icon();

enum class GameEvent : uint8_t {
    started,   // a game begins: the title's Space
    over,      // GAME OVER shows: the game's score and level are final
    abandoned, // the player gave the game up (Escape): it ends without a GAME OVER
};

struct GameReport {
    GameEvent event = GameEvent::started;
    uint32_t score = 0;
    uint16_t level = 0;   // 0-based, as the game counts
    uint32_t retrace = 0; // the retrace just completed when it happened
};

// Called by the program.
void report_game(GameEvent event, uint32_t score, uint16_t level);

// Whoever runs the program listens (the kept scores, --verify); nullptr: no one.
using GameListener = void (*)(const GameReport& report);
void set_game_listener(GameListener listener);

// The best score MEILLEUR starts at when nothing says otherwise.
constexpr uint32_t default_starting_best = 10000;
// The best score the program starts at, as the run decided it (a recording's settings line, the
// kept games, or the default).
uint32_t starting_best();
void set_starting_best(uint32_t best);

class StateCopy;
void copy_program_registry_state(StateCopy& copy);
void reset_program_registry(); // no trace line, icon or listener; the default best

} // namespace pc
