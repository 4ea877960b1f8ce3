// What the points screen shows. It presents once before its first pass, so pass k waits for
// retrace k + 1 and the picture captured there is the one presented in pass k.
#include <gtest/gtest.h>

#include "gfx/frame_buffer.h"
#include "input/keys.h"
#include "screens/harness.h"
#include "screens/screens.h"

namespace {

using harness::black;
using harness::glyph_at;
using harness::sprite_at;
using harness::sprite_part_at;
using harness::text_at;

constexpr int row_y = 90;
constexpr uint8_t ghost_offsets[4] = {16, 19, 22, 25};

class PointsScreen : public ScreenTest {
  protected:
    void capture_pass(uint32_t pass) { harness::capture_back_buffer(pass + 1); }
    const uint8_t* frame(uint32_t pass) { return harness::captured(pass + 1).data(); }
};

TEST_F(PointsScreen, ShowsTheValuesOfAPelletAndAnEnergizer) {
    capture_pass(1);
    points_screen();
    const uint8_t* p = frame(1);
    EXPECT_TRUE(glyph_at(p, 256, 93, 96, 3));
    EXPECT_TRUE(text_at(p, 110, 116, "10 POINTS", 8));
    EXPECT_TRUE(text_at(p, 110, 124, "40 POINTS", 8));
    EXPECT_TRUE(glyph_at(p, 190, 116, 95, 15));
    EXPECT_TRUE(glyph_at(p, 190, 124, 96, 3));
}

// 4, 4, 5, 5, 6, 6, 7, 6, 6, 5, 5, 4 facing right; then 1, 1, 2, 2, 3, 3, 4, 3, 3, 2, 2, 1 facing
// left, continuing from where the counter stood (240 is a whole number of periods).
TEST_F(PointsScreen, ThePlayerOpensAndClosesItsMouth) {
    const uint8_t right[12] = {4, 4, 5, 5, 6, 6, 7, 6, 6, 5, 5, 4};
    const uint8_t left[12] = {1, 1, 2, 2, 3, 3, 4, 3, 3, 2, 2, 1};
    for (uint32_t pass = 17; pass < 41; ++pass) capture_pass(pass);
    for (uint32_t pass = 241; pass < 265; ++pass) capture_pass(pass);
    points_screen();
    for (uint32_t pass = 17; pass < 41; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_TRUE(sprite_at(frame(pass), static_cast<int>(16 + pass - 1), row_y,
                              right[(pass - 1) % 12], 0));
    }
    for (uint32_t pass = 241; pass < 265; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_TRUE(sprite_at(frame(pass), static_cast<int>(256 - (pass - 241)), row_y,
                              left[(pass - 241) % 12], 0));
    }
}

// The ghosts come out 17 pixels apart, gaining a pixel on the player every 8 frames; the left
// strip x 0..31 hides whatever stands there.
TEST_F(PointsScreen, TheGhostsChaseThePlayerInTheirColours) {
    capture_pass(100);
    points_screen();
    // Pass 100: lead x = -35 + 99 + 12 = 76; the ghost animation counter is 99 (bit 2 clear).
    const uint8_t* p = frame(100);
    EXPECT_TRUE(sprite_at(p, 115, row_y, 4 + 1, 0)); // the player, x 16 + 99
    EXPECT_TRUE(sprite_at(p, 76, row_y, 21, ghost_offsets[0]));
    EXPECT_TRUE(sprite_at(p, 59, row_y, 21, ghost_offsets[1]));
    EXPECT_TRUE(sprite_at(p, 42, row_y, 21, ghost_offsets[2]));
    EXPECT_TRUE(black(p, 0, row_y, 32, 16));
}

// The player reaches the energizer in pass 240, 21 pixels ahead of the lead ghost; from then on
// everybody runs left at the same speed, the ghosts blue.
TEST_F(PointsScreen, TheEnergizerIsEatenAndTheGhostsFlee) {
    for (uint32_t pass : {200u, 241u, 280u}) capture_pass(pass);
    points_screen();
    EXPECT_TRUE(glyph_at(frame(200), 256, 93, 96, 3));
    // Pass 241: player at 256 facing left, lead ghost at 235, frightened (counter 240).
    EXPECT_TRUE(sprite_at(frame(241), 256, row_y, 1, 0));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(sprite_at(frame(241), 235 - 17 * k, row_y, 23, 0));
    // Pass 280: the gap is still 21 pixels, and the energizer's cell is black.
    EXPECT_TRUE(sprite_at(frame(280), 217, row_y, 2, 0)); // left[39 % 12]
    EXPECT_TRUE(sprite_at(frame(280), 196, row_y, 23 + ((279 >> 2) & 1), 0));
    EXPECT_TRUE(black(frame(280), 256, 93, 8, 8));
}

// A menu key ends the screen at once: the moving sprites are erased, the static items stay.
TEST_F(PointsScreen, AKeyLeavesTheTextsAndErasesTheSprites) {
    harness::press(101, scan_i); // read by pass 100
    points_screen();
    EXPECT_EQ(harness::retraces(), 101u);
    EXPECT_TRUE(black(frame_buffer_state.back_buffer, 0, row_y, 250,
                      3)); // the rows above the energizer's cell
    EXPECT_TRUE(black(frame_buffer_state.back_buffer, 0, 101, 320, 5)); // and below it
    EXPECT_TRUE(black(frame_buffer_state.back_buffer, 0, 93, 256, 8));
    EXPECT_TRUE(text_at(frame_buffer_state.back_buffer, 110, 116, "10 POINTS", 8));
    EXPECT_TRUE(text_at(frame_buffer_state.back_buffer, 110, 124, "40 POINTS", 8));
    EXPECT_TRUE(glyph_at(frame_buffer_state.back_buffer, 256, 93, 96, 3));
}

// Nothing outside the row and the static items changes.
TEST_F(PointsScreen, KeepsThePictureOutsideTheRow) {
    for (int i = 0; i < back_buffer_bytes; ++i)
        frame_buffer_state.back_buffer[i] = static_cast<uint8_t>(40 + i % 7);
    for (int x = 0; x < 16; ++x) {
        for (int y = 0; y < 16; ++y) frame_buffer_state.back_buffer[y * 320 + x] = 0;
    }
    std::vector<uint8_t> before(frame_buffer_state.back_buffer,
                                frame_buffer_state.back_buffer + back_buffer_bytes);
    points_screen();
    for (int y = 0; y < 200; ++y) {
        if (y >= row_y && y < row_y + 16) continue;
        if (y >= 116 && y < 132) continue; // the texts and the glyph samples
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(frame_buffer_state.back_buffer[y * 320 + x], before[y * 320 + x])
                << x << "," << y;
        }
    }
}

} // namespace
