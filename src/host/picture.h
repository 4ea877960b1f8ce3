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

// What an image last got from video memory, so the next conversion into it converts only the
// rows that changed.
struct ShownPicture {
    uint32_t lut[256] = {};
    Rect rect{};
    bool valid = false; // false: nothing converted yet, or the image was lost
};

// The rows of the image a conversion wrote, [first, end); empty when first == end.
struct RowSpan {
    int first = 0, end = 0;
};

// Takes the PC's marks of the rows of video memory written, and converts those rows into `r` as
// convert_picture does; the whole picture when `whole` (the image was lost), when the lookup or
// the rectangle differ from the last conversion's (a change of the DAC, the window's size or
// scale), or when nothing was converted yet.
RowSpan convert_changed_rows(uint8_t* pixels, int pitch, const Rect& r, const uint32_t* lut,
                             bool whole, ShownPicture& shown);

} // namespace host
