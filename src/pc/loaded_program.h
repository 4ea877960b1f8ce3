// The program loaded on the PC, and what it hands to whoever runs it: its main, its icon, and the
// line of its state at each retrace (the trace). The game registers these; the run (src/session/)
// and the host (src/host/) read them, so the game never includes either.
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

class StateCopy;
void copy_program_registry_state(StateCopy& copy);
void reset_program_registry();

} // namespace pc
