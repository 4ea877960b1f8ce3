// The built-in pictures and colours hold the layout and values the drawing code relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gfx/assets.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Font

constexpr int glyph_size = 8;

// Packs one row of a glyph into a byte, leftmost pixel in bit 7. Glyphs lie side by side in the
// sheet from code 32, so code must be 32..111. Row 2 of 'a' has columns 3 to 7 lit and gives 0x1F.
uint8_t glyph_row_bits(int code, int row) {
    uint8_t bits = 0;
    for (int c = 0; c < glyph_size; ++c) {
        const uint8_t p = font_sheet[row * font_sheet_width + (code - 32) * glyph_size + c];
        // Any value but zero counts as lit; PixelsAreOffOrFullyOn checks the exact values
        // separately.
        if (p != 0) bits = static_cast<uint8_t>(bits | (0x80 >> c));
    }
    return bits;
}

std::array<uint8_t, glyph_size> glyph_bits(int code) {
    std::array<uint8_t, glyph_size> rows{};
    for (int r = 0; r < glyph_size; ++r) rows[static_cast<size_t>(r)] = glyph_row_bits(code, r);
    return rows;
}

// Codes that must have no lit pixel. Together with shaped_codes() they must account for all codes
// 32..111, so a glyph that gains a shape has to move from here to there.
const std::string empty_codes = " \"%&'()*+:;<=>?[\\]^";

// Lists the codes that must have a shape: 8 signs, 10 digits, 26 capitals, the 15 letters 'a' to
// 'o', and the 2 pellets, 61 in all.
std::string shaped_codes() {
    std::string codes = "!#$,-./@";
    for (char c = '0'; c <= '9'; ++c) codes += c;
    for (char c = 'A'; c <= 'Z'; ++c) codes += c;
    for (char c = 'a'; c <= 'o'; ++c) codes += c;
    return codes + "_`";
}

TEST(AssetsFont, PixelsAreOffOrFullyOn) {
    for (int i = 0; i < font_sheet_bytes; ++i) {
        ASSERT_TRUE(font_sheet[i] == 0x00 || font_sheet[i] == 0xFF) << "byte " << i;
    }
}

TEST(AssetsFont, EveryCodeIsEitherEmptyOrShaped) {
    const std::string shaped = shaped_codes();
    // 19 empty and 61 shaped codes make 80, the number of codes from 32 to 111. This catches a
    // code dropped from either list.
    EXPECT_EQ(empty_codes.size() + shaped.size(), 80u);
    for (char c : empty_codes) {
        const auto rows = glyph_bits(static_cast<unsigned char>(c));
        EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](uint8_t b) { return b == 0; }))
            << "glyph '" << c << "' should be empty";
    }
    for (char c : shaped) {
        const auto rows = glyph_bits(static_cast<unsigned char>(c));
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](uint8_t b) { return b != 0; }))
            << "glyph '" << c << "' has no shape";
    }
}

TEST(AssetsFont, ShapedGlyphsAreAllDifferent) {
    const std::string shaped = shaped_codes();
    for (size_t i = 0; i < shaped.size(); ++i) {
        // Starting at i + 1 compares each pair once and never a glyph with itself.
        for (size_t j = i + 1; j < shaped.size(); ++j) {
            EXPECT_NE(glyph_bits(static_cast<unsigned char>(shaped[i])),
                      glyph_bits(static_cast<unsigned char>(shaped[j])))
                << "'" << shaped[i] << "' and '" << shaped[j] << "' look the same";
        }
    }
}

TEST(AssetsFont, LettersAndDigitsLeaveRowSevenEmpty) {
    for (int c = '0'; c <= 'Z'; ++c) {
        // The codes between '9' and 'A' are punctuation, which the rule does not cover; '@' among
        // them has a shape and may use row 7.
        if (c > '9' && c < 'A') continue;
        EXPECT_EQ(glyph_row_bits(c, 7), 0) << "glyph '" << static_cast<char>(c) << "'";
    }
}

// Expected bytes from the top row down, in the form glyph_bits() returns, so the two can be
// compared directly.
struct ExactGlyph {
    char code;
    std::array<uint8_t, glyph_size> rows;
};

