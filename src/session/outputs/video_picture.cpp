#include "session/outputs/video_picture.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "pc/vga.h"

namespace session {

namespace {

// BT.709 in limited range: Y from 16 to 235, Cb and Cr from 16 to 240 around 128.
constexpr double luma_red = 0.2126, luma_blue = 0.0722, luma_green = 1 - luma_red - luma_blue;
constexpr double luma_black = 16, luma_span = 219, chroma_zero = 128, chroma_span = 224;
constexpr double full_scale = 255;
// Cb and Cr are kept with 4 fractional bits, so that the mean of four of them rounds once.
constexpr int chroma_fraction_bits = 4;
constexpr int chroma_mean_shift = chroma_fraction_bits + 2;

constexpr int chroma_height = video_frame_height / 2;
static_assert(video_frame_width == 3 * pc::screen_width, "three frame columns for each pixel");

struct Palette {
    uint8_t y[256];
    int cb[256], cr[256];
};

// The nearest source pixel of a frame pixel: the one under the frame pixel's centre.
constexpr int nearest(int frame_index, int frame_size, int source_size) {
    return ((2 * frame_index + 1) * source_size) / (2 * frame_size);
}

uint8_t clamp_byte(double v) {
    return static_cast<uint8_t>(std::lround(v < 0 ? 0 : v > full_scale ? full_scale : v));
}

void make_palette(const uint8_t* dac, Palette& p) {
    constexpr double chroma_scale = 1 << chroma_fraction_bits;
    for (int i = 0; i < 256; ++i) {
        const double r = pc::dac_to_8bit(dac[3 * i]) / full_scale;
        const double g = pc::dac_to_8bit(dac[3 * i + 1]) / full_scale;
        const double b = pc::dac_to_8bit(dac[3 * i + 2]) / full_scale;
        const double luma = luma_red * r + luma_green * g + luma_blue * b;
        const double cb = (b - luma) / (2 * (1 - luma_blue));
        const double cr = (r - luma) / (2 * (1 - luma_red));
        p.y[i] = clamp_byte(luma_black + luma_span * luma);
        p.cb[i] = static_cast<int>(std::lround((chroma_zero + chroma_span * cb) * chroma_scale));
        p.cr[i] = static_cast<int>(std::lround((chroma_zero + chroma_span * cr) * chroma_scale));
    }
}

// Which rows of video memory differ from those the planes show now.
struct ChangedRows {
    bool row[pc::screen_height];
};

void find_changed_rows(const uint8_t* pixels, const uint8_t* shown, ChangedRows& changed) {
    for (int r = 0; r < pc::screen_height; ++r) {
        changed.row[r] =
            shown == nullptr || std::memcmp(pixels + r * pc::screen_width,
                                            shown + r * pc::screen_width, pc::screen_width) != 0;
    }
}

void convert_luma(const uint8_t* pixels, const Palette& p, const ChangedRows& changed,
                  const VideoPlanes& planes) {
    int previous_source = -1;
    const uint8_t* previous_row = nullptr;
    for (int y = 0; y < video_frame_height; ++y) {
        uint8_t* row = planes.y + static_cast<std::ptrdiff_t>(y) * planes.y_stride;
        const int source = video_source_row(y);
        if (!changed.row[source]) continue;
        if (source == previous_source) {
            std::memcpy(row, previous_row, video_frame_width);
            continue;
        }
        const uint8_t* src = pixels + source * pc::screen_width;
        for (int x = 0; x < pc::screen_width; ++x) {
            const uint8_t v = p.y[src[x]];
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
        }
        previous_source = source;
        previous_row = row;
    }
}

// One chroma row of a plane from the sums of each column's two source rows: two source pixels
// make six frame pixels, so three chroma samples, the middle one over both.
void chroma_row(const uint8_t* top, const uint8_t* bottom, const int* table, uint8_t* out) {
    constexpr int rounding = 1 << (chroma_mean_shift - 1);
    for (int x = 0; x < pc::screen_width; x += 2) {
        const int left = table[top[x]] + table[bottom[x]];
        const int right = table[top[x + 1]] + table[bottom[x + 1]];
        out[0] = static_cast<uint8_t>((2 * left + rounding) >> chroma_mean_shift);
        out[1] = static_cast<uint8_t>((left + right + rounding) >> chroma_mean_shift);
        out[2] = static_cast<uint8_t>((2 * right + rounding) >> chroma_mean_shift);
        out += 3;
    }
}

// Each chroma sample is the mean of the four frame pixels it covers.
void convert_chroma(const uint8_t* pixels, const Palette& p, const ChangedRows& changed,
                    const VideoPlanes& planes) {
    for (int y = 0; y < chroma_height; ++y) {
        const int top = video_source_row(2 * y), bottom = video_source_row(2 * y + 1);
        if (!changed.row[top] && !changed.row[bottom]) continue;
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * planes.chroma_stride;
        const uint8_t* a = pixels + top * pc::screen_width;
        const uint8_t* b = pixels + bottom * pc::screen_width;
        chroma_row(a, b, p.cb, planes.cb + at);
        chroma_row(a, b, p.cr, planes.cr + at);
    }
}

} // namespace

int video_source_row(int frame_row) {
    return nearest(frame_row, video_frame_height, pc::screen_height);
}

int video_source_column(int frame_column) {
    return nearest(frame_column, video_frame_width, pc::screen_width);
}

void convert_video_picture(const uint8_t* pixels, const uint8_t* dac, const VideoPlanes& planes,
                           const uint8_t* shown) {
    ChangedRows changed;
    find_changed_rows(pixels, shown, changed);
    Palette palette;
    make_palette(dac, palette);
    convert_luma(pixels, palette, changed, planes);
    convert_chroma(pixels, palette, changed, planes);
}

} // namespace session
