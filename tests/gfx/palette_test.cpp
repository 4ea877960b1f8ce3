/*
 * Drives the palette code one step at a time and reads the resulting colours back from the DAC.
 * The blink and fright flash tests call blink_update once per simulated frame, while the level
 * clear test lets level_clear_flash run and samples entry 1 from a retrace hook. The rest check
 * the loaded tables and the conversion to 8 bits.
 */
#include "gfx/palette.h"

#include <gtest/gtest.h>

#include "flow/program.h"
#include "gfx/assets.h"
#include "pc/clock.h"
#include "pc/retrace.h"
#include "pc/vga.h"
#include "session/run/run.h"

namespace {

class Palette : public ::testing::Test {
  protected:
    void SetUp() override { session::reset_session(); }
    static std::array<int, 3> entry(int i) {
        const uint8_t* d = pc::dac();
        return {d[3 * i], d[3 * i + 1], d[3 * i + 2]};
    }
};

TEST_F(Palette, EnergizerBlinkShowsFortyFramesAndHidesTen) {
    set_dac(3, 62, 40, 0);
    for (int i = 1; i <= 50; ++i) {
        blink_update();
        if (i == 39) {
            EXPECT_EQ(entry(3), (std::array<int, 3>{62, 40, 0}));
        }
        if (i == 40) {
            EXPECT_EQ(entry(3), (std::array<int, 3>{0, 0, 0}));
        }
        if (i == 49) {
            EXPECT_EQ(entry(3), (std::array<int, 3>{0, 0, 0}));
        }
    }
    EXPECT_EQ(entry(3), (std::array<int, 3>{62, 40, 0}));
    EXPECT_EQ(palette_state.blink_counter, 0);
}

TEST_F(Palette, FrightFlashOnlyWhileFlashing) {
    set_dac(9, 1, 1, 50);
    for (int i = 0; i < 30; ++i) blink_update();
    // The flash counter stays at 0 while flashing is off, so the first change below comes exactly
    // ten calls after the flag is set.
    EXPECT_EQ(palette_state.flash_counter, 0);
    EXPECT_EQ(entry(9), (std::array<int, 3>{1, 1, 50}));
    palette_state.fright_flashing = 1;
    for (int i = 1; i <= 20; ++i) {
        blink_update();
        if (i == 10) {
            EXPECT_EQ(entry(9), (std::array<int, 3>{1, 1, 58}));
        }
        if (i == 19) {
            EXPECT_EQ(entry(9), (std::array<int, 3>{1, 1, 58}));
        }
    }
    EXPECT_EQ(entry(9), (std::array<int, 3>{47, 47, 47}));
    EXPECT_EQ(palette_state.flash_counter, 0);
}

TEST_F(Palette, LevelClearFlashTakes160RetracesAndEndsBlue) {
    std::vector<std::array<int, 3>> walls;
    static std::vector<std::array<int, 3>>* seen;
    // The hook captures nothing, so it reaches the local vector through this static pointer.
    seen = &walls;
    pc::add_retrace_hook(pc::RetraceStage::after_devices, [](uint32_t) {
        const uint8_t* d = pc::dac();
        seen->push_back({d[3], d[4], d[5]});
    });
    level_clear_flash();
    ASSERT_EQ(walls.size(), 160u);
    for (size_t i = 0; i < walls.size(); ++i) {
        // Eight phases of 20 retraces alternate: 0 to 19 show the flash colour, 20 to 39 blue, and
        // the last, 140 to 159, is blue again.
        const bool flashing = (i / 20) % 2 == 0;
        EXPECT_EQ(walls[i],
                  flashing ? (std::array<int, 3>{0, 40, 40}) : (std::array<int, 3>{0, 0, 53}))
            << i;
    }
    EXPECT_EQ(entry(1), (std::array<int, 3>{0, 0, 53}));
}

TEST_F(Palette, PalettesAfterStartUp) {
    load_palette();
    load_game_colours();
    for (int i = 0; i < 256; ++i) {
        // The game colours are loaded second and replace only the first 28 entries of the base
        // palette.
        const uint8_t* want = i < 28 ? game_colours + 3 * i : base_palette + 3 * i;
        EXPECT_EQ(entry(i), (std::array<int, 3>{want[0] & 63, want[1] & 63, want[2] & 63})) << i;
    }
}

TEST_F(Palette, ShownColourConversion) {
    EXPECT_EQ(pc::dac_to_8bit(0), 0);
    EXPECT_EQ(pc::dac_to_8bit(63), 255);
    // A plain multiplication by four would give 128 here and 252 for 63.
    EXPECT_EQ(pc::dac_to_8bit(32), 130);
}

} // namespace
