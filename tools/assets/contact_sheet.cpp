// Developer tool: draws every glyph, every sprite (once per colour offset it is drawn with), the
// big player frames and the title logo, enlarged, together with a small scene at real size and
// the palettes, and writes the lot as one PNG.
//
//   contact_sheet OUTPUT.png
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/assets.h"
#include "sprite_catalogue.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// These three are plain 8-bit colours for the sheet itself, not palette entries, so they do not
// pass through dac_to_8bit.
constexpr Rgb sheet_background{22, 24, 34};
constexpr Rgb caption_colour{206, 208, 220};
constexpr Rgb label_colour{120, 124, 140};
constexpr int zoom = 4;
constexpr int margin = 24;
constexpr int gap = 8;

// Widens a 6-bit component (0..63) to 8 bits by repeating its top two bits at the bottom, so the
// full range is reached: 63 gives 252 | 3 = 255, 32 gives 128 | 2 = 130, and 0 stays 0.
uint8_t dac_to_8bit(uint8_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The colours as the game screens show them: the palette with the game colours over 0..27.
std::vector<Rgb> screen_colours() {
    std::vector<Rgb> colours(palette_entries);
    for (int i = 0; i < palette_entries; ++i) {
        // Both tables hold three bytes per entry, red, green and blue, so entry i starts at byte 3
        // * i in either.
        const uint8_t* c = i < game_colour_entries ? game_colours + 3 * i : base_palette + 3 * i;
        colours[static_cast<size_t>(i)] = {dac_to_8bit(c[0]), dac_to_8bit(c[1]), dac_to_8bit(c[2])};
    }
    return colours;
}

// The canvas everything is drawn on: RGB pixels row by row, starting in the background colour.
class Sheet {
  public:
    Sheet(int width, int height)
        : width_(width), height_(height),
          pixels_(static_cast<size_t>(width * height), sheet_background) {}

    int width() const { return width_; }

    void fill(int x, int y, int w, int h, Rgb c) {
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) put(i, j, c);
        }
    }

    // Drops pixels outside the sheet. All drawing ends here, which is what lets main run the whole
    // layout on a sheet one pixel high just to measure it.
    void put(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            pixels_[static_cast<size_t>(y * width_ + x)] = c;
        }
    }

    // One source pixel enlarged to a scale x scale square; x and y are sheet pixels, so callers
    // multiply their own column and row by scale.
    void block(int x, int y, int scale, Rgb c) { fill(x, y, scale, scale, c); }

    bool write_png(const char* path) const {
        FILE* file = std::fopen(path, "wb");
        if (file == nullptr) return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(file);
            return false;
        }
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // One packed row, three bytes per pixel, refilled for each line of the sheet.
        std::vector<png_byte> row(static_cast<size_t>(width_ * 3));
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const Rgb& c = pixels_[static_cast<size_t>(y * width_ + x)];
                row[static_cast<size_t>(3 * x)] = c.r;
                row[static_cast<size_t>(3 * x + 1)] = c.g;
                row[static_cast<size_t>(3 * x + 2)] = c.b;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // Buffered data may only reach the disk at the close, so a failure here counts as a failed
        // write.
        return std::fclose(file) == 0;
    }

  private:
    int width_, height_;
    std::vector<Rgb> pixels_;
};

// Indexed by pixel value throughout the drawing code. It is filled before main starts and never
// changes; an index must stay below palette_entries.
const std::vector<Rgb> colours = screen_colours();

// A glyph as draw_glyph puts it: lit pixels in the colour, the rest black.
void glyph(Sheet& s, int x, int y, char ch, int scale, Rgb lit, bool opaque) {
    // Through unsigned char, so that a character above 127 becomes a large code and is turned away
    // below instead of giving a negative index.
    const int code = static_cast<unsigned char>(ch);
    if (code < 32 || code > 111) return;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            // The glyphs lie side by side in one strip, starting with code 32: 'A' (65) takes
            // columns 264 to 271.
            const bool on = font_sheet[r * font_sheet_width + (code - 32) * 8 + c] != 0;
            if (on) {
                s.block(x + c * scale, y + r * scale, scale, lit);
            } else if (opaque) {
                s.block(x + c * scale, y + r * scale, scale, colours[0]);
            }
        }
    }
}

