// The picture a monitor shows: where the 320 x 200 image goes in a window, and its conversion
// through the DAC into 32-bit pixels, scaled with sharp pixels.
#pragma once
#include <cstdint>

namespace machine {

struct Rect {
    int x, y, w, h;
};

struct Scaling {
    bool no_aspect = false;     // square pixels instead of 4:3
    bool integer_scale = false; // whole-number factors only
};

// The largest picture that fits a drawable of this size, centred (letterboxed).
Rect picture_rect(int width, int height, const Scaling& scaling);

// Converts video memory through `lut` (256 pixel values) into the rectangle `r` of a 32-bit
// image with `pitch` bytes per row.
void convert_picture(uint8_t* pixels, int pitch, const Rect& r, const uint32_t* lut);

} // namespace machine
