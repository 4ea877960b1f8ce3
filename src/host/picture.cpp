#include "host/picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/vga.h"

namespace host {

namespace {

constexpr int aspect_height = 240; // 4:3: pixels 20 % taller than wide, as on a CRT

// Of two widths of block under rows `down` high, the one whose block comes nearer the picture's
// shape, down / across against target_height / 200; the wider on a tie.
int nearer_shape(int down, int narrow, int wide, int target_height) {
    const auto miss = [&](int across) {
        return std::abs(int64_t{pc::screen_height} * down - int64_t{target_height} * across);
    };
    // Compares miss(a) / a of the two without division.
    return miss(narrow) * wide < miss(wide) * narrow ? narrow : wide;
}

// The factors of a picture of whole pixels: each pixel of video memory becomes a block `across`
// window pixels wide and `down` high. The rows are as high as the window allows and the block as
// wide as comes nearest the picture's shape (5 x 6 is exactly 4:3); when that is too wide for the
// window, the rows are made lower. False when not even 1 x 1 fits.
bool whole_factors(int width, int height, int target_height, int& across, int& down) {
    for (down = height / pc::screen_height; down > 0; --down) {
        const int narrow = std::max(1, down * pc::screen_height / target_height);
        across = nearer_shape(down, narrow, narrow + 1, target_height);
        if (pc::screen_width * across <= width) return true;
    }
    return false;
}

} // namespace

Rect picture_rect(int width, int height, const Scaling& scaling) {
    const int target_height = scaling.no_aspect ? pc::screen_height : aspect_height;
    Rect r{};
    int across = 0, down = 0;
    if (scaling.integer_scale && whole_factors(width, height, target_height, across, down)) {
        r.w = pc::screen_width * across;
        r.h = pc::screen_height * down;
    } else if (static_cast<int64_t>(width) * target_height <=
               static_cast<int64_t>(height) * pc::screen_width) {
        r.w = width;
        r.h = static_cast<int>(static_cast<int64_t>(width) * target_height / pc::screen_width);
    } else {
        r.h = height;
        r.w = static_cast<int>(static_cast<int64_t>(height) * pc::screen_width / target_height);
    }
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
}

Placement window_placement(int scale, bool no_aspect, const Rect& usable, const Frame& frame) {
    const int picture_height = no_aspect ? pc::screen_height : aspect_height;
    const int frame_width = frame.left + frame.right, frame_height = frame.top + frame.bottom;
    int fits = std::max(scale, 1);
    while (fits > 1 && (pc::screen_width * fits + frame_width > usable.w ||
                        picture_height * fits + frame_height > usable.h)) {
        --fits;
    }
    Placement p{};
    p.scale = fits;
    p.window.w = pc::screen_width * fits;
    p.window.h = picture_height * fits;
    // Even at scale 1 too big: the title bar stays on the screen, where the window can be moved.
    p.window.x = usable.x + frame.left + std::max(0, (usable.w - p.window.w - frame_width) / 2);
    p.window.y = usable.y + frame.top + std::max(0, (usable.h - p.window.h - frame_height) / 2);
    return p;
}

namespace {

// Converts the rows of `r` whose source row is marked in `rows` (every row when null).
RowSpan convert_rows(uint8_t* pixels, int pitch, const Rect& r, const uint32_t* lut,
                     const bool* rows) {
    static std::vector<int> x_map;
    if (static_cast<int>(x_map.size()) != r.w) {
        x_map.resize(static_cast<size_t>(r.w));
        for (int x = 0; x < r.w; ++x) x_map[x] = x * pc::screen_width / r.w;
    }
    const uint8_t* video = pc::video_memory();
    int previous_source = -1;
    const uint32_t* previous_row = nullptr;
    RowSpan span{r.h, 0};
    for (int y = 0; y < r.h; ++y) {
        const int source = y * pc::screen_height / r.h;
        if (rows != nullptr && !rows[source]) continue;
        span.first = std::min(span.first, y);
        span.end = y + 1;
        auto* row =
            reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(r.y + y) * pitch) + r.x;
        if (source == previous_source) {
            std::memcpy(row, previous_row, static_cast<size_t>(r.w) * 4);
            continue;
        }
        const uint8_t* src = video + source * pc::screen_width;
        if (r.w == pc::screen_width) {
            for (int x = 0; x < r.w; ++x) row[x] = lut[src[x]];
        } else {
            for (int x = 0; x < r.w; ++x) row[x] = lut[src[x_map[x]]];
        }
        previous_source = source;
        previous_row = row;
    }
    if (span.end == 0) span.first = 0;
    return span;
}

bool same_rect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

} // namespace

void convert_picture(uint8_t* pixels, int pitch, const Rect& r, const uint32_t* lut) {
    convert_rows(pixels, pitch, r, lut, nullptr);
}

RowSpan convert_changed_rows(uint8_t* pixels, int pitch, const Rect& r, const uint32_t* lut,
                             bool whole, ShownPicture& shown) {
    bool rows[pc::screen_height];
    pc::take_video_rows(rows);
    whole = whole || !shown.valid || !same_rect(r, shown.rect) ||
            std::memcmp(lut, shown.lut, sizeof shown.lut) != 0;
    std::memcpy(shown.lut, lut, sizeof shown.lut);
    shown.rect = r;
    shown.valid = true;
    return convert_rows(pixels, pitch, r, lut, whole ? nullptr : rows);
}

} // namespace host
