/*
 * Defines the graphics sheets, title image and colour tables as zero-filled arrays whose sizes
 * come through gfx/assets.h.
 */
#include "gfx/assets.h"
const uint8_t font_sheet[font_sheet_bytes] = {};
const uint8_t sprite_sheet[sprite_sheet_bytes] = {};
// Sized by the same constant as sprite_sheet, so the two change length together.
const uint8_t mask_sheet[sprite_sheet_bytes] = {};
const uint8_t big_sprite_sheet[big_sprite_sheet_bytes] = {};
const uint8_t title_image[title_image_bytes] = {};
const uint8_t base_palette[palette_entries * 3] = {};
const uint8_t game_colours[game_colour_entries * 3] = {};