// Moves on by one 8-pixel cell per character, also for one that glyph() does not draw, so the
// spacing holds. Without `opaque`, whatever lies beneath shows between the strokes.
void text(Sheet& s, int x, int y, const std::string& t, int scale, Rgb lit, bool opaque = false) {
    for (char ch : t) {
        glyph(s, x, y, ch, scale, lit, opaque);
        x += 8 * scale;
    }
}

// A sprite as draw_sprite puts it: the offset added to the opaque pixels only.
void sprite(Sheet& s, int x, int y, int n, int offset, int scale) {
    for (int r = 0; r < sprite_size; ++r) {
        for (int c = 0; c < sprite_size; ++c) {
            // Sprite numbers start at 1, so sprite 1 begins at column 0 of the strip and sprite 3
            // at column 32.
            const int at = r * sprite_sheet_width + (n - 1) * sprite_size + c;
            if (mask_sheet[at] == 0) continue;
            // The sum wraps as a byte, which keeps it a valid palette index: 250 with offset 10
            // gives 4.
            const int v = (sprite_sheet[at] + offset) & 0xFF;
            s.block(x + c * scale, y + r * scale, scale, colours[static_cast<size_t>(v)]);
        }
    }
}

// Frames count from 1 and have no mask: value 0 is painted too, so a frame covers its whole 32 x
// 32 square.
void big_frame(Sheet& s, int x, int y, int f, int scale) {
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c) {
            const uint8_t v = big_sprite_sheet[r * big_sprite_sheet_width + (f - 1) * 32 + c];
            s.block(x + c * scale, y + r * scale, scale, colours[v]);
        }
    }
}

void title(Sheet& s, int x, int y, int scale) {
    for (int r = 0; r < title_height; ++r) {
        for (int c = 0; c < title_width; ++c) {
            // Rows are title_stride bytes apart, not title_width: gen_assets ends each row with a
            // 0xFF that is not a pixel, and this loop never reads it.
            s.block(x + c * scale, y + r * scale, scale,
                    colours[title_image[r * title_stride + c]]);
        }
    }
}

// A piece of maze in the game's own glyphs, for the scene at real size.
const char* const scene_maze[] = {
    "abbbbbbbbbbbbbnbbbbbbbbbbbbbbc", "f_____________f______________f",
    "f`hbbi_hbbbi__j__hbbbi_hbbi_`f", "f____________________________f",
    "f_g_hbbbbi_abbobbc_hbbbbi_g__f", "f_f________f     f________f__f",
    "f_j_hbi____dbbbbbe___hbi__j__f", "f____________________________f",
    "dbbbbbbbbbbbbbbbbbbbbbbbbbbbbe",
};
constexpr int scene_maze_rows = static_cast<int>(sizeof scene_maze / sizeof scene_maze[0]);
// Five rows more than the maze, for the two lines of text below it: 9 + 5 = 14 rows, 112 pixels at
// scale 1.
constexpr int scene_cols = 30, scene_rows = scene_maze_rows + 5;

