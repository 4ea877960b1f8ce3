// The information screen. Pass k reads the keyboard, then waits for retrace k: a key of retrace
// N is read by pass N + 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "flow/program.h"
#include "game/player.h"
#include "gfx/frame_buffer.h"
#include "ghosts/ghost.h"
#include "input/keys.h"
#include "screens/harness.h"
#include "screens/screens.h"
#include "sound/blaster.h"
#include "sound/mixer.h"
#include "sound/samples.h"

namespace {

using harness::black;
using harness::sprite_at;
using harness::text_at;

class InfoScreen : public ScreenTest {
  protected:
    const uint8_t* frame(uint32_t pass) { return harness::captured(pass).data(); }
};

TEST_F(InfoScreen, OnlyTheSpaceKeystrokeClosesIt) {
    struct Case {
        const char* name;
        uint8_t key;
    } cases[] = {{"escape", scan_escape}, {"i", scan_i}, {"c", scan_c}, {"enter", 0x1C}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::start();
        harness::tap(10, c.key);
        harness::tap(50, scan_space);
        info_screen();
        EXPECT_EQ(harness::retraces(), 51u);
        EXPECT_EQ(keys_state.key_word, 0);
        EXPECT_TRUE(black(frame_buffer_state.back_buffer, 0, 0, 320, 200));
    }
}

// It reads the keystroke and the port itself and leaves prev_scan_code alone.
TEST_F(InfoScreen, ReadsTheKeyboardWithoutAPoll) {
    keys_state.prev_scan_code = 0x42;
    harness::tap(20, scan_a);
    harness::press(40, scan_space);
    info_screen();
    EXPECT_EQ(keys_state.prev_scan_code, 0x42);
    EXPECT_EQ(keys_state.scan_code, scan_space);
}

TEST_F(InfoScreen, ShowsItsTexts) {
    harness::capture_back_buffer(1);
    harness::press(1, scan_space);
    info_screen();
    const uint8_t* p = frame(1);
    EXPECT_TRUE(text_at(p, 0, 8, "GLOUTO V1.1  ", 10));
    EXPECT_TRUE(text_at(p, 0, 16, "------------ ", 10));
    EXPECT_TRUE(text_at(p, 0, 80, "TOUTES RESSEMBLANCES AVEC DES JEUX   ", 8));
    EXPECT_TRUE(text_at(p, 0, 88, "VIVANTS OU MORTS SERAIT FORTUITES     ", 8));
    EXPECT_TRUE(text_at(p, 0, 104, "MERCI A D.MIRAL LE CREATEUR DE CE JEU", 8));
    EXPECT_TRUE(text_at(p, 0, 128, "VOUS POUVEZ ECRIRE A ...     ", 8));
    EXPECT_TRUE(text_at(p, 60, 170, "---PRESSEZ ESPACE----", 15));
}

// Pass 1: the walking ghost at x 1 still looks left; the player, at y 141, is low, so the ghost
// under it is startled. From pass 2 on the walking ghost looks the way it goes.
TEST_F(InfoScreen, TheActorsOfTheFirstFrames) {
    for (uint32_t pass : {1u, 2u, 10u, 300u}) harness::capture_back_buffer(pass);
    harness::press(300, scan_space);
    info_screen();
    EXPECT_TRUE(sprite_at(frame(1), 1, 24, 15, 16));
    EXPECT_TRUE(harness::sprite_under_at(frame(1), 299, 152, 45, 25, 299, 141, 11));
    EXPECT_TRUE(sprite_at(frame(1), 299, 141, 11, 0));
    EXPECT_TRUE(sprite_at(frame(2), 2, 24, 21, 16));
    EXPECT_TRUE(sprite_at(frame(2), 298, 137, 12, 0));
    // Pass 10: counter 9 (second frames), the player up at y 110.
    EXPECT_TRUE(sprite_at(frame(10), 10, 24, 22, 16));
    EXPECT_TRUE(sprite_at(frame(10), 290, 152, 16, 25));
    EXPECT_TRUE(sprite_at(frame(10), 290, 110, 12, 0));
    // Pass 300: the walking ghost turned at 300 and looks left; the lower one, at 0, looks right.
    EXPECT_TRUE(sprite_at(frame(300), 300, 24, 16, 16));
    EXPECT_TRUE(sprite_at(frame(300), 0, 152, 22, 25));
}

// The bounce: y runs 141, 137, 133, 129, ..., 97, ..., 137 and again, 38 frames a bounce.
TEST_F(InfoScreen, ThePlayerBouncesEveryThirtyEightFrames) {
    const int ys[38] = {141, 137, 133, 129, 125, 122, 119, 116, 113, 110, 107, 105, 103,
                        102, 101, 100, 99,  98,  97,  97,  97,  98,  99,  100, 101, 102,
                        103, 105, 107, 110, 113, 116, 119, 122, 125, 129, 133, 137};
    // Up to pass 60 the actors stay right of the roaming ghosts (drawn within x 56..239).
    constexpr uint32_t last = 60;
    for (uint32_t pass = 1; pass <= last; ++pass) harness::capture_back_buffer(pass);
    harness::press(last, scan_space);
    info_screen();
    for (uint32_t pass = 1; pass <= last; ++pass) {
        SCOPED_TRACE(pass);
        const int x = 300 - static_cast<int>(pass), y = ys[(pass - 1) % 38];
        const auto player = static_cast<uint8_t>(11 + ((pass - 1) & 3));
        EXPECT_TRUE(sprite_at(frame(pass), x, y, player, 0));
        if (y >= 130) {
            EXPECT_TRUE(harness::sprite_under_at(frame(pass), x, 152, 45, 25, x, y, player));
        }
    }
}

// The landing sound: started in the first low frame (y >= 130) of a bounce that finds the effect
// channel idle, at most once a bounce. The low frames are passes 1-3, 37-41, 75-79, ...
TEST_F(InfoScreen, TheLandingSoundPlaysOncePerBounce) {
    struct Case {
        const char* name;
        uint16_t absent;
        std::vector<uint32_t> busy; // passes that find the effect channel busy
        std::vector<uint32_t> starts;
    } cases[] = {
        {"idle channel", 0, {}, {1, 37, 75}},
        {"busy in the first two low frames", 0, {37, 38}, {1, 39, 75}},
        {"busy in all five", 0, {37, 38, 39, 40, 41}, {1, 75}},
        {"busy before the landing only", 0, {30, 31, 32, 33, 34, 35, 36}, {1, 37, 75}},
        {"sound absent", 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::start();
        blaster_state.sound_absent = c.absent;
        std::vector<uint32_t> starts;
        // A pass sees the channel as the hook of the retrace before left it.
        harness::every_retrace([&](uint32_t r) {
            if (mixer_state.fx_sample == &info_sound && fx_remaining == info_sound.length)
                starts.push_back(r);
            const bool busy = std::find(c.busy.begin(), c.busy.end(), r + 1) != c.busy.end();
            fx_remaining = busy ? 7 : 0;
        });
        harness::press(100, scan_space);
        info_screen();
        EXPECT_EQ(starts, c.starts);
    }
}

// Ghosts 3 and 4 roam from the house exit as speed-8 roamer ghosts, drawn 56 pixels right of their
// place; their records remember the shifted place as drawn.
TEST_F(InfoScreen, GhostsThreeAndFourRoamShiftedRight) {
    player_state.death_state = 1;
    int mismatches = 0;
    harness::every_retrace([&](uint32_t) {
        for (int i : {2, 3}) {
            const Ghost& g = ghosts[i];
            if (g.drawn != 1 || g.drawn_x != g.x + 56 || g.drawn_y != g.y) ++mismatches;
        }
    });
    harness::at(1, [] {
        for (int i : {2, 3}) {
            EXPECT_EQ(ghosts[i].speed, 8);
            EXPECT_EQ(ghosts[i].personality, roamer);
            EXPECT_EQ(ghosts[i].house_wait, 0);
            EXPECT_EQ(ghosts[i].drawn_x, 77 + 56);
            EXPECT_EQ(ghosts[i].drawn_y, 61);
        }
    });
    harness::press(200, scan_space);
    info_screen();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(player_state.death_state, 0);
    // Ghosts 1 and 2 are not touched.
    EXPECT_EQ(ghosts[0].drawn, 0);
    EXPECT_EQ(ghosts[1].drawn, 0);
}

} // namespace
