// The clock of the PC: 70 vertical retraces per second, counted since power-on, and the request
// to stop that the next retrace answers (pc/retrace.h runs the retraces).
#pragma once
#include <cstdint>

namespace pc {

constexpr int retraces_per_second = 70;

uint32_t retrace_count(); // completed retraces since power-on, the first one is 1
// Counts one more retrace; only pc/retrace does this.
uint32_t count_retrace();

// Thrown by a retrace after a request to leave: the program then leaves through its normal
// exit path.
struct LeaveRequest {};

// Asks the PC to stop at the next retrace (signals, the window closed, the last frame, a failed
// write). Safe to call from a signal handler.
void request_leave();
bool leave_requested();

class StateCopy;
void copy_clock_state(StateCopy& copy);
void reset_clock();

} // namespace pc
