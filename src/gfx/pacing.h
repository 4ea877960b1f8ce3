// Frame pacing: one frame is one display refresh.
#pragma once
#include <cstdint>

namespace pc {
class StateCopy;
}

extern volatile uint8_t retrace_seen;

void wait_retrace();
void wait_frames(int16_t n);

void reset_pacing_state();
void copy_pacing_state(pc::StateCopy& copy);
