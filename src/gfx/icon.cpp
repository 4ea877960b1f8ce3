/*
 * Builds the window icon from the lives-row sprite: it finds the masked figure's extent, enlarges
 * it by a whole factor, centres it on a transparent RGBA image and passes that to the PC layer.
 */
#include "gfx/icon.h"

#include <algorithm>
#include <cstdint>

#include "gfx/assets.h"
#include "gfx/sprites.h"
#include "pc/loaded_program.h"
#include "pc/vga.h"

namespace {

constexpr int icon_size = pc::icon_size;
constexpr int zoom = icon_size / sprite_size;
constexpr uint8_t opaque = 255;

struct Bounds {
    // Starts inside out, so the first masked pixel sets all four edges through min and max.
    int left = sprite_size, top = sprite_size, right = -1, bottom = -1;
};

int sheet_index(int x, int y) {
    return y * sprite_sheet_width + (sprite_player_lives_icon - 1) * sprite_size + x;
}

// The figure's extent in its cell: the sprite's disc does not fill its 16 x 16 cell.
Bounds figure_bounds() {
    Bounds b;
    for (int y = 0; y < sprite_size; ++y) {
        for (int x = 0; x < sprite_size; ++x) {
            if (mask_sheet[sheet_index(x, y)] == 0) continue;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            b.top = std::min(b.top, y);
            b.bottom = std::max(b.bottom, y);
        }
    }
    return b;
}

void put_pixel(uint8_t* rgba, int x, int y, int at) {
    // The sprite byte is a colour index with three components per entry, so this sprite may only
    // use values below game_colour_entries.
    const uint8_t* c = game_colours + 3 * sprite_sheet[at];
    uint8_t* p = rgba + 4 * (y * icon_size + x);
    for (int k = 0; k < 3; ++k) p[k] = pc::dac_to_8bit(c[k]);
    p[3] = opaque;
}

} // namespace

// Centred in the image, as the installed icons are.
void give_window_icon() {
    uint8_t rgba[pc::icon_bytes] = {}; // transparent
    const Bounds b = figure_bounds();
    // At zoom 2 in a 32-pixel image, a figure 13 pixels wide takes 26 and leaves a margin of 3 on
    // each side.
    const int offset_x = (icon_size - (b.right - b.left + 1) * zoom) / 2;
    const int offset_y = (icon_size - (b.bottom - b.top + 1) * zoom) / 2;
    for (int y = offset_y; y < icon_size; ++y) {
        for (int x = offset_x; x < icon_size; ++x) {
            // Integer division repeats each source pixel zoom times in both directions; positions
            // past the figure's far edges are skipped and stay transparent.
            const int sx = b.left + (x - offset_x) / zoom, sy = b.top + (y - offset_y) / zoom;
            if (sx > b.right || sy > b.bottom) continue;
            const int at = sheet_index(sx, sy);
            if (mask_sheet[at] != 0) put_pixel(rgba, x, y, at);
        }
    }
    pc::set_program_icon(rgba);
}
