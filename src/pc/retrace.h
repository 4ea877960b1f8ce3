// One retrace of the PC: every wait of the program goes through next_retrace, which is where
// time passes, input arrives and interrupts run. What the PC's host and the run around it do at
// each retrace (show the picture, pace, take input, write the trace) is hung on it as hooks.
#pragma once
#include <cstdint>

namespace pc {

// Completes the next retrace: counts it, runs the hooks of the stage before the devices in the
// order they were added, lets the sound card play out the blocks due (running its interrupts),
// then runs the hooks of the stage after the devices. Throws LeaveRequest when leaving was
// asked for, before the retrace or during it.
void next_retrace();

using RetraceHook = void (*)(uint32_t retrace);
enum class RetraceStage {
    before_devices, // input for this retrace: the host's window and the run's scripts
    after_devices,  // what the retrace left: the trace, snapshots, the last frame
};
// Adds a hook at the end of its stage; a hook already there stays where it is.
void add_retrace_hook(RetraceStage stage, RetraceHook hook);
// The same for a hook that can hand the page its turn (pace the window, park the game): in the
// browser only such a hook is called through the exception trampoline that Asyncify follows, the
// others are plain calls (web/asyncify-pointer-calls.txt names this keeper for each).
void add_yielding_retrace_hook(RetraceStage stage, RetraceHook hook);
void remove_retrace_hook(RetraceStage stage, RetraceHook hook);

void reset_retrace_hooks(); // no hooks

} // namespace pc
