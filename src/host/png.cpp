/*
 * Encodes pictures of palette indices as PNG bytes in memory, with colours from a DAC table of
 * three bytes an entry. One encoder keeps the indices and stores the table as the PNG's palette;
 * the other scales the picture and writes RGB. Both build a list of row pointers and hand it to
 * encode_png, which loads libpng before its first call to it and has the bytes appended to the
 * caller's vector.
 */
#include "host/png.h"

#include <cstdio>
#include <vector>

#include "host/libpng.h"
#include "host/libraries.h"
#include "pc/vga.h"

namespace host {

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Given in place of null, for which libpng would use its own flush, and that takes the io pointer,
// here a vector, for a FILE.
void no_flush(png_structp) {}

bool encode_png(std::vector<uint8_t>& out, int width, int height, int colour_type,
                const std::vector<png_color>* palette, const std::vector<png_bytep>& rows) {
    // `out` is whole only when this returns true: an error during writing leaves the bytes
    // appended so far.
    out.clear();
    if (std::string reason; !load_libpng(reason)) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // An error in a libpng call below jumps back here with a nonzero value. png and info are set
    // before setjmp and not changed after it, so they still hold what is to be destroyed. A null
    // info also covers a null png.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append_bytes, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (palette != nullptr) {
        // The palette has to be set before png_write_info, which writes it ahead of the image.
        png_set_PLTE(png, info, palette->data(), static_cast<int>(palette->size()));
    }
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool can_encode_png(std::string& reason) {
    if (load_libpng(reason)) return true;
    reason = "pictures need libpng, and " + reason;
    return false;
}

bool encode_palette_png(const uint8_t* pixels, const uint8_t* dac_table,
                        std::vector<uint8_t>& out) {
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = {pc::dac_to_8bit(dac_table[3 * i]), pc::dac_to_8bit(dac_table[3 * i + 1]),
                      pc::dac_to_8bit(dac_table[3 * i + 2])};
    }
    std::vector<png_bytep> rows(pc::screen_height);
    // The rows point into the caller's pixels; the const is cast away for libpng's types, and
    // writing only reads them.
    for (int y = 0; y < pc::screen_height; ++y)
        rows[y] = const_cast<png_bytep>(pixels + y * pc::screen_width);
    return encode_png(out, pc::screen_width, pc::screen_height, PNG_COLOR_TYPE_PALETTE, &palette,
                      rows);
}

// Each pixel takes the source pixel its place falls on, without blending. At height 240, rows 0
// and 1 both show source row 0 (1 * 200 / 240 = 0), and row 6 shows row 5. Width and height must
// be above zero.
bool encode_scaled_png(const uint8_t* pixels, const uint8_t* dac_table, int width, int height,
                       std::vector<uint8_t>& out) {
    std::vector<uint8_t> image(static_cast<size_t>(width) * height * 3);
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = pixels + (y * pc::screen_height / height) * pc::screen_width;
        uint8_t* dst = image.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = dac_table + 3 * src[x * pc::screen_width / width];
            for (int k = 0; k < 3; ++k) dst[3 * x + k] = pc::dac_to_8bit(c[k]);
        }
        rows[y] = dst;
    }
    return encode_png(out, width, height, PNG_COLOR_TYPE_RGB, nullptr, rows);
}

} // namespace host
