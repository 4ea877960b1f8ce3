#include "host/picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "flow/program.h"
#include "pc/vga.h"
#include "session/run/run.h"

namespace {

TEST(Picture, LetterboxedRectangles) {
    struct Case {
        int width, height;
        host::Scaling scaling;
        host::Rect rect;
    } cases[] = {
        {960, 720, {}, {0, 0, 960, 720}},            // 4:3 fills a 4:3 window
        {1280, 720, {}, {160, 0, 960, 720}},         // bars left and right
        {960, 900, {}, {0, 90, 960, 720}},           // bars above and below
        {960, 600, {true, false}, {0, 0, 960, 600}}, // square pixels
    };
    for (const Case& c : cases) {
        const host::Rect r = host::picture_rect(c.width, c.height, c.scaling);
        EXPECT_EQ(r.x, c.rect.x) << c.width << "x" << c.height;
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.w, c.rect.w);
        EXPECT_EQ(r.h, c.rect.h);
    }
}

// Whole factors: every pixel a block of the same whole width and height, the rows as high as fit
// and the block's shape nearest 4:3; the picture always inside the window.
TEST(Picture, WholeFactorsKeepThePictureInsideTheWindow) {
    constexpr host::Scaling whole{false, true}, whole_square{true, true};
    struct Case {
        int width, height;
        host::Scaling scaling;
        host::Rect rect;
    } cases[] = {
        {1600, 1200, whole, {0, 0, 1600, 1200}},        // 5 x 6: exactly 4:3
        {3200, 2400, whole, {0, 0, 3200, 2400}},        // 10 x 12
        {960, 720, whole, {0, 60, 960, 600}},           // 3 x 3 is nearer 4:3 than 2 x 3
        {1920, 1080, whole, {320, 40, 1280, 1000}},     // 4 x 5
        {1000, 800, whole, {20, 0, 960, 800}},          // 3 x 4
        {640, 479, whole, {0, 39, 640, 400}},           // 2 x 2, not 1 x 2
        {400, 1000, whole, {40, 400, 320, 200}},        // too narrow for taller rows
        {320, 200, whole, {0, 0, 320, 200}},            // the smallest window: 1 x 1
        {1300, 720, whole_square, {170, 60, 960, 600}}, // square blocks stay square
        {640, 400, whole_square, {0, 0, 640, 400}},
        // Smaller than 1 x 1 (fullscreen on a small screen): fractional, as without.
        {200, 150, whole, {0, 0, 200, 150}},
        {300, 100, whole, {83, 0, 133, 100}},
        {319, 400, whole_square, {0, 100, 319, 199}},
    };
    for (const Case& c : cases) {
        const host::Rect r = host::picture_rect(c.width, c.height, c.scaling);
        EXPECT_EQ(r.x, c.rect.x) << c.width << "x" << c.height;
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.w, c.rect.w);
        EXPECT_EQ(r.h, c.rect.h);
    }
}

// The window's size and place: the scale asked for when it fits the usable area with the frame,
// else the largest that does; centred there, frame included.
TEST(Picture, WindowPlacement) {
    const host::Rect hd{0, 0, 1920, 1080};
    const host::Frame title_bar{1, 20, 1, 5};
    struct Case {
        const char* what;
        int scale;
        bool no_aspect;
        host::Rect usable;
        host::Frame frame;
        int fits;
        host::Rect window;
    } cases[] = {
        {"fits", 3, false, hd, {}, 3, {480, 180, 960, 720}},
        {"too tall", 5, false, hd, {}, 4, {320, 60, 1280, 960}},
        {"far too big", 16, false, hd, {}, 4, {320, 60, 1280, 960}},
        {"the frame counts", 4, false, {0, 0, 1920, 980}, title_bar, 3, {480, 137, 960, 720}},
        {"exactly with the frame", 4, false, {0, 0, 1282, 985}, title_bar, 4, {1, 20, 1280, 960}},
        {"square pixels are shorter", 5, true, hd, {}, 5, {160, 40, 1600, 1000}},
        {"a panel above", 3, false, {0, 40, 1920, 1040}, {}, 3, {480, 200, 960, 720}},
        {"a second display", 2, false, {1920, 0, 1280, 1024}, {}, 2, {2240, 272, 640, 480}},
        {"no scale", 0, false, hd, {}, 1, {800, 420, 320, 240}},
        {"smaller than scale 1", 2, false, {0, 0, 300, 200}, title_bar, 1, {1, 20, 320, 240}},
    };
    for (const Case& c : cases) {
        const host::Placement p = host::window_placement(c.scale, c.no_aspect, c.usable, c.frame);
        EXPECT_EQ(p.scale, c.fits) << c.what;
        EXPECT_EQ(p.window.x, c.window.x) << c.what;
        EXPECT_EQ(p.window.y, c.window.y) << c.what;
        EXPECT_EQ(p.window.w, c.window.w) << c.what;
        EXPECT_EQ(p.window.h, c.window.h) << c.what;
    }
}

TEST(Picture, ConversionGoesThroughTheLookupWithSharpPixels) {
    session::reset_session();
    uint8_t* video = pc::video_memory();
    for (int i = 0; i < pc::video_bytes; ++i) video[i] = static_cast<uint8_t>(i % 7);
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = 0xFF000000u | static_cast<uint32_t>(i * 3);
    const host::Rect r{0, 0, 960, 720};
    std::vector<uint32_t> image(960 * 720);
    host::convert_picture(reinterpret_cast<uint8_t*>(image.data()), 960 * 4, r, lut);
    for (int y : {0, 3, 359, 719}) {
        for (int x : {0, 2, 3, 500, 959}) {
            const int sx = x / 3, sy = y * 200 / 720;
            EXPECT_EQ(image[y * 960 + x], lut[video[sy * 320 + sx]]) << x << "," << y;
        }
    }
}

} // namespace
