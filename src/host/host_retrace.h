// The host's part of every retrace, hung on the PC's clock before its devices: the window shows
// what the program wrote, waits for the retrace's time, and collects the live input, which goes
// (quick taps held for a retrace, host/quick_taps.h) to the sink the run gives.
#pragma once
#include <cstdint>

#include "pc/input_event.h"

namespace host {

// Where live input goes: the run applies it to the PC and records it. nullptr: live input is
// ignored (a replay), and quick taps are not held either.
using LiveInputSink = void (*)(const pc::InputEvent& event);
void set_live_input(LiveInputSink sink);

// The hook: does nothing while no window is open, nor while quiet (the run replays its straight
// line after a rewind, at full speed: nothing is shown, paced or taken from the window).
void host_retrace(uint32_t retrace);
void set_host_retrace_quiet(bool quiet);

// How fast the window plays the retraces, in eighths of the game's own speed (8: 70 a second):
// slower, each retrace is shown longer; faster, the window shows one in so many.
void set_host_speed(int eighths);

// A retrace's time without the PC (a paused replay): the window shows what it has, waits and
// collects its events; live input goes nowhere.
void host_idle();

void reset_host_retrace();

} // namespace host
