// The clock of the machine: 70 vertical retraces per second. Every wait of the game goes
// through wait_retrace, which is where time passes, input arrives and interrupts run.
#pragma once
#include <cstdint>

namespace machine {

constexpr int retraces_per_second = 70;

// Completes the next retrace: paces it on the wall clock (window back end), applies the input
// events of that retrace (live input, then the input hook's, then scripted and played-back ones),
// runs the sound card's due interrupts, then the retrace hooks (trace, snapshots). Throws
// LeaveRequest when the user closes the window, a signal asks to stop, or the frame limit is
// reached; the program then leaves through its normal exit path.
void next_retrace();

uint32_t retrace_count(); // completed retraces since start-up, the first one is 1

struct LeaveRequest {};

using RetraceHook = void (*)(uint32_t retrace);
void set_retrace_hook(RetraceHook hook);

// Input of a program that runs the game in-process: called at each retrace before the events of
// the script and the playback file are applied, with the game's state as its last frame left it.
// Whatever it hands to deliver() takes effect at this retrace, as a script event of this frame
// would (and is recorded like one). Unset by reset_clock.
using InputHook = void (*)(uint32_t retrace);
void set_input_hook(InputHook hook);

// Asks the machine to stop at the next retrace (signals, window closed).
void request_leave();
bool leave_requested();

class StateCopy;
void copy_clock_state(StateCopy& copy);
void reset_clock();

} // namespace machine
