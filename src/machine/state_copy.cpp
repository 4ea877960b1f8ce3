/*
 * Passes one StateCopy through the clock, display, keyboard, game port, I/O and sound card in a
 * fixed order. It also holds the ProgramStateCopy last set, which copy_pc_state itself does not
 * use.
 */
#include "machine/state_copy.h"

#include "machine/clock.h"
#include "machine/display.h"
#include "machine/gameport.h"
#include "machine/io.h"
#include "machine/keyboard.h"
#include "machine/sound_card.h"

namespace machine {

namespace {
ProgramStateCopy program_copy;
} // namespace

void set_program_state_copy(ProgramStateCopy copy) {
    program_copy = copy;
}

ProgramStateCopy program_state_copy() {
    return program_copy;
}

void copy_pc_state(StateCopy& copy) {
    copy_clock_state(copy);
    copy_display_state(copy);
    copy_keyboard_state(copy);
    copy_gameport_state(copy);
    copy_io_state(copy);
    copy_sound_card_state(copy);
}

} // namespace machine