// The maze pieces, the pellets and the dash are matched bit for bit by the maze drawing.
const ExactGlyph exact_glyphs[] = {
    {'a', {0x00, 0x00, 0x1F, 0x20, 0x27, 0x28, 0x28, 0x28}},
    {'b', {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00}},
    {'c', {0x00, 0x00, 0xF0, 0x08, 0xC8, 0x28, 0x28, 0x28}},
    {'d', {0x28, 0x28, 0x27, 0x20, 0x1F, 0x00, 0x00, 0x00}},
    {'e', {0x28, 0x28, 0xC8, 0x08, 0xF0, 0x00, 0x00, 0x00}},
    {'f', {0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28}},
    {'g', {0x00, 0x00, 0x10, 0x28, 0x28, 0x28, 0x28, 0x28}},
    {'h', {0x00, 0x00, 0x1F, 0x20, 0x1F, 0x00, 0x00, 0x00}},
    {'i', {0x00, 0x00, 0xF0, 0x08, 0xF0, 0x00, 0x00, 0x00}},
    {'j', {0x28, 0x28, 0x28, 0x28, 0x10, 0x00, 0x00, 0x00}},
    {'k', {0x28, 0x48, 0x88, 0x08, 0x88, 0x48, 0x28, 0x28}},
    {'l', {0x28, 0x24, 0x23, 0x20, 0x23, 0x24, 0x28, 0x28}},
    {'m', {0x28, 0x44, 0x83, 0x00, 0xFF, 0x00, 0x00, 0x00}},
    {'n', {0x00, 0x00, 0xFF, 0x00, 0x83, 0x44, 0x28, 0x28}},
    {'o', {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}},
    {'_', {0x00, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00, 0x00}},
    {'`', {0x00, 0x3C, 0x7E, 0x7E, 0x7E, 0x7E, 0x3C, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0xF8, 0x00, 0x00, 0x00, 0x00}},
};

TEST(AssetsFont, MazePiecesPelletsAndDashAreExact) {
    for (const ExactGlyph& g : exact_glyphs) {
        EXPECT_EQ(glyph_bits(static_cast<unsigned char>(g.code)), g.rows)
            << "glyph '" << g.code << "'";
    }
}

TEST(AssetsFont, LastGlyphEndsAtTheLastColumn) {
    // Glyph 111 (the door) is columns 632..639; its bar in row 3 reaches column 639.
    EXPECT_EQ(font_sheet[3 * font_sheet_width + 632], 0xFF);
    // (111 - 32) * 8 = 632, and 632 + 7 = 639 is the last column. A sheet one column too narrow
    // would make this read the start of the next row.
    EXPECT_EQ(font_sheet[3 * font_sheet_width + 639], 0xFF);
    EXPECT_EQ(font_sheet[2 * font_sheet_width + 639], 0x00);
}

TEST(AssetsFont, ExclamationMarkLeansRight) {
    // The stroke's top row lies right of its bottom row.
    auto mean_column = [](uint8_t bits) {
        // Averages the column numbers of the lit pixels: 0x18 lights columns 3 and 4 and gives
        // 3.5. A blank row gives -1 instead of dividing by zero.
        int sum = 0, n = 0;
        for (int c = 0; c < glyph_size; ++c) {
            if ((bits & (0x80 >> c)) != 0) sum += c, ++n;
        }
        return n == 0 ? -1.0 : static_cast<double>(sum) / n;
    };
    const auto rows = glyph_bits('!');
    size_t top = 0;
    while (rows[top] == 0) ++top;
    // Follows the stroke down to the last lit row before a gap, so a dot set apart below it is
    // left out of the comparison.
    size_t foot = top;
    while (foot + 1 < rows.size() && rows[foot + 1] != 0) ++foot;
    // With a stroke of one row, top and foot would be the same and the lean could not be measured.
    ASSERT_GT(foot, top);
    EXPECT_GT(mean_column(rows[top]), mean_column(rows[foot]));
}

// ---------------------------------------------------------------------------------------------
// Sprites

constexpr int sprite_size = 16;

// What a run of consecutive sprites may contain. Value 0 in the list means opaque black, which
// differs from a transparent pixel only through the mask.
struct SpriteRule {
    int first, last;
    std::vector<int> values; // opaque values, each used by every sprite of the range
    // Rightmost column that may be opaque, counted from 0. It is a limit: a sprite may stop short
    // of it.
    int last_column;
};

