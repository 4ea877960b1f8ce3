// Renders the application icon from the game's own pictures: the player facing left with its
// mouth slightly open (sprite 3, also the lives icon), enlarged by the largest whole number that
// fits the figure in a SIZE x SIZE square, centred, each sprite pixel a sharp square block, on a
// transparent background. Written as an 8-bit RGBA PNG.
//
//   render_icon SIZE OUTPUT.png
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/assets.h"

namespace {

constexpr int icon_sprite = 3;
constexpr int cell = 16;
constexpr int largest_icon = 1024;

uint8_t dac_to_8bit(uint8_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The 6-bit colour a sprite pixel value is shown in on the game screens: the game colours over
// entries 0..27, the base palette above.
const uint8_t* colour_of(uint8_t value) {
    return value < game_colour_entries ? game_colours + 3 * value : base_palette + 3 * value;
}

size_t sheet_index(int x, int y) {
    return static_cast<size_t>(y * sprite_sheet_width + (icon_sprite - 1) * cell + x);
}

bool opaque(int x, int y) {
    return mask_sheet[sheet_index(x, y)] == 0xFF;
}

// The smallest rectangle of the sprite cell holding every opaque pixel.
struct Box {
    int left = cell, top = cell, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Box figure_box() {
    Box b;
    for (int y = 0; y < cell; ++y) {
        for (int x = 0; x < cell; ++x) {
            if (!opaque(x, y)) continue;
            if (x < b.left) b.left = x;
            if (x > b.right) b.right = x;
            if (y < b.top) b.top = y;
            if (y > b.bottom) b.bottom = y;
        }
    }
    return b;
}

bool write_png(const std::string& path, int size, const std::vector<uint8_t>& rgba) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(path.c_str());
        return false;
    }
    png_init_io(png, file);
    const auto side = static_cast<png_uint_32>(size);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
        png_write_row(png, rgba.data() + static_cast<size_t>(y * size * 4));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool parse_size(const char* text, int& size) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > largest_icon) return false;
    size = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_icon SIZE OUTPUT.png\n");
        return 2;
    }
    int size = 0;
    if (!parse_size(argv[1], size)) {
        std::fprintf(stderr, "render_icon: '%s' is not a size from 1 to %d\n", argv[1],
                     largest_icon);
        return 2;
    }
    const Box box = figure_box();
    if (box.right < 0) {
        std::fprintf(stderr, "render_icon: sprite %d has no opaque pixel\n", icon_sprite);
        return 1;
    }
    const int scale = std::min(size / box.width(), size / box.height());
    if (scale < 1) {
        std::fprintf(stderr, "render_icon: the figure (%d x %d) does not fit in %d x %d\n",
                     box.width(), box.height(), size, size);
        return 2;
    }
    const int left = (size - box.width() * scale) / 2;
    const int top = (size - box.height() * scale) / 2;

    std::vector<uint8_t> rgba(static_cast<size_t>(size * size * 4), 0);
    for (int y = 0; y < box.height() * scale; ++y) {
        for (int x = 0; x < box.width() * scale; ++x) {
            const int sx = box.left + x / scale;
            const int sy = box.top + y / scale;
            if (!opaque(sx, sy)) continue;
            const uint8_t* c = colour_of(sprite_sheet[sheet_index(sx, sy)]);
            uint8_t* p = rgba.data() + static_cast<size_t>(((top + y) * size + left + x) * 4);
            p[0] = dac_to_8bit(c[0]);
            p[1] = dac_to_8bit(c[1]);
            p[2] = dac_to_8bit(c[2]);
            p[3] = 0xFF;
        }
    }
    if (!write_png(argv[2], size, rgba)) {
        std::fprintf(stderr, "render_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
