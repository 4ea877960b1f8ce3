// The title and attract loop: which screens a pass runs, and the keys that end it or open a
// menu screen.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flow/program.h"
#include "flow/round.h"
#include "flow/title.h"
#include "game/state.h"
#include "gfx/assets.h"
#include "gfx/frame_buffer.h"
#include "gfx/palette.h"
#include "input/keys.h"
#include "pc/keyboard.h"
#include "pc/vga.h"
#include "screens/current_screen.h"
#include "screens/harness.h"
#include "screens/menu_keys.h"
#include "sound/mixer.h"

namespace {

using harness::text_at;

// The title is drawn and presented at retrace 1; the cast screen then runs 1188 frames and the
// points screen one present and 479 frames.
constexpr uint32_t cast_first = 2;
constexpr uint32_t points_first = cast_first + 1188;
constexpr uint32_t demo_first = points_first + 480;

std::vector<std::string> screens_in_order() {
    std::vector<std::string> names;
    for (const auto& run : harness::screen_log()) names.push_back(run.name);
    return names;
}

using Names = std::vector<std::string>;

// Schedules `action` `delay` retraces after the n-th run of `screen` begins.
void after_run_starts(const std::string& screen, int n, uint32_t delay,
                      std::function<void()> action) {
    struct State {
        std::string last;
        int runs = 0;
        bool done = false;
    };
    auto s = std::make_shared<State>();
    harness::every_retrace([=](uint32_t r) {
        const bool entered = s->last != current_screen;
        s->last = current_screen;
        if (s->done || !entered || s->last != screen) return;
        if (++s->runs < n) return;
        s->done = true;
        harness::at(r + delay, action);
    });
}

void after_screen_starts(const std::string& screen, uint32_t delay, std::function<void()> action) {
    after_run_starts(screen, 1, delay, std::move(action));
}

void escape_in_second_cast() {
    after_run_starts("cast", 2, 30, [] { pc::key_press(scan_escape); });
}

class TitleLoop : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        harness::log_screens();
    }
};

