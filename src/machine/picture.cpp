/*
 * Works out where the 320 x 200 image sits in a window and paints it there as 32-bit pixels.
 * picture_rect gives the centred rectangle; convert_picture fills such a rectangle from video
 * memory, finding the source row and column of a target pixel by integer division, which rounds
 * down.
 */
#include "machine/picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/display.h"

namespace machine {

namespace {
constexpr int aspect_height = 240; // 4:3: pixels 20 % taller than wide, as on a CRT
} // namespace

Rect picture_rect(int width, int height, const Scaling& scaling) {
    const int target_height = scaling.no_aspect ? screen_height : aspect_height;
    Rect r{};
    if (scaling.integer_scale) {
        const int n = std::max(1, std::min(width / screen_width, height / target_height));
        r.w = screen_width * n;
        r.h = target_height * n;
    } else if (static_cast<int64_t>(width) * target_height <=
               static_cast<int64_t>(height) * screen_width) {
        r.w = width;
        r.h = static_cast<int>(static_cast<int64_t>(width) * target_height / screen_width);
    } else {
        // The window is wider than the picture's shape, so its height sets the size: 1000 x 600 at
        // 4:3 gives 800 x 600 with x = 100.
        r.h = height;
        r.w = static_cast<int>(static_cast<int64_t>(height) * screen_width / target_height);
    }
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
}

void convert_picture(uint8_t* pixels, int pitch, const Rect& r, const uint32_t* lut) {
    // The source column of each target column, kept between calls and rebuilt when the width
    // changes.
    static std::vector<int> x_map;
    if (static_cast<int>(x_map.size()) != r.w) {
        x_map.resize(static_cast<size_t>(r.w));
        for (int x = 0; x < r.w; ++x) x_map[x] = x * screen_width / r.w;
    }
    const uint8_t* video = video_memory();
    int previous_source = -1;
    const uint32_t* previous_row = nullptr;
    for (int y = 0; y < r.h; ++y) {
        const int source = y * screen_height / r.h;
        auto* row =
            reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(r.y + y) * pitch) + r.x;
        // When enlarging, neighbouring rows share a source row: at height 240, rows 0 and 1 both
        // show source row 0, so the finished row is copied.
        if (source == previous_source) {
            std::memcpy(row, previous_row, static_cast<size_t>(r.w) * 4);
            continue;
        }
        const uint8_t* src = video + source * screen_width;
        if (r.w == screen_width) {
            for (int x = 0; x < r.w; ++x) row[x] = lut[src[x]];
        } else {
            for (int x = 0; x < r.w; ++x) row[x] = lut[src[x_map[x]]];
        }
        previous_source = source;
        previous_row = row;
    }
}

} // namespace machine
