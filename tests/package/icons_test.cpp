// The application icons: rendered from the player sprite, of their exact size, sharp, centred and
// transparent around the figure; the renderer refuses what it cannot draw.
#if defined(GLOUTO_RENDER_ICON) && defined(GLOUTO_ICON_ROOT) && defined(GLOUTO_APP_ID) &&          \
    defined(GLOUTO_ICON_SIZES)

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/assets.h"

namespace {

// Compares icon files pixel by pixel with the game's own sprite mask and palette, so no reference
// pictures are needed. The icons come from two places: those the build made, found under
// GLOUTO_ICON_ROOT, and those rendered during the test by running the renderer into a TempDir.
// Both go through read_png to expect_icon, which measures the figure in the sprite and in the icon
// and matches the two. Refused arguments are judged by the exit status and by no file being left.
constexpr int icon_sprite = 3; // the player facing left, mouth slightly open
constexpr int cell = 16;

struct Image {
    int width = 0, height = 0;
    uint32_t format = 0; // the file's own format, as libpng's simplified API names it
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const {
        return rgba.data() + static_cast<size_t>((y * width + x) * 4);
    }
};

bool read_png(const std::string& path, Image& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Kept before the format is overwritten: libpng converts to the RGBA asked for below, which
    // would hide a file stored as grey or with a palette.
    out.format = image.format;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    image.format = PNG_FORMAT_RGBA;
    out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// Sprites are counted from 1 and lie side by side in the sheet, so sprite 3 starts at column (3 -
// 1) * 16 = 32. A mask byte of 0xFF is an opaque pixel. x and y have to stay within the 16 x 16
// cell.
bool sprite_opaque(int x, int y) {
    return mask_sheet[static_cast<size_t>(y * sprite_sheet_width + (icon_sprite - 1) * cell + x)] ==
           0xFF;
}

struct Box {
    int left, top, right, bottom; // inclusive; right < left when empty
};

Box sprite_box() {
    // Starts inside out, so the first opaque pixel sets all four sides.
    Box b{cell, cell, -1, -1};
    for (int y = 0; y < cell; ++y) {
        for (int x = 0; x < cell; ++x) {
            if (!sprite_opaque(x, y)) continue;
            b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x),
                 std::max(b.bottom, y)};
        }
    }
    return b;
}

// Any alpha above 0 counts, so a faint pixel outside the figure makes the box too large and fails
// the size check.
Box opaque_box(const Image& img) {
    Box b{img.width, img.height, -1, -1};
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            if (img.at(x, y)[3] == 0) continue;
            b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x),
                 std::max(b.bottom, y)};
        }
    }
    return b;
}

