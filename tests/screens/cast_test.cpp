// What the cast screen shows, frame by frame. Pass k of the screen waits for retrace k, so the
// picture captured at retrace k is the one presented in pass k.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/frame_buffer.h"
#include "input/keys.h"
#include "pc/vga.h"
#include "screens/harness.h"
#include "screens/screens.h"

namespace {

using harness::black;
using harness::captured;
using harness::sprite_at;
using harness::sprite_part_at;
using harness::text_at;

struct Row {
    int ghost_y;
    uint8_t offset;
    const char* name;
    int name_x, name_y;
    uint8_t name_colour;
};

const Row rows[4] = {
    {65, 16, "$TROMBILLE#", 94, 71, 17},
    {80, 22, "$GRISOTTE# ", 94, 86, 23},
    {95, 19, "$NANOU B#  ", 94, 101, 20},
    {110, 25, "$ZEB#      ", 94, 116, 26},
};

// The last cell of a name (x 174..181) lies under the standing ghost (x 180..195), which is
// drawn over it every frame: only the first ten cells are looked at.
bool name_shown(const uint8_t* p, const Row& r) {
    return text_at(p, r.name_x, r.name_y, std::string(r.name, 10).c_str(), r.name_colour);
}

bool name_hidden(const uint8_t* p, const Row& r) {
    return black(p, r.name_x, r.name_y, 80, 8);
}

// The band the ghosts cross: x 0..318, y 65..125.
constexpr int band_y = 65;
constexpr int band_width = 319;
constexpr int band_height = 61;

uint8_t sprite_of_pass(uint32_t pass) {
    return ((pass - 1) & 8) != 0 ? 16 : 15;
}

class CastScreen : public ScreenTest {
  protected:
    const uint8_t* frame(uint32_t pass) { return captured(pass).data(); }
};

TEST_F(CastScreen, GhostsComeOutFromBehindTheRightEdge) {
    for (uint32_t pass : {1u, 2u, 60u}) harness::capture_back_buffer(pass);
    cast_screen();
    // Waiting ghosts stand at x 303, under the blackened column: nothing shows.
    EXPECT_TRUE(black(frame(1), 0, band_y, band_width, band_height));
    // Ghost 1 has taken one step: only its column 302 shows.
    EXPECT_TRUE(sprite_part_at(frame(2), 302, 65, 15, 16, 302));
    EXPECT_TRUE(black(frame(2), 303, band_y, 16, band_height));
    EXPECT_TRUE(black(frame(2), 0, band_y, 302, band_height));
    EXPECT_TRUE(sprite_at(frame(60), 244, 65, sprite_of_pass(60), 16));
}

TEST_F(CastScreen, ANameAppearsWithTheFirstFrameAfterItsGhostStops) {
    // Ghost n stops in pass 123, 245, 367 or 489.
    const uint32_t stops[4] = {123, 245, 367, 489};
    for (uint32_t s : stops) {
        harness::capture_back_buffer(s);
        harness::capture_back_buffer(s + 1);
    }
    cast_screen();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        const Row& r = rows[i];
        EXPECT_TRUE(sprite_at(frame(stops[i]), 181, r.ghost_y, sprite_of_pass(stops[i]), r.offset));
        EXPECT_TRUE(name_hidden(frame(stops[i]), r));
        EXPECT_TRUE(
            sprite_at(frame(stops[i] + 1), 180, r.ghost_y, sprite_of_pass(stops[i] + 1), r.offset));
        EXPECT_TRUE(name_shown(frame(stops[i] + 1), r));
        // The next ghost took its first step in the frame this one stopped.
        if (i < 3) {
            EXPECT_TRUE(sprite_part_at(frame(stops[i] + 1), 302, rows[i + 1].ghost_y,
                                       sprite_of_pass(stops[i] + 1), rows[i + 1].offset, 302));
        }
    }
}

TEST_F(CastScreen, AllFourStandWithTheirNamesUntilTheEnd) {
    for (uint32_t pass : {490u, 1000u, 1188u}) harness::capture_back_buffer(pass);
    cast_screen();
    for (uint32_t pass : {490u, 1000u, 1188u}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " row " << r.ghost_y);
            EXPECT_TRUE(sprite_at(frame(pass), 180, r.ghost_y, sprite_of_pass(pass), r.offset));
            EXPECT_TRUE(name_shown(frame(pass), r));
        }
    }
}

// The two frames alternate every 8 passes, the same for every row.
TEST_F(CastScreen, TheGhostFramesSwitchEveryEightFrames) {
    for (uint32_t pass = 600; pass < 620; ++pass) harness::capture_back_buffer(pass);
    cast_screen();
    for (uint32_t pass = 600; pass < 620; ++pass) {
        const uint8_t expected = ((pass - 1) / 8) % 2 == 0 ? 15 : 16;
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " row " << r.ghost_y);
            EXPECT_TRUE(sprite_at(frame(pass), 180, r.ghost_y, expected, r.offset));
            EXPECT_FALSE(
                sprite_at(frame(pass), 180, r.ghost_y, expected == 15 ? 16 : 15, r.offset));
        }
    }
}

// Space with ghost 1 halfway: no name yet; the band is wiped in back_buffer while the screen
// still shows the last frame.
TEST_F(CastScreen, AKeyLeavesTheLastFrameOnScreenAndTheBandWiped) {
    harness::press(60, scan_space);
    cast_screen();
    EXPECT_TRUE(black(frame_buffer_state.back_buffer, 0, band_y, band_width, band_height));
    const uint8_t* shown = pc::video_memory();
    EXPECT_TRUE(sprite_at(shown, 244, 65, sprite_of_pass(60), 16));
    EXPECT_TRUE(name_hidden(shown, rows[0]));
}

// The screen draws over the title picture and leaves everything outside its band alone.
TEST_F(CastScreen, KeepsThePictureOutsideTheBand) {
    for (int i = 0; i < back_buffer_bytes; ++i)
        frame_buffer_state.back_buffer[i] = static_cast<uint8_t>(40 + i % 7);
    for (int x = 0; x < 16; ++x) {
        for (int y = 0; y < 16; ++y)
            frame_buffer_state.back_buffer[y * 320 + x] = 0; // the black corner it saves
    }
    std::vector<uint8_t> before(frame_buffer_state.back_buffer,
                                frame_buffer_state.back_buffer + back_buffer_bytes);
    harness::press(30, scan_escape);
    cast_screen();
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool in_band = y >= band_y && y < band_y + band_height && x < band_width;
            const int at = y * 320 + x;
            if (in_band) {
                ASSERT_EQ(frame_buffer_state.back_buffer[at], 0) << x << "," << y;
            } else {
                ASSERT_EQ(frame_buffer_state.back_buffer[at], before[at]) << x << "," << y;
            }
        }
    }
}

} // namespace
