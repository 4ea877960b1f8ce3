#include "gfx/pacing.h"

#include "machine/state_copy.h"

#include "machine/clock.h"
#include "machine/io.h"
#include "sound/blaster.h"

volatile uint8_t retrace_seen;

// The machine's retrace stands for the status-port poll: it returns once the next retrace has
// happened, with the sound interrupts of that time run.
void wait_retrace() {
    if (sound_absent != 0) machine::disable_interrupts();
    retrace_seen = 0;
    machine::next_retrace();
    retrace_seen = 0xFF;
    machine::enable_interrupts();
}

void wait_frames(int16_t n) {
    for (int16_t i = 0; i < n; ++i) wait_retrace();
}

void copy_pacing_state(machine::StateCopy& copy) {
    copy.field(retrace_seen);
}

void reset_pacing_state() {
    retrace_seen = 0;
}