// Must stay in order of sprite number without gaps or overlaps, which RulesCoverEverySpriteOnce
// checks; ValuesAndReachFollowTheCatalogue relies on it to visit each sprite.
const SpriteRule sprite_rules[] = {
    {1, 14, {2}, 12},          // the player
    {15, 22, {0, 1, 2}, 13},   // ghosts: pupils, body, eye whites
    {23, 24, {8, 9}, 13},      // frightened ghost
    {25, 26, {0, 2}, 12},      // dying player, edged with black
    {27, 28, {2}, 12},         // dying player: mound, star
    {29, 32, {8, 16}, 14},     // eyes of an eaten ghost
    {33, 34, {0, 10}, 14},     // 200, 400
    {35, 36, {0, 10}, 15},     // 800, 1600
    {37, 37, {8, 12, 44}, 14}, // cherries
    {38, 38, {8, 11, 12}, 14}, // strawberry
    {39, 39, {11, 13}, 14},    // orange
    {40, 40, {8}, 14},         // mystery bonus
    {41, 44, {10}, 14},        // 100, 200, 300, 500
    {45, 45, {0, 1, 2}, 14},   // startled ghost
};

// Byte offset of a pixel, good for both sprite_sheet and mask_sheet, which share one layout.
// Sprites are numbered from 1 and stand in a single strip: sprite 15 begins at column 14 * 16 =
// 224.
int sprite_at(int n, int x, int y) {
    return y * sprite_sheet_width + (n - 1) * sprite_size + x;
}

TEST(AssetsSprites, RulesCoverEverySpriteOnce) {
    int next = 1;
    for (const SpriteRule& r : sprite_rules) {
        // Each range must start right after the previous one, so a gap and an overlap both fail
        // here.
        EXPECT_EQ(r.first, next);
        next = r.last + 1;
    }
    EXPECT_EQ(next, sprite_count + 1);
}

TEST(AssetsSprites, MasksAreOffOrFullyOnAndTransparentPixelsHoldZero) {
    for (int i = 0; i < sprite_sheet_bytes; ++i) {
        ASSERT_TRUE(mask_sheet[i] == 0x00 || mask_sheet[i] == 0xFF) << "byte " << i;
        // This makes a transparent pixel and an opaque black one hold the same value, so code that
        // needs to tell them apart must ask the mask.
        if (mask_sheet[i] == 0) {
            ASSERT_EQ(sprite_sheet[i], 0) << "byte " << i;
        }
    }
}

TEST(AssetsSprites, ValuesAndReachFollowTheCatalogue) {
    for (const SpriteRule& rule : sprite_rules) {
        for (int n = rule.first; n <= rule.last; ++n) {
            SCOPED_TRACE("sprite " + std::to_string(n));
            std::set<int> used;
            // -1 means that no opaque pixel has been seen yet.
            int right = -1, bottom = -1;
            for (int y = 0; y < sprite_size; ++y) {
                for (int x = 0; x < sprite_size; ++x) {
                    // The mask is checked first; otherwise the zeros of transparent pixels would
                    // enter the set and look like opaque black.
                    if (mask_sheet[sprite_at(n, x, y)] == 0) continue;
                    used.insert(sprite_sheet[sprite_at(n, x, y)]);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
            }
            // Equality works both ways: a value outside the rule fails, and so does a listed value
            // that the sprite never uses.
            EXPECT_EQ(used, std::set<int>(rule.values.begin(), rule.values.end()));
            EXPECT_LE(right, rule.last_column);
            EXPECT_LE(bottom, 12) << "rows 13 to 15 stay empty";
        }
    }
}

int opaque_count(int n) {
    int count = 0;
    for (int y = 0; y < sprite_size; ++y) {
        // The comparison yields 0 or 1, so adding it counts the opaque pixels.
        for (int x = 0; x < sprite_size; ++x) count += mask_sheet[sprite_at(n, x, y)] != 0;
    }
    return count;
}

bool opaque(int n, int x, int y) {
    return mask_sheet[sprite_at(n, x, y)] != 0;
}

TEST(AssetsSprites, PlayerMouthsOpenTheWayTheyFace) {
    // Sprites by direction, from wide open to closed; the closed discs are 4 and 11.
    struct Sequence {
        const char* facing;
        std::array<int, 4> sprites; // wide, half, slightly open, closed
        int mouth_x, mouth_y;       // a pixel just inside the disc's rim on that side
        int back_x, back_y;         // the opposite rim
    };
    // Left and right end in the same closed disc 4, up and down in disc 11. The numbers of right
    // and up run backwards because those sprites are stored from closed to open.
    const Sequence sequences[] = {
        {"left", {1, 2, 3, 4}, 1, 6, 11, 6},
        {"right", {7, 6, 5, 4}, 11, 6, 1, 6},
        {"down", {8, 9, 10, 11}, 6, 11, 6, 1},
        {"up", {14, 13, 12, 11}, 6, 1, 6, 11},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.facing);
        for (size_t i = 0; i + 1 < s.sprites.size(); ++i) {
            // Closing the mouth must add pixels at each of the three steps, so two swapped frames
            // are caught.
            EXPECT_LT(opaque_count(s.sprites[i]), opaque_count(s.sprites[i + 1]));
            EXPECT_FALSE(opaque(s.sprites[i], s.mouth_x, s.mouth_y));
            EXPECT_TRUE(opaque(s.sprites[i], s.back_x, s.back_y));
        }
        // The same pixel is opaque once the mouth is shut. That proves it belongs to the disc, so
        // its absence in the open frames is due to the mouth.
        EXPECT_TRUE(opaque(s.sprites[3], s.mouth_x, s.mouth_y));
    }
}

