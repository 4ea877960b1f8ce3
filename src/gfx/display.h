// Display mode, palette, colour animation and frame pacing.
#pragma once
#include <cstdint>

struct Rgb {
    uint8_t r, g, b; // 6-bit DAC values
};

extern volatile uint8_t retrace_seen;
extern uint16_t blink_counter; // energizer blink, 0..49
extern uint16_t flash_counter; // fright flash, 0..19
extern uint16_t fright_flashing;

void set_video_mode(uint8_t mode);
void load_palette();
void load_game_colours();
void set_dac(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue);
inline void set_dac_rgb(uint8_t entry, Rgb c) {
    set_dac(entry, c.r, c.g, c.b);
}
void wait_retrace();
void wait_frames(int16_t n);
void blink_update();
void level_clear_flash();

void reset_display_state();
