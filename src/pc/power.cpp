/*
 * Fans two operations out over the PC's units: one hands the same StateCopy to each in turn, the
 * other puts each back to its start-up state.
 */
#include "pc/power.h"

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/dma.h"
#include "pc/dos.h"
#include "pc/gameport.h"
#include "pc/keyboard.h"
#include "pc/loaded_program.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/retrace.h"
#include "pc/sound_card.h"
#include "pc/state_copy.h"
#include "pc/vga.h"

namespace pc {

// The call order is the layout of a saved state: fields are stored without tags, so moving a call
// makes existing saves restore into the wrong fields.
void copy_pc_state(StateCopy& copy) {
    copy_vga_state(copy);
    copy_keyboard_state(copy);
    copy_gameport_state(copy);
    copy_clock_state(copy);
    copy_cpu_state(copy);
    copy_memory_state(copy);
    copy_pic_state(copy);
    copy_dma_state(copy);
    copy_sound_card_state(copy);
    copy_program_registry_state(copy);
}

void reset_pc() {
    reset_vga();
    reset_keyboard();
    reset_gameport();
    reset_clock();
    reset_retrace_hooks();
    reset_cpu();
    reset_memory();
    reset_pic();
    reset_dma();
    reset_sound_card();
    reset_dos();
    reset_program_registry();
}

} // namespace pc