TEST(AssetsSprites, GhostPupilsFollowTheirGaze) {
    // The mean position of the pupils (value 0) moves the way the ghost looks.
    struct Gaze {
        int sprite;
        // Direction of the gaze in sheet coordinates, where y grows downwards: looking down is 0,
        // 1.
        int dx, dy;
    };
    const Gaze gazes[] = {{15, -1, 0}, {16, -1, 0}, {17, 0, 1}, {18, 0, 1},
                          {19, 0, -1}, {20, 0, -1}, {21, 1, 0}, {22, 1, 0}};
    // Mean position of the opaque pixels that hold value. If there are none, the division gives
    // NaN, and the comparison below then fails as it should.
    auto pupils_centre = [](int n, int value, double& cx, double& cy) {
        int count = 0;
        cx = cy = 0;
        for (int y = 0; y < sprite_size; ++y) {
            for (int x = 0; x < sprite_size; ++x) {
                // The mask test is needed for value 0, which transparent pixels hold as well.
                if (opaque(n, x, y) && sprite_sheet[sprite_at(n, x, y)] == value) {
                    cx += x, cy += y, ++count;
                }
            }
        }
        cx /= count, cy /= count;
    };
    for (const Gaze& g : gazes) {
        SCOPED_TRACE("sprite " + std::to_string(g.sprite));
        double px, py, wx, wy;
        pupils_centre(g.sprite, 0, px, py);
        // The whites (value 2) serve as the reference point. The product below keeps the part of
        // the offset that lies along the gaze: for sprite 15, pupils one pixel left of the whites'
        // centre give -1 * -1 = 1, above the limit of 0.5.
        pupils_centre(g.sprite, 2, wx, wy);
        // The gaze is one of the four directions: the pupils sit off centre along it.
        EXPECT_GT((px - wx) * g.dx + (py - wy) * g.dy, 0.5);
    }
}

TEST(AssetsSprites, AnimationFramesDiffer) {
    const std::array<int, 2> pairs[] = {{15, 16}, {17, 18}, {19, 20}, {21, 22}, {23, 24}};
    for (const auto& p : pairs) {
        bool differ = false;
        for (int y = 0; y < sprite_size; ++y) {
            for (int x = 0; x < sprite_size; ++x) {
                // Only the masks are compared, so two frames that differ in colour alone would not
                // pass; their outlines must differ.
                differ = differ ||
                         mask_sheet[sprite_at(p[0], x, y)] != mask_sheet[sprite_at(p[1], x, y)];
            }
        }
        EXPECT_TRUE(differ) << "sprites " << p[0] << " and " << p[1];
    }
}