// Widens a 6-bit colour value, 0 to 63, to 8 bits by repeating its top two bits at the bottom.
// This keeps both ends exact: 0 stays 0, 63 becomes 252 + 3 = 255, and 32 becomes 130.
uint8_t to_8bit(uint8_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// Checks a whole icon: square RGBA of `size`, the sprite's figure enlarged `scale` times with
// every sprite pixel a uniform block of the player's yellow, centred, transparent elsewhere.
void expect_icon(const Image& img, int size, int scale) {
    ASSERT_EQ(img.width, size);
    ASSERT_EQ(img.height, size);
    EXPECT_EQ(img.format, static_cast<uint32_t>(PNG_FORMAT_RGBA)) << "8-bit RGBA in the file";

    const Box figure = sprite_box();
    const int fw = figure.right - figure.left + 1, fh = figure.bottom - figure.top + 1;
    const Box drawn = opaque_box(img);
    // The exact size comes before the pixel loop, which divides by scale to find the sprite pixel:
    // at scale 9 the 117 columns map to 0 to 12.
    ASSERT_EQ(drawn.right - drawn.left + 1, fw * scale);
    ASSERT_EQ(drawn.bottom - drawn.top + 1, fh * scale);
    // An odd margin cannot be split evenly: a figure of 13 in 16 leaves 1 and 2.
    EXPECT_LE(std::abs(drawn.left - (size - 1 - drawn.right)), 1) << "centred across";
    EXPECT_LE(std::abs(drawn.top - (size - 1 - drawn.bottom)), 1) << "centred down";

    // The palette has three bytes for each colour, so entries 6 to 8 are colour 2.
    const uint8_t yellow[3] = {to_8bit(game_colours[6]), to_8bit(game_colours[7]),
                               to_8bit(game_colours[8])};
    int wrong = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = img.at(x, y);
            const bool inside =
                x >= drawn.left && x <= drawn.right && y >= drawn.top && y <= drawn.bottom;
            // inside is tested first, so the sprite is never asked for a pixel outside the figure.
            // At scale 2 with the left edge at 3, columns 3 and 4 both read the figure's first
            // column.
            const bool lit = inside && sprite_opaque(figure.left + (x - drawn.left) / scale,
                                                     figure.top + (y - drawn.top) / scale);
            const bool ok =
                lit ? p[0] == yellow[0] && p[1] == yellow[1] && p[2] == yellow[2] && p[3] == 0xFF
                    : p[3] == 0;
            // Only the first five wrong pixels are described, but all are counted.
            if (!ok && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << "," << y << ") of the " << size << " icon: rgba "
                              << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << ","
                              << int(p[3]) << (lit ? ", wanted yellow" : "")
                              << (lit ? "" : ", wanted transparent");
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

std::vector<int> built_sizes() {
    std::vector<int> sizes;
    std::stringstream list(GLOUTO_ICON_SIZES);
    for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stoi(item));
    return sizes;
}

std::string icon_path(int size) {
    const std::string n = std::to_string(size);
    return std::string(GLOUTO_ICON_ROOT) + "/" + n + "x" + n + "/apps/" + GLOUTO_APP_ID + ".png";
}

class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "glouto-icons-XXXXXX");
        // mkdtemp replaces the X characters in the string itself. If it fails the path is empty,
        // and the destructor then removes nothing.
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Runs the renderer through the shell and gives its exit status, or -1 when the shell did not exit
// normally. The arguments are pasted into the command as they are, so callers put quotes around
// paths. The time limit ends a renderer that hangs.
int render(const std::string& args) {
    const std::string command =
        std::string("timeout -s KILL 60 '") + GLOUTO_RENDER_ICON + "' " + args + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Icons, TheFigureIsTheThirteenPixelPlayer) {
    const Box b = sprite_box();
    EXPECT_EQ(b.right - b.left + 1, 13);
    EXPECT_EQ(b.bottom - b.top + 1, 13);
}

// The icons the build makes and installs, each at the largest whole scale whose figure fits.
TEST(Icons, BuiltAtEveryThemeSizeWithTheLargestScaleThatFits) {
    // The scale is the size divided by 13, rounded down: 128 / 13 gives 9, a figure of 117, and
    // 256 / 13 gives 19, a figure of 247.
    const struct {
        int size, scale;
    } cases[] = {{16, 1}, {24, 1}, {32, 2}, {48, 3}, {64, 4}, {128, 9}, {256, 19}};
    const std::vector<int> sizes = built_sizes();
    // The same count, together with finding each size below, means that nothing else was built.
    ASSERT_EQ(sizes.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " px");
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), c.size), sizes.end()) << "not built";
        Image img;
        ASSERT_TRUE(read_png(icon_path(c.size), img)) << icon_path(c.size);
        expect_icon(img, c.size, c.scale);
    }
}

// Sizes that leave no margin, an odd margin, or margins of several pixels.
TEST(Icons, RenderedCentredAtOtherSizes) {
    // 13 and 26 leave no margin, 14 leaves one pixel, and 25 is one short of scale 2. The largest,
    // 1024, takes 78 * 13 = 1014 and leaves 10.
    const struct {
        int size, scale;
    } cases[] = {{13, 1}, {14, 1}, {25, 1}, {26, 2}, {27, 2}, {100, 7}, {1024, 78}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " px");
        const std::string out = dir.file(std::to_string(c.size) + ".png");
        ASSERT_EQ(render(std::to_string(c.size) + " '" + out + "'"), 0);
        Image img;
        ASSERT_TRUE(read_png(out, img));
        expect_icon(img, c.size, c.scale);
    }
}

TEST(Icons, RenderingRefusesWhatItCannotDrawAndLeavesNoFile) {
    TempDir dir;
    const std::string out = dir.file("icon.png");
    // 12 and 1025 lie just outside the sizes 13 and 1024 that the test above renders.
    const struct {
        const char* why;
        std::string args;
    } cases[] = {
        {"no arguments", ""},
        {"no output", "32"},
        {"one argument too many", "32 '" + out + "' extra"},
        {"not a number", "big '" + out + "'"},
        {"a number followed by text", "32px '" + out + "'"},
        {"zero", "0 '" + out + "'"},
        {"negative", "-16 '" + out + "'"},
        {"smaller than the figure", "12 '" + out + "'"},
        {"larger than the largest icon", "1025 '" + out + "'"},
        {"an output folder that does not exist", "32 '" + dir.file("none/icon.png") + "'"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(render(c.args), 0) << c.why;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.why;
    }
}

} // namespace

#endif
