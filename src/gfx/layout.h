// The pieces of a screen layout as the screens' tables give them: places, texts and colours.
#pragma once
#include <cstdint>

#include "gfx/frame_buffer.h"

struct Place {
    int16_t x, y; // top-left pixel
};

struct ScreenText {
    const char* text;
    Place at;
    uint8_t colour; // DAC index
};

inline void draw_screen_text(const ScreenText& t) {
    draw_text(t.text, t.at.x, t.at.y, t.colour);
}
