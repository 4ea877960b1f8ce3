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
#include "pc/vga.h"

namespace pc {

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
