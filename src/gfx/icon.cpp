#include "gfx/icon.h"

#include <cstdint>

#include "gfx/assets.h"
#include "gfx/sprites.h"
#include "machine/display.h"

namespace {

constexpr int sprite_size = 16;
constexpr int zoom = machine::window_icon_size / sprite_size;
constexpr uint8_t opaque = 255;

} // namespace

void give_window_icon() {
    uint8_t rgba[machine::window_icon_bytes] = {};
    const int first_column = (sprite_player_lives_icon - 1) * sprite_size;
    for (int y = 0; y < machine::window_icon_size; ++y) {
        for (int x = 0; x < machine::window_icon_size; ++x) {
            const int at = (y / zoom) * sprite_sheet_width + first_column + x / zoom;
            if (mask_sheet[at] == 0) continue; // transparent
            const uint8_t* c = game_colours + 3 * sprite_sheet[at];
            uint8_t* p = rgba + 4 * (y * machine::window_icon_size + x);
            for (int k = 0; k < 3; ++k) p[k] = machine::dac_to_8bit(c[k]);
            p[3] = opaque;
        }
    }
    machine::set_window_icon(rgba);
}
