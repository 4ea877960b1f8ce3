/*
 * Loads the program's colours into the DAC and animates a few of its entries. Every write goes
 * through set_dac to the PC. blink_update advances the counters in palette_state by one step per
 * call, while level_clear_flash runs its whole animation before it returns.
 */
#include "gfx/palette.h"

#include "gfx/assets.h"
#include "gfx/pacing.h"
#include "pc/vga.h"

PaletteState palette_state;

namespace {

constexpr uint16_t blink_off_at = 40;  // energizers vanish
constexpr uint16_t blink_cycle = 50;   // and show again
constexpr uint16_t flash_blue_at = 10; // frightened ghosts blue
constexpr uint16_t flash_cycle = 20;   // and light grey
constexpr Rgb fright_grey{47, 47, 47};

constexpr int flash_count = 4;
constexpr int16_t flash_half_frames = 20;
constexpr Rgb wall_flash{0, 40, 40};
constexpr Rgb wall_after_flash{0, 0, 53};

} // namespace

void load_palette() {
    for (int i = 0; i < palette_entries; ++i) {
        set_dac(static_cast<uint8_t>(i), base_palette[3 * i], base_palette[3 * i + 1],
                base_palette[3 * i + 2]);
    }
}

void load_game_colours() {
    for (int i = 0; i < game_colour_entries; ++i) {
        set_dac(static_cast<uint8_t>(i), game_colours[3 * i], game_colours[3 * i + 1],
                game_colours[3 * i + 2]);
    }
}

void set_dac(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue) {
    pc::dac_write(entry, red, green, blue);
}

// Counts first, then compares: the energizer entry goes black on call 40 and gets its colour back
// on call 50, so it is dark for 10 steps of 50.
void blink_update() {
    ++palette_state.blink_counter;
    if (palette_state.blink_counter == blink_off_at) set_dac(dac_energizer, 0, 0, 0);
    if (palette_state.blink_counter == blink_cycle) {
        set_dac_rgb(dac_energizer, energizer_colour);
        palette_state.blink_counter = 0;
    }
    // The flash counter stands still while nothing flashes, and resumes from the value it held.
    if (palette_state.fright_flashing == 0) return;
    ++palette_state.flash_counter;
    if (palette_state.flash_counter == flash_blue_at)
        set_dac_rgb(dac_frightened, frightened_colour);
    if (palette_state.flash_counter == flash_cycle) {
        set_dac_rgb(dac_frightened, fright_grey);
        palette_state.flash_counter = 0;
    }
}

// Blocks for 4 x (20 + 20) = 160 frames, and leaves the walls in wall_after_flash.
void level_clear_flash() {
    for (int i = 0; i < flash_count; ++i) {
        set_dac_rgb(dac_walls, wall_flash);
        wait_frames(flash_half_frames);
        set_dac_rgb(dac_walls, wall_after_flash);
        wait_frames(flash_half_frames);
    }
}

// Only the counters restart; the DAC entries and fright_flashing keep their values.
void palette_round_start() {
    palette_state.blink_counter = 0;
    palette_state.flash_counter = 0;
}
