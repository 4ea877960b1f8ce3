// The whole PC at once: every device, the clock, DOS and what the program registered, back to
// power-on (for tests that run the program twice, and a run that starts again).
#pragma once

namespace pc {

void reset_pc();

// Passes over the state of every device (a saved state of the run): video memory, DAC and mode,
// the keyboard controller and BIOS queue, the game port, the processor's vectors and flag, both
// interrupt controllers, the DMA controller and the DMA buffer's place, the sound card and its
// place in its block, the retrace count and the trace line the program set. DOS's environment
// and the retrace's hooks are the run's, set before the program starts.
class StateCopy;
void copy_pc_state(StateCopy& copy);

} // namespace pc