// ---------------------------------------------------------------------------------------------
// Big player

constexpr int big_size = 32;

// Frames are numbered from 1 and stand side by side: frame 2, x = 3 reads column 35. There is no
// mask to consult here, since black is an ordinary value.
uint8_t big_at(int f, int x, int y) {
    return big_sprite_sheet[y * big_sprite_sheet_width + (f - 1) * big_size + x];
}

TEST(AssetsBigPlayer, BlackAndYellowOnlyWithALastColumnOfBlack) {
    for (int f = 1; f <= 3; ++f) {
        for (int y = 0; y < big_size; ++y) {
            for (int x = 0; x < big_size; ++x) {
                const uint8_t v = big_at(f, x, y);
                ASSERT_TRUE(v == 0 || v == 2) << "frame " << f << " at " << x << "," << y;
                if (x == big_size - 1) {
                    ASSERT_EQ(v, 0) << "frame " << f << " row " << y;
                }
            }
        }
    }
}

TEST(AssetsBigPlayer, MouthOpensToTheLeftAndClosesFrameByFrame) {
    // Four slots let the frame number 1..3 serve as the index; slot 0 is not counted into.
    int yellow[4] = {};
    for (int f = 1; f <= 3; ++f) {
        for (int y = 0; y < big_size; ++y) {
            for (int x = 0; x < big_size; ++x) yellow[f] += big_at(f, x, y) == 2;
        }
        // Just inside the disc at mid-height: the mouth on the left, the back on the right.
        EXPECT_EQ(big_at(f, 28, 15), 2) << "frame " << f;
        // Only frame 3 is closed, so the pixel on the mouth side is yellow there and black in
        // frames 1 and 2.
        EXPECT_EQ(big_at(f, 3, 15), f == 3 ? 2 : 0) << "frame " << f;
    }
    EXPECT_LT(yellow[1], yellow[2]);
    EXPECT_LT(yellow[2], yellow[3]);
}

// ---------------------------------------------------------------------------------------------
// Title

// Fill index of row r: 63 - ((r + 4) mod 29). It falls by one from each row to the next and
// wraps from 35 back to 63, between rows 24 and 25.
int band_of_row(int r) {
    return 63 - (r + 4) % 29;
}

uint8_t title_at(int x, int y) {
    // Rows are title_stride bytes apart, which leaves room for the marker: x = title_width is a
    // valid argument and reads that byte.
    return title_image[y * title_stride + x];
}

TEST(AssetsTitle, EveryRowEndsWithTheUndrawnMarker) {
    for (int y = 0; y < title_height; ++y) EXPECT_EQ(title_at(title_width, y), 0xFF) << y;
}

TEST(AssetsTitle, PixelsAreBackgroundOutlineOrTheirRowsBand) {
    for (int y = 0; y < title_height; ++y) {
        for (int x = 0; x < title_width; ++x) {
            const int v = title_at(x, y);
            // Background (0) and outline (33) may occur in any row; whatever is left must be the
            // fill index of exactly this row.
            if (v == 0 || v == 33) continue;
            ASSERT_EQ(v, band_of_row(y)) << "at " << x << "," << y;
        }
    }
}

TEST(AssetsTitle, BandRuleWrapsFrom35To63) {
    EXPECT_EQ(band_of_row(0), 59);
    // (24 + 4) mod 29 = 28 gives 35, the lowest index; for row 25 the remainder is 0 and the index
    // returns to 63.
    EXPECT_EQ(band_of_row(24), 35);
    EXPECT_EQ(band_of_row(25), 63);
    EXPECT_EQ(band_of_row(50), 38);
}

TEST(AssetsTitle, FillIsEnclosedByOutline) {
    int fill = 0;
    for (int y = 0; y < title_height; ++y) {
        for (int x = 0; x < title_width; ++x) {
            // Fill indices are 35 to 63, so this passes over both background and outline.
            if (title_at(x, y) < 35) continue;
            ++fill;
            // Must come before the neighbours are read: a fill pixel on the border would send the
            // loops below outside the picture.
            ASSERT_TRUE(x > 0 && y > 0 && x < title_width - 1 && y < title_height - 1);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // All eight neighbours count, diagonals included, so the outline may not have
                    // even a corner gap where fill touches background.
                    ASSERT_NE(title_at(x + dx, y + dy), 0) << "at " << x << "," << y;
                }
            }
        }
    }
    // Without this a picture with no fill at all would pass, because the checks above would never
    // run.
    EXPECT_GT(fill, title_width * title_height / 4);
}

