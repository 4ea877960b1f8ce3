// The built-in pictures and colours. The tables are generated at build time from the text
// sources under assets/ (see tools/assets); the program reads no file at run time.
#pragma once
#include <cstdint>

#include "gfx/sprites.h"

constexpr int font_sheet_width = 640; // 80 glyphs of 8 x 8, codes 32..111
constexpr int font_sheet_bytes = 5120;
constexpr int sprite_sheet_width = 720; // 45 sprites of 16 x 16
constexpr int sprite_sheet_bytes = 11520;
constexpr int sprite_count = sprite_last;
constexpr int big_sprite_sheet_width = 96; // 3 frames of 32 x 32
constexpr int big_sprite_sheet_bytes = 3072;
constexpr int title_width = 133;
constexpr int title_height = 51;
constexpr int title_stride = 134; // each row ends with a never-drawn 0xFF
constexpr int title_image_bytes = 6834;
constexpr int palette_entries = 256;
constexpr int game_colour_entries = 28;

extern const uint8_t font_sheet[font_sheet_bytes];
extern const uint8_t sprite_sheet[sprite_sheet_bytes];
extern const uint8_t mask_sheet[sprite_sheet_bytes];
extern const uint8_t big_sprite_sheet[big_sprite_sheet_bytes];
extern const uint8_t title_image[title_image_bytes];
extern const uint8_t base_palette[palette_entries * 3];
extern const uint8_t game_colours[game_colour_entries * 3];
