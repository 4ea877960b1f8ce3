// The whole PC at once: every device, the clock, DOS and what the program registered, back to
// power-on (for tests that run the program twice, and a run that starts again).
#pragma once

namespace pc {

void reset_pc();

} // namespace pc
