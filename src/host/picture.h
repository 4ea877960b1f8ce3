// The picture a monitor shows: where the 320 x 200 image goes in a window, and its conversion
// through the DAC into 32-bit pixels, scaled with sharp pixels.
#pragma once
#include <cstdint>

namespace host {

struct Rect {
    int x, y, w, h;
};

struct Scaling {
    bool no_aspect = false;     // square pixels instead of 4:3
    bool integer_scale = false; // whole-number factors only
};

// The largest picture that fits a drawable of this size, centred (letterboxed).
Rect picture_rect(int width, int height, const Scaling& scaling);

// The frame a window manager draws around a window: its title bar and borders.
struct Frame {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct Placement {
    Rect window; // where the picture area of the window goes, and its size
    int scale;   // the scale it got: the one asked for, or the largest that fits
};

// A window of the picture at `scale` times 320 x 240 (x 200 with square pixels) with its frame,
// centred in the `usable` area of the screen; a scale that would not fit there is brought down
// to the largest that does (1 at least).
Placement window_placement(int scale, bool no_aspect, const Rect& usable, const Frame& frame);

// Converts video memory through `lut` (256 pixel values) into the rectangle `r` of a 32-bit
// image with `pitch` bytes per row.
void convert_picture(uint8_t* pixels, int pitch, const Rect& r, const uint32_t* lut);

} // namespace host
