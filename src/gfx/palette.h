// The palette: the program's colours loaded into the DAC, and the colours it animates.
#pragma once
#include <cstdint>

#include "gfx/slots.h"

struct PaletteState {
    uint16_t blink_counter = 0; // energizer blink, 0..49
    uint16_t flash_counter = 0; // fright flash, 0..19
    uint16_t fright_flashing = 0;
};
extern PaletteState palette_state;

void load_palette();
void load_game_colours();
void set_dac(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue);
inline void set_dac_rgb(uint8_t entry, Rgb c) {
    set_dac(entry, c.r, c.g, c.b);
}
void blink_update();
void level_clear_flash();

// A round starts with both animations at their first frame.
void palette_round_start();
