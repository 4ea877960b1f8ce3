#include "gfx/pacing.h"

#include "pc/ports.h"
#include "pc/retrace.h"
#include "pc/state_copy.h"
#include "sound/blaster.h"

volatile uint8_t retrace_seen;

// The PC's retrace stands for the status-port poll: it returns once the next retrace has
// happened, with the sound interrupts of that time run.
void wait_retrace() {
    if (blaster_state.sound_absent != 0) pc::disable_interrupts();
    retrace_seen = 0;
    pc::next_retrace();
    retrace_seen = 0xFF;
    pc::enable_interrupts();
}

void wait_frames(int16_t n) {
    for (int16_t i = 0; i < n; ++i) wait_retrace();
}

void copy_pacing_state(pc::StateCopy& copy) {
    copy.field(retrace_seen);
}

void reset_pacing_state() {
    retrace_seen = 0;
}
