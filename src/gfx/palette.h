// The palette: the program's colours loaded into the DAC, and the colours it animates.
#pragma once
#include <cstdint>

#include "gfx/slots.h"

namespace pc {
class StateCopy;
}

extern uint16_t blink_counter; // energizer blink, 0..49
extern uint16_t flash_counter; // fright flash, 0..19
extern uint16_t fright_flashing;

void load_palette();
void load_game_colours();
void set_dac(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue);
inline void set_dac_rgb(uint8_t entry, Rgb c) {
    set_dac(entry, c.r, c.g, c.b);
}
void blink_update();
void level_clear_flash();

void reset_palette_state();
void copy_palette_state(pc::StateCopy& copy);