// The maze with a few figures on it, the way the game draws them, and a line of text.
void scene(Sheet& s, int x, int y, int scale) {
    s.fill(x, y, scene_cols * 8 * scale, scene_rows * 8 * scale, colours[0]);
    for (int r = 0; r < scene_maze_rows; ++r) {
        const std::string line = scene_maze[r];
        for (int c = 0; c < static_cast<int>(line.size()); ++c) {
            const char ch = line[static_cast<size_t>(c)];
            uint8_t colour = 1; // walls
            if (ch == '_') colour = 15;
            if (ch == '`') colour = 3;
            if (ch == 'o') colour = 4;
            glyph(s, x + c * 8 * scale, y + r * 8 * scale, ch, scale,
                  colours[static_cast<size_t>(colour)], true);
        }
    }
    // A figure centred on the corridor of tile (col, row).
    auto at = [&](int col, int row, int n, int offset) {
        // Sprites are larger than a tile and overhang it: at scale 1, tile (6, 1) starts at (48,
        // 8) and its sprite at (45, 5). The 13 rows a sprite may use then reach three pixels above
        // the tile and two below.
        sprite(s, x + (col * 8 - 3) * scale, y + (row * 8 - 3) * scale, n, offset, scale);
    };
    at(6, 1, 2, 0);
    // The last two arguments are the sprite and its colour offset. This figure and the next three
    // take offsets 16, 19, 22 and 25, to show different colourings.
    at(10, 1, 15, 16);
    at(13, 5, 19, 19);
    at(16, 5, 17, 22);
    at(20, 3, 21, 25);
    at(24, 7, 23, 0);
    at(27, 5, 30, 0);
    at(8, 3, 37, 0);
    at(4, 7, 33, 0);
    const int text_row = (scene_maze_rows + 1) * 8;
    text(s, x + 8 * scale, y + text_row * scale, "SCORE 0012340", scale, colours[10]);
    // Two tiles apart is 16 pixels, one sprite width, so the three stand side by side without
    // overlapping, level with the score.
    for (int i = 0; i < 3; ++i) at(20 + 2 * i, scene_maze_rows + 1, 3, 0);
    at(27, scene_maze_rows + 1, 38, 0);
    // '$', '#' and '!' have shapes in the font, whereas gen_assets insists that '?' or ':' stay
    // blank; keep to characters that have one.
    text(s, x + 8 * scale, y + (text_row + 16) * scale, "$GLOUTO# MANGE TOUT !", scale, colours[2]);
}

// Takes y by reference and leaves it where the captioned block starts: 16 pixels of double-size
// text plus the gap.
void caption(Sheet& s, int x, int& y, const std::string& t) {
    text(s, x, y, t, 2, caption_colour);
    y += 16 + gap;
}

struct Cell {
    int sprite, offset;
};

// A row of enlarged sprites on black cells, each numbered underneath.
void sprite_row(Sheet& s, int x, int& y, const std::vector<Cell>& cells) {
    const int cell = sprite_size * zoom;
    for (const Cell& c : cells) {
        // The cell is blackened first because sprite() skips masked-out pixels, which would
        // otherwise show the sheet's background.
        s.fill(x, y, cell, cell, colours[0]);
        sprite(s, x, y, c.sprite, c.offset, zoom);
        text(s, x, y + cell + 3, std::to_string(c.sprite), 1, label_colour);
        x += cell + gap;
    }
    // Room for the cell, the 3-pixel space, the 8-pixel number and the gap: 64 + 3 + 8 + 8 = 83
    // pixels. A row never wraps, so its cells must fit the sheet's width.
    y += cell + 3 + 8 + gap;
}

// Both ends are included: cells(33, 44, 0) gives twelve cells.
std::vector<Cell> cells(int first, int last, int offset) {
    std::vector<Cell> v;
    for (int n = first; n <= last; ++n) v.push_back({n, offset});
    return v;
}

