// The picture of a video frame: every pixel of video memory a sharp block of 3 x 3 or 3 x 4 frame
// pixels, in the colours of the DAC as BT.709 Y, Cb and Cr in limited range, chroma the mean of
// the four frame pixels under each sample; and only the rows that changed converted again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/vga.h"
#include "session/outputs/video_picture.h"

namespace {

using pc::screen_height;
using pc::screen_width;
using session::video_frame_height;
using session::video_frame_width;

struct Frame {
    std::vector<uint8_t> y = std::vector<uint8_t>(video_frame_width * video_frame_height);
    std::vector<uint8_t> cb = std::vector<uint8_t>(video_frame_width * video_frame_height / 4);
    std::vector<uint8_t> cr = std::vector<uint8_t>(video_frame_width * video_frame_height / 4);

    session::VideoPlanes planes() {
        return {y.data(), video_frame_width, cb.data(), cr.data(), video_frame_width / 2};
    }
    uint8_t luma(int x, int y_) const { return y[y_ * video_frame_width + x]; }
    uint8_t blue(int x, int y_) const { return cb[y_ * video_frame_width / 2 + x]; }
    uint8_t red(int x, int y_) const { return cr[y_ * video_frame_width / 2 + x]; }
};

struct Picture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(pc::video_bytes, 0);
    std::vector<uint8_t> dac = std::vector<uint8_t>(256 * 3, 0);

    void colour(int entry, uint8_t r, uint8_t g, uint8_t b) {
        dac[3 * entry] = r;
        dac[3 * entry + 1] = g;
        dac[3 * entry + 2] = b;
    }
    Frame convert(const uint8_t* shown = nullptr, Frame frame = {}) const {
        session::convert_video_picture(pixels.data(), dac.data(), frame.planes(), shown);
        return frame;
    }
};

// 200 rows into 720 is 3.6 frame rows a row: 4, 3, 4, 3, 4 in every five, in order and without
// a gap; each column three frame columns.
TEST(VideoPicture, EachPixelIsASharpBlockOfThreeColumnsAndThreeOrFourRows) {
    std::vector<int> rows(screen_height, 0), columns(screen_width, 0);
    int last = 0;
    for (int y = 0; y < video_frame_height; ++y) {
        const int source = session::video_source_row(y);
        ASSERT_TRUE(source == last || source == last + 1) << "frame row " << y;
        last = source;
        ++rows[source];
    }
    const int pattern[] = {4, 3, 4, 3, 4};
    for (int r = 0; r < screen_height; ++r) EXPECT_EQ(rows[r], pattern[r % 5]) << "row " << r;
    for (int x = 0; x < video_frame_width; ++x) ++columns[session::video_source_column(x)];
    for (int c = 0; c < screen_width; ++c) EXPECT_EQ(columns[c], 3) << "column " << c;
}

// The DAC's 6-bit values are widened as the window shows them, then turned into BT.709 limited
// range: black and white at 16 and 235, the primaries where the standard puts them.
TEST(VideoPicture, ColoursAreTheDacsInBt709LimitedRange) {
    struct Case {
        const char* what;
        uint8_t r, g, b;
        int y, cb, cr;
    } cases[] = {
        {"black", 0, 0, 0, 16, 128, 128},    {"white", 63, 63, 63, 235, 128, 128},
        {"red", 63, 0, 0, 63, 102, 240},     {"green", 0, 63, 0, 173, 42, 26},
        {"blue", 0, 0, 63, 32, 240, 118},    {"grey 32", 32, 32, 32, 128, 128, 128},
        {"yellow", 63, 63, 0, 219, 16, 138},
    };
    for (const Case& c : cases) {
        Picture p;
        p.colour(7, c.r, c.g, c.b);
        std::fill(p.pixels.begin(), p.pixels.end(), 7);
        const Frame f = p.convert();
        EXPECT_EQ(f.luma(500, 300), c.y) << c.what;
        EXPECT_EQ(f.blue(200, 100), c.cb) << c.what;
        EXPECT_EQ(f.red(200, 100), c.cr) << c.what;
    }
}

// A white pixel at (1, 1) on black covers frame columns 3..5 and rows 4..6; chroma samples over
// white and black take the mean of the four frame pixels they cover.
TEST(VideoPicture, OnePixelCoversItsBlockAndChromaIsTheMeanOfFourFramePixels) {
    Picture p;
    p.colour(1, 63, 0, 0); // red: its Cr is far from black's
    p.pixels[1 * screen_width + 1] = 1;
    const Frame f = p.convert();
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool inside = x >= 3 && x <= 5 && y >= 4 && y <= 6;
            EXPECT_EQ(f.luma(x, y), inside ? 63 : 16) << x << "," << y;
        }
    }
    // Chroma column 1 covers frame columns 2 (black) and 3 (red); column 2 covers 4 and 5.
    // Chroma row 2 covers frame rows 4 and 5 (both red there); row 3 covers 6 (red) and 7.
    EXPECT_EQ(f.red(2, 2), 240) << "four red frame pixels";
    EXPECT_EQ(f.red(1, 2), 184) << "two red, two black: (2 * 240 + 2 * 128) / 4";
    EXPECT_EQ(f.red(2, 3), 184);
    EXPECT_EQ(f.red(1, 3), 156) << "one red of four: (240 + 3 * 128) / 4";
    EXPECT_EQ(f.red(0, 2), 128);
    EXPECT_EQ(f.blue(1, 3), (102 + 3 * 128 + 2) / 4);
}

// Given the video memory the planes show now, rows equal to it are left as they are and the
// others are converted: the frame is the same as from a whole conversion.
TEST(VideoPicture, OnlyTheRowsThatChangedAreConvertedAgain) {
    Picture before;
    before.colour(1, 63, 63, 63);
    before.colour(2, 0, 0, 63);
    for (int i = 0; i < pc::video_bytes; ++i) before.pixels[i] = static_cast<uint8_t>(i % 3);
    const Frame shown = before.convert();

    Picture after = before;
    for (const int row : {0, 57, 58, 199})
        for (int x = 0; x < screen_width; ++x) after.pixels[row * screen_width + x] = 2;
    const Frame whole = after.convert();
    const Frame partial = after.convert(before.pixels.data(), shown);
    EXPECT_EQ(partial.y, whole.y);
    EXPECT_EQ(partial.cb, whole.cb);
    EXPECT_EQ(partial.cr, whole.cr);

    // Rows that did not change are not touched: a mark left in one of them stays.
    Frame marked = shown;
    marked.y[100 * video_frame_width] = 99;
    const Frame kept = after.convert(before.pixels.data(), marked);
    EXPECT_EQ(kept.y[100 * video_frame_width], 99);
    EXPECT_EQ(kept.y[0], whole.y[0]);
}

} // namespace
