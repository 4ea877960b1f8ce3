/*
 * Checks how the 320x200 picture is placed in a window and how its bytes become 32-bit pixels. The
 * first test covers the rectangle alone; the second fills video memory, converts it into a 960x720
 * image and compares sample pixels with the lookup table.
 */
#include "machine/picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "flow/program.h"
#include "machine/display.h"

namespace {

// In 1280x720 the 4:3 picture is 960 wide, leaving (1280 - 960) / 2 = 160 on each side. At 1x,
// 320x240 overflows a 300x100 window, so the centred origin turns negative: -10, -70.
TEST(Picture, LetterboxedRectangles) {
    struct Case {
        int width, height;
        machine::Scaling scaling;
        machine::Rect rect;
    } cases[] = {
        {960, 720, {}, {0, 0, 960, 720}},                // 4:3 fills a 4:3 window
        {1280, 720, {}, {160, 0, 960, 720}},             // bars left and right
        {960, 900, {}, {0, 90, 960, 720}},               // bars above and below
        {960, 600, {true, false}, {0, 0, 960, 600}},     // square pixels
        {1000, 800, {false, true}, {20, 40, 960, 720}},  // whole factors only
        {300, 100, {false, true}, {-10, -70, 320, 240}}, // never below 1x
    };
    for (const Case& c : cases) {
        const machine::Rect r = machine::picture_rect(c.width, c.height, c.scaling);
        EXPECT_EQ(r.x, c.rect.x) << c.width << "x" << c.height;
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.w, c.rect.w);
        EXPECT_EQ(r.h, c.rect.h);
    }
}

TEST(Picture, ConversionGoesThroughTheLookupWithSharpPixels) {
    reset_program_state();
    uint8_t* video = machine::video_memory();
    for (int i = 0; i < machine::video_bytes; ++i) video[i] = static_cast<uint8_t>(i % 7);
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = 0xFF000000u | static_cast<uint32_t>(i * 3);
    const machine::Rect r{0, 0, 960, 720};
    std::vector<uint32_t> image(960 * 720);
    machine::convert_picture(reinterpret_cast<uint8_t*>(image.data()), 960 * 4, r, lut);
    for (int y : {0, 3, 359, 719}) {
        for (int x : {0, 2, 3, 500, 959}) {
            // Three columns share a source pixel, so x 2 reads column 0 and x 3 column 1. Rows
            // stretch by 3.6: y 359 reads row 99.
            const int sx = x / 3, sy = y * 200 / 720;
            EXPECT_EQ(image[y * 960 + x], lut[video[sy * 320 + sx]]) << x << "," << y;
        }
    }
}

} // namespace