TEST(AssetsTitle, LogoFillsTheBox) {
    // The starting values are the wrong way round on purpose: in a blank picture they stay as they
    // are and the limits below fail.
    int left = title_width, right = -1, top = title_height, bottom = -1;
    for (int y = 0; y < title_height; ++y) {
        for (int x = 0; x < title_width; ++x) {
            if (title_at(x, y) == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    // Up to two blank columns or rows are allowed on each side, so the right edge must reach
    // title_width - 3 or further.
    EXPECT_LE(left, 2);
    EXPECT_GE(right, title_width - 3);
    EXPECT_LE(top, 2);
    EXPECT_GE(bottom, title_height - 3);
}

// ---------------------------------------------------------------------------------------------
// Colours

struct Rgb {
    uint8_t r, g, b;
    // EXPECT_EQ needs this comparison, and the defaulted form compares all three components.
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    // A uint8_t would be printed as a character, so each component is widened to int to show its
    // number in a failure message.
    return out << '(' << int{c.r} << ',' << int{c.g} << ',' << int{c.b} << ')';
}

// Tables hold three bytes per entry in the order red, green, blue: entry 33 is bytes 99 to 101.
Rgb entry(const uint8_t* table, int i) {
    return {table[3 * i], table[3 * i + 1], table[3 * i + 2]};
}

TEST(AssetsColours, TitleEntriesOfThePalette) {
    const Rgb expected[] = {
        {37, 29, 24}, {63, 61, 0}, {61, 57, 0}, {60, 54, 0}, {58, 50, 0}, {56, 47, 0}, {55, 44, 0},
        {53, 41, 0},  {52, 38, 0}, {50, 35, 0}, {48, 32, 0}, {47, 29, 0}, {45, 27, 0}, {44, 24, 0},
        {42, 22, 0},  {41, 20, 0}, {39, 17, 0}, {37, 15, 0}, {36, 14, 0}, {34, 12, 0}, {33, 10, 0},
        {31, 8, 0},   {29, 7, 0},  {28, 5, 0},  {26, 4, 0},  {25, 3, 0},  {23, 2, 0},  {21, 1, 0},
        {20, 1, 0},   {18, 0, 0},  {17, 0, 0}};
    // Entries 33 to 63 cover the values a title pixel can take apart from background: 33 for the
    // outline and 35 to 63 for the fill, which darkens as the index rises.
    for (int i = 0; i < 31; ++i) EXPECT_EQ(entry(base_palette, 33 + i), expected[i]) << 33 + i;
}

TEST(AssetsColours, GameColours) {
    const Rgb expected[game_colour_entries] = {
        {0, 0, 0},    {7, 7, 45},   {53, 53, 9},  {62, 40, 0},  {56, 0, 57},  {29, 0, 0},
        {17, 48, 56}, {40, 9, 9},   {34, 34, 34}, {1, 1, 48},   {50, 50, 50}, {0, 50, 0},
        {40, 0, 0},   {56, 35, 22}, {0, 0, 0},    {62, 40, 0},  {0, 0, 40},   {46, 0, 0},
        {51, 51, 51}, {0, 0, 40},   {26, 58, 49}, {51, 51, 51}, {0, 0, 40},   {61, 35, 57},
        {51, 51, 51}, {0, 0, 40},   {57, 20, 0},  {51, 51, 51}};
    for (int i = 0; i < game_colour_entries; ++i) {
        EXPECT_EQ(entry(game_colours, i), expected[i]) << "entry " << i;
    }
}

TEST(AssetsColours, EveryComponentFitsTheDac) {
    // The VGA DAC takes 6 bits per component, hence the limit of 63. Both tables are walked byte
    // by byte, three bytes to an entry.
    for (int i = 0; i < palette_entries * 3; ++i) EXPECT_LE(base_palette[i], 63) << i;
    for (int i = 0; i < game_colour_entries * 3; ++i) EXPECT_LE(game_colours[i], 63) << i;
}

} // namespace