// Lays the sheet out from top to bottom, with y as the running position, and returns the height it
// needs. The layout must not depend on the sheet's height, since main calls this first to measure
// and then to draw.
int draw(Sheet& s) {
    int y = margin;
    const int x = margin;
    text(s, x, y, "GLOUTO  PLANCHE DES IMAGES", 3, colours[2]);
    y += 24 + 2 * gap;

    caption(s, x, y, "POLICE");
    for (int code = 32; code <= 111; ++code) {
        // Twenty glyphs to a row, so the 80 codes fill the four rows that the step after the loop
        // allows for: 'A' (65) has i = 33 and lands in column 13 of row 1.
        const int i = code - 32, col = i % 20, row = i / 20;
        const int gx = x + col * (8 * zoom + gap + 8), gy = y + row * (8 * zoom + gap + 10);
        s.fill(gx, gy, 8 * zoom, 8 * zoom, colours[0]);
        glyph(s, gx, gy, static_cast<char>(code), zoom, colours[10], true);
        text(s, gx, gy + 8 * zoom + 2, std::to_string(code), 1, label_colour);
    }
    y += 4 * (8 * zoom + gap + 10) + gap;

    caption(s, x, y, "GLOUTO");
    std::vector<Cell> player = cells(1, 14, 0);
    // With these four the row has 18 cells, the number main computes the sheet's width from.
    for (const Cell& c : cells(25, 28, 0)) player.push_back(c);
    sprite_row(s, x, y, player);

    caption(s, x, y, "FANTOMES");
    // One row per offset that the catalogue lists for sprite 15; another offset there makes the
    // sheet taller with no change here.
    for (int offset : sprite_kind(15)->offsets) sprite_row(s, x, y, cells(15, 22, offset));
    std::vector<Cell> others = cells(23, 24, 0);
    for (const Cell& c : cells(29, 32, 0)) others.push_back(c);
    others.push_back({45, sprite_kind(45)->offsets[0]});
    sprite_row(s, x, y, others);

    caption(s, x, y, "POINTS ET BONUS");
    sprite_row(s, x, y, cells(33, 44, 0));

    caption(s, x, y, "GRAND GLOUTO ET LOGO");
    for (int f = 1; f <= 3; ++f) big_frame(s, x + (f - 1) * (32 * zoom + gap), y, f, zoom);
    title(s, x + 3 * (32 * zoom + gap) + 2 * gap, y, zoom);
    // The logo, 51 rows enlarged to 204 pixels, is taller than the 128-pixel frames beside it, so
    // it sets the step.
    y += title_height * zoom + 2 * gap;

    caption(s, x, y, "TAILLE REELLE");
    const int real_top = y;
    scene(s, x, y, 1);
    title(s, x, y + 128, 1);
    for (int n = 1; n <= sprite_count; ++n) {
        const SpriteKind* k = sprite_kind(n);
        // Fifteen to a row, 18 pixels apart: sprite 17 lands in column 1 of the second row. Each
        // appears once, with the last offset of its kind.
        sprite(s, x + (n - 1) % 15 * 18, y + 190 + (n - 1) / 15 * 18, n, k->offsets.back(), 1);
    }
    for (int f = 1; f <= 3; ++f) big_frame(s, x + 160 + (f - 1) * 34, y + 128, f, 1);
    scene(s, x + 300, real_top, 3);
    // The scene at triple size is the tallest item here, 14 * 8 * 3 = 336 pixels, so it decides
    // where the next section starts.
    y = real_top + scene_rows * 8 * 3 + 2 * gap;

    caption(s, x, y, "PALETTE ET COULEURS DU JEU");
    for (int i = 0; i < palette_entries; ++i) {
        // Read straight from base_palette, because `colours` has the game colours over the first
        // entries; those get their own grid to the right.
        const uint8_t* c = base_palette + 3 * i;
        s.fill(x + (i % 32) * 18, y + (i / 32) * 18, 16, 16,
               {dac_to_8bit(c[0]), dac_to_8bit(c[1]), dac_to_8bit(c[2])});
    }
    for (int i = 0; i < game_colour_entries; ++i) {
        s.fill(x + 32 * 18 + 3 * gap + (i % 14) * 18, y + (i / 14) * 18, 16, 16,
               colours[static_cast<size_t>(i)]);
    }
    // 256 entries at 32 to a row make eight rows of 18 pixels.
    y += 8 * 18 + margin;
    return y;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: contact_sheet OUTPUT.png\n");
        return 2;
    }
    // The widest sprite row plus both margins: 48 + 18 * 72 = 1344 pixels.
    const int width = 2 * margin + 18 * (sprite_size * zoom + gap);
    Sheet measure(width, 1);
    const int height = draw(measure);
    Sheet sheet(width, height);
    draw(sheet);
    if (!sheet.write_png(argv[1])) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