TEST_F(TitleLoop, SpaceOrEscapeDuringTheCastOrPointsSkipsTheRestOfThePass) {
    struct Case {
        const char* name;
        uint32_t at;
        uint8_t key;
        uint16_t word;
        Names screens;
    } cases[] = {
        {"space in the cast", 100, scan_space, key_space_word, {"title", "cast", "title"}},
        {"escape in the cast", 100, scan_escape, key_escape_word, {"title", "cast", "title"}},
        {"space in the points",
         points_first + 50,
         scan_space,
         key_space_word,
         {"title", "cast", "points", "title"}},
        {"escape in the points",
         points_first + 50,
         scan_escape,
         key_escape_word,
         {"title", "cast", "points", "title"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::start();
        harness::log_screens();
        harness::press(c.at, c.key);
        title_loop();
        EXPECT_EQ(keys_state.key_word, c.word);
        EXPECT_EQ(screens_in_order(), c.screens);
        // The title is redrawn (and presented) once before the loop returns.
        EXPECT_EQ(harness::retraces(), c.at + 1);
        EXPECT_EQ(game_state.demo_mode, 0);
    }
}

TEST_F(TitleLoop, WithoutAKeyThePassEndsWithTheDemoAndStartsAgain) {
    escape_in_second_cast();
    title_loop();
    const Names expected{"title", "cast", "points", "demo", "title", "cast", "title"};
    EXPECT_EQ(screens_in_order(), expected);
    EXPECT_EQ(harness::screen_log()[1].first, cast_first);
    EXPECT_EQ(harness::screen_log()[2].first, points_first);
    EXPECT_EQ(harness::screen_log()[3].first, demo_first);
    EXPECT_EQ(keys_state.key_word, key_escape_word);
    EXPECT_EQ(game_state.demo_mode, 0);
    EXPECT_EQ(bg_remaining, 0) << "the demo's siren is silenced";
    EXPECT_EQ(mixer_state.bg_loop, 0);
}

// Space ends the demo only; a second Space is needed to play.
TEST_F(TitleLoop, SpaceDuringTheDemoNeedsASecondSpace) {
    after_screen_starts("demo", 200, [] { pc::key_press(scan_space); });
    after_screen_starts("demo", 201, [] { pc::key_release(scan_space); });
    after_run_starts("cast", 2, 30, [] { pc::key_press(scan_space); });
    title_loop();
    const Names expected{"title", "cast", "points", "demo", "title", "cast", "title"};
    EXPECT_EQ(screens_in_order(), expected);
    EXPECT_EQ(keys_state.key_word, key_space_word);
}

// Escape released in the demo ends it as quit; the loop goes on, the Escape word having been read
// by an earlier poll.
TEST_F(TitleLoop, EscapeDuringTheDemoEndsOnlyTheDemo) {
    after_screen_starts("demo", 200, [] { pc::key_press(scan_escape); });
    after_screen_starts("demo", 203, [] { pc::key_release(scan_escape); });
    escape_in_second_cast();
    title_loop();
    const Names expected{"title", "cast", "points", "demo", "title", "cast", "title"};
    EXPECT_EQ(screens_in_order(), expected);
    EXPECT_EQ(keys_state.key_word, key_escape_word);
}

// I, J or C in the cast or points screen opens its screen at the end of the pass; the attract
// sequence then starts again from the cast screen.
TEST_F(TitleLoop, MenuKeysOpenTheirScreens) {
    struct Case {
        const char* name;
        uint32_t at;
        uint8_t key;
        uint8_t close_key;
        Names screens;
        // Retraces from the closing key to the next cast screen: the information screen reads
        // the key one frame later and is followed by two title redraws, the others by one.
        uint32_t to_next_cast;
    } cases[] = {
        {"I in the cast",
         50,
         scan_i,
         scan_space,
         {"title", "cast", "info", "title", "cast", "title"},
         4},
        {"J in the cast",
         50,
         scan_j,
         scan_a,
         {"title", "cast", "joystick", "title", "cast", "title"},
         2},
        {"C in the cast",
         50,
         scan_c,
         scan_escape,
         {"title", "cast", "config", "title", "cast", "title"},
         2},
        {"C in the points",
         points_first + 20,
         scan_c,
         scan_space,
         {"title", "cast", "points", "config", "title", "cast", "title"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::start();
        harness::log_screens();
        harness::tap(c.at, c.key);
        const uint32_t close_at = c.at + 100;
        harness::tap(close_at, c.close_key);
        harness::tap(close_at + 200, scan_escape); // in the next cast screen
        title_loop();
        EXPECT_EQ(screens_in_order(), c.screens);
        EXPECT_EQ(keys_state.key_word, key_escape_word);
        const auto& log = harness::screen_log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2].first, close_at + c.to_next_cast);
    }
}

// A menu key pressed in the demo counts only if it is still held when the demo ends.
TEST_F(TitleLoop, AMenuKeyInTheDemoCountsOnlyWhileHeld) {
    struct Case {
        const char* name;
        bool released;
        Names screens;
    } cases[] = {
        {"held",
         false,
         {"title", "cast", "points", "demo", "title", "info", "title", "cast", "title"}},
        {"released", true, {"title", "cast", "points", "demo", "title", "cast", "title"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::start();
        harness::log_screens();
        after_screen_starts("demo", 500, [] { pc::key_press(scan_i); });
        if (c.released) after_screen_starts("demo", 501, [] { pc::key_release(scan_i); });
        after_screen_starts("info", 20, [] { pc::key_press(scan_space); });
        escape_in_second_cast();
        title_loop();
        EXPECT_EQ(screens_in_order(), c.screens);
    }
}

// The colour of frightened ghosts is blue again, and their flash off.
TEST_F(TitleLoop, ResetsTheFrightColour) {
    palette_state.fright_flashing = 1;
    set_dac(9, 47, 47, 47);
    harness::press(10, scan_escape);
    title_loop();
    EXPECT_EQ(palette_state.fright_flashing, 0);
    const uint8_t* dac = pc::dac();
    EXPECT_EQ(dac[27], 1);
    EXPECT_EQ(dac[28], 1);
    EXPECT_EQ(dac[29], 58);
}

TEST_F(TitleLoop, TheTitleScreen) {
    title_screen();
    const uint8_t* shown = pc::video_memory();
    EXPECT_TRUE(text_at(shown, 72, 148, "  ESPACE POUR JOUER ", 17));
    EXPECT_TRUE(text_at(shown, 1, 180, " C - CONFIGURE  J - JOYSTICK  I - INFO", 1));
    EXPECT_TRUE(harness::black(shown, 0, 0, 320, 148));
    EXPECT_EQ(harness::retraces(), 1u);
}

// The logo is copied over the title texts and shows with the first frame of the cast screen.
TEST_F(TitleLoop, TheLogoShowsWithTheCastScreen) {
    harness::capture_back_buffer(cast_first);
    harness::press(cast_first + 5, scan_escape);
    title_loop();
    const uint8_t* p = harness::captured(cast_first).data();
    for (int row = 0; row < 51; ++row) {
        for (int col = 0; col < 133; ++col) {
            ASSERT_EQ(p[(10 + row) * 320 + 84 + col], title_image[row * 134 + col])
                << col << "," << row;
        }
    }
    EXPECT_TRUE(text_at(p, 72, 148, "  ESPACE POUR JOUER ", 17));
}

// It starts by clearing key_word and scan_code, then polls once per frame.
TEST_F(TitleLoop, WaitAnyKeyEndsOnTheFirstKeystroke) {
    keys_state.scan_code = 0x33;
    keys_state.key_word = 0x1234;
    harness::press(1, scan_right);
    wait_any_key();
    EXPECT_EQ(harness::retraces(), 1u);
    EXPECT_EQ(keys_state.scan_code, scan_right);
    EXPECT_EQ(keys_state.prev_scan_code, 0) << "the wait starts from a cleared scan code";
}

} // namespace
