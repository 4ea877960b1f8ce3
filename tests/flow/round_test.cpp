// The round loop, run in-process on the headless machine: the READY! phase, quitting, pause,
// mute, the demo, a lost life, a cleared level and the order of the frame's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "flow/program.h"
#include "flow/round.h"
#include "flow/round_test_support.h"
#include "game/bonus.h"
#include "game/maze.h"
#include "game/player.h"
#include "game/random.h"
#include "game/state.h"
#include "gfx/frame_buffer.h"
#include "gfx/palette.h"
#include "ghosts/contact.h"
#include "ghosts/ghost.h"
#include "ghosts/steering.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "pc/clock.h"
#include "pc/retrace.h"
#include "pc/vga.h"
#include "screens/current_screen.h"
#include "session/run/run.h"
#include "sound/blaster.h"
#include "sound/mixer.h"
#include "sound/samples.h"

namespace {

using glouto_test::block_at;
using glouto_test::CleanProgram;
using glouto_test::press_at;
using glouto_test::release_at;
using glouto_test::rendered;
using glouto_test::rig;
using glouto_test::tap_at;

constexpr uint8_t scan_x = 0x2D; // a key the game does not use

// The first retrace of the frame loop: READY! is one retrace, the intro 130 more, and the ready
// wait 30 when the background channel is idle (no sound card here).
constexpr uint32_t first_pass_first_round = 1 + 130 + 30 + 1; // 162
constexpr uint32_t first_pass = 1 + 30 + 1;                   // 32

class RoundTest : public CleanProgram {
  protected:
    void SetUp() override {
        CleanProgram::SetUp();
        blaster_state.sound_absent = 1; // the waits last their fixed frames
        joystick_state.joystick_off = 1;
        a_round_after_a_lost_life();
        rig().limit = 3000;
    }

    // Level 0 with one pellet eaten: READY! waits its 30 frames, without the intro.
    static void a_round_after_a_lost_life() {
        blaster_state.sound_absent = 1;
        reset_maze();
        maze[5 + 1 * maze_columns] = tile_empty;
        game_state.pellets_eaten = 1;
        game_state.score = 10;
        game_state.lives = 3;
        game_state.level = 0;
        game_state.round_result = 0;
        bonus_state.next_extra_life = 10000; // as every game starts
    }

    // A fresh program with the rig on its retrace, for each case of a table.
    static void fresh_case() {
        session::reset_session();
        rig() = {};
        pc::add_retrace_hook(pc::RetraceStage::after_devices, glouto_test::rig_hook);
        a_round_after_a_lost_life();
    }

    // Plays the round; false when the retrace limit stopped it.
    static bool run_round() {
        try {
            play_round();
            return true;
        } catch (const pc::LeaveRequest&) {
            return false;
        }
    }

    // Puts ghost 1, not frightened, on the player: the next contact test catches the player.
    static void ghost_on_player() {
        Ghost& g = ghosts[0];
        g.x = player_state.player_x;
        g.y = player_state.player_y;
        g.fright = 0;
        g.eaten = 0;
        g.house_wait = 0;
    }

    // Leaves a single item to eat, under the player's start.
    static void last_pellet_under_the_start() {
        for (auto& c : maze) {
            if (c == tile_pellet || c == tile_energizer) c = tile_empty;
        }
        maze[10 + 17 * maze_columns] = tile_pellet;
        game_state.pellets_eaten = maze_edible_items - 1;
    }
};

const uint8_t* dac_entry(int entry) {
    return pc::dac() + 3 * entry;
}

void expect_dac(int entry, uint8_t r, uint8_t g, uint8_t b) {
    EXPECT_EQ(dac_entry(entry)[0], r) << "DAC " << entry;
    EXPECT_EQ(dac_entry(entry)[1], g) << "DAC " << entry;
    EXPECT_EQ(dac_entry(entry)[2], b) << "DAC " << entry;
}

struct ReadyCase {
    uint16_t level, pellets, demo;
    uint32_t first_pass;
    const char* what;
};

// The siren starts when READY! ends; it is first seen at the frame loop's first retrace.
TEST_F(RoundTest, ReadyPhaseLastsIntroAndWait) {
    const ReadyCase cases[] = {
        {0, 0, 0, first_pass_first_round, "first round of a game"},
        {0, 12, 0, first_pass, "after a lost life"},
        {1, 0, 0, first_pass, "a new level"},
        {0, 0, 1, first_pass, "the demo"},
    };
    for (const ReadyCase& c : cases) {
        fresh_case();
        game_state.level = c.level;
        game_state.pellets_eaten = c.pellets;
        game_state.demo_mode = c.demo;
        round_state.demo_frames_left = 1000;
        uint32_t siren_seen = 0;
        bool intro_played = false;
        int16_t x_at_first_pass = 0, x_after_first_pass = 0;
        rig().observer = [&](uint32_t r) {
            if (mixer_state.bg_sample == &intro_tune) intro_played = true;
            if (siren_seen == 0 && mixer_state.bg_sample == &siren) siren_seen = r;
            if (r == c.first_pass) x_at_first_pass = player_state.player_x;
            if (r == c.first_pass + 1) x_after_first_pass = player_state.player_x;
        };
        rig().limit = c.first_pass + 5;
        EXPECT_FALSE(run_round());
        EXPECT_EQ(siren_seen, c.first_pass) << c.what;
        EXPECT_EQ(intro_played, c.first_pass == first_pass_first_round) << c.what;
        EXPECT_EQ(x_at_first_pass, 77) << c.what;
        // The player moves in the first pass, but never in the demo.
        EXPECT_EQ(x_after_first_pass, c.demo == 0 ? 76 : 77) << c.what;
    }
}

struct QuitCase {
    bool first_round;
    uint32_t press, release;
    const char* when;
};

TEST_F(RoundTest, EscapeQuitsOnItsReleaseNotItsPress) {
    const QuitCase cases[] = {
        {true, 5, 9, "during the intro"},
        {true, 150, 155, "during the ready wait after the intro"},
        {false, 15, 20, "during the ready wait"},
        {false, 200, 260, "in play"},
    };
    for (const QuitCase& c : cases) {
        fresh_case();
        if (c.first_round) {
            reset_maze();
            game_state.pellets_eaten = 0;
        }
        press_at(c.press, scan_escape);
        release_at(c.release, scan_escape);
        EXPECT_TRUE(run_round()) << c.when;
        EXPECT_EQ(game_state.round_result, round_quit) << c.when;
        EXPECT_EQ(pc::retrace_count(), c.release) << c.when; // at once, no further frame
    }
}

TEST_F(RoundTest, EscapeHeldDoesNotQuit) {
    press_at(170, scan_escape);
    rig().limit = 400;
    EXPECT_FALSE(run_round());
    EXPECT_EQ(game_state.round_result, round_running);
}

// P pauses while held and after its release, until another key event; the energizers blink on.
// At retrace 60 the player is still on its way left along the corridor below the house.
TEST_F(RoundTest, PauseHoldsEverythingButTheBlink) {
    press_at(60, scan_p);
    release_at(63, scan_p);
    press_at(65, scan_p); // pressing P again keeps the pause
    release_at(66, scan_p);
    press_at(120, scan_x);
    release_at(121, scan_x);
    std::vector<int16_t> xs;
    bool energizers_dark = false;
    uint16_t r250_at_pause = 0, r250_at_resume = 0, fruit_at_pause = 0, fruit_at_resume = 0;
    int16_t x_after = 0;
    rig().observer = [&](uint32_t r) {
        if (r >= 61 && r <= 120) xs.push_back(player_state.player_x);
        if (r > 61 && r < 120 && dac_entry(3)[0] == 0) energizers_dark = true;
        if (r == 61) {
            r250_at_pause = static_cast<uint16_t>(random_state.r250_index);
            fruit_at_pause = bonus_state.fruit_absent_timer;
        }
        if (r == 120) {
            r250_at_resume = static_cast<uint16_t>(random_state.r250_index);
            fruit_at_resume = bonus_state.fruit_absent_timer;
        }
        if (r == 123) x_after = player_state.player_x;
    };
    rig().limit = 125;
    EXPECT_FALSE(run_round());
    ASSERT_EQ(xs.size(), 60u);
    for (int16_t x : xs) EXPECT_EQ(x, xs.front());
    EXPECT_TRUE(energizers_dark); // shown 40 of every 50 frames, then dark
    EXPECT_EQ(r250_at_pause, r250_at_resume);
    EXPECT_EQ(fruit_at_pause, fruit_at_resume);
    EXPECT_LT(x_after, xs.front()); // on its way again
}

TEST_F(RoundTest, MuteTogglesOncePerNewPressOfS) {
    struct Case {
        uint16_t demo;
    };
    for (const Case c : {Case{0}, Case{1}}) {
        fresh_case();
        game_state.demo_mode = c.demo;
        round_state.demo_frames_left = 1000;
        tap_at(200, scan_s);
        press_at(300, scan_s); // held for 100 frames: one toggle
        release_at(400, scan_s);
        std::vector<uint16_t> muted_at;
        rig().observer = [&](uint32_t r) {
            if (r == 250 || r == 350 || r == 450) muted_at.push_back(mixer_state.sound_muted);
        };
        rig().limit = 460;
        EXPECT_FALSE(run_round());
        EXPECT_EQ(muted_at, (std::vector<uint16_t>{1, 0, 0})) << "demo " << c.demo;
    }
}

TEST_F(RoundTest, DemoRunsItsThousandFramesWithoutThePlayer) {
    game_state.demo_mode = 1;
    round_state.demo_frames_left = 1000;
    game_state.score = 0;
    press_at(100, scan_p); // no pause in the demo
    release_at(101, scan_p);
    bool player_ever_drawn = false;
    rig().observer = [&](uint32_t) {
        if (player_state.player_drawn != 0) player_ever_drawn = true;
        EXPECT_STREQ(current_screen, "demo");
    };
    EXPECT_TRUE(run_round());
    EXPECT_EQ(pc::retrace_count(), first_pass - 1 + 1000);
    EXPECT_EQ(game_state.round_result, round_running);
    EXPECT_EQ(round_state.demo_frames_left, 0);
    EXPECT_FALSE(player_ever_drawn);
    EXPECT_EQ(player_state.player_x, 77);
    EXPECT_EQ(player_state.player_y, 133);
    EXPECT_EQ(game_state.score, 0u);
    EXPECT_EQ(game_state.pellets_eaten, 1);          // nothing eaten
    EXPECT_EQ(bonus_state.fruit_absent_timer, 1280); // the fruit never shows
    EXPECT_EQ(mixer_state.bg_sample, &siren);        // no clean-up: the siren loops on
    EXPECT_EQ(mixer_state.bg_loop, 1);
    EXPECT_TRUE(glouto_test::all_black(block_at(268, 64))); // no lives icons
    // The prompt stands where the level icons would: drawing it again changes nothing.
    std::vector<uint8_t> strip(frame_buffer_state.back_buffer + 96 * 320,
                               frame_buffer_state.back_buffer + 104 * 320);
    draw_text("PRESSEZ ESPACE ", 180, 96, 3);
    EXPECT_TRUE(std::equal(strip.begin(), strip.end(), frame_buffer_state.back_buffer + 96 * 320));
}

TEST_F(RoundTest, SpaceKeystrokeEndsTheDemoAtOnce) {
    game_state.demo_mode = 1;
    round_state.demo_frames_left = 1000;
    press_at(500, scan_space);
    EXPECT_TRUE(run_round());
    EXPECT_EQ(pc::retrace_count(), 500u);
    EXPECT_EQ(keys_state.key_word, 0);
    EXPECT_EQ(game_state.round_result, round_running);
    EXPECT_EQ(mixer_state.bg_loop, 1);
}

// From the contact to the end of the round: 90 + 11 + 13 x 8 = 205 frames.
TEST_F(RoundTest, LostLifeEndsTheRoundAfterTheDeathSequence) {
    constexpr uint32_t contact = 170;
    uint32_t death_tune_seen = 0, siren_stopped = 0, erased = 0;
    rig().observer = [&](uint32_t r) {
        if (r == contact) ghost_on_player();
        if (siren_stopped == 0 && r > contact && bg_remaining == 0) siren_stopped = r;
        if (death_tune_seen == 0 && mixer_state.bg_sample == &death_tune) death_tune_seen = r;
        if (erased == 0 && game_state.ghost_erase_stage == 2) erased = r;
    };
    EXPECT_TRUE(run_round());
    EXPECT_EQ(game_state.round_result, round_life_lost);
    EXPECT_EQ(pc::retrace_count(), contact + 205);
    EXPECT_EQ(siren_stopped, contact + 1);
    EXPECT_EQ(death_tune_seen, contact + 90);
    EXPECT_EQ(erased, contact + 91);
    EXPECT_EQ(player_state.death_done, 1);
}

TEST_F(RoundTest, ClearedLevelErasesTheSpritesWithoutPresentingAndCleansUp) {
    last_pellet_under_the_start();
    palette_state.fright_flashing = 1;
    const uint8_t marker = 0x77;
    rig().observer = [&](uint32_t r) {
        if (r == first_pass + 1) {
            // Inside the wait of the pass that ends the round: mark the player's saved
            // background, which that pass restores into back_buffer but must not present.
            for (int row = 0; row < 16; ++row)
                std::memset(frame_buffer_state.save_strip + row * 320, marker, 16);
        }
    };
    EXPECT_TRUE(run_round());
    EXPECT_EQ(game_state.round_result, round_cleared);
    EXPECT_EQ(game_state.pellets_eaten, maze_edible_items);
    EXPECT_EQ(pc::retrace_count(), first_pass + 1);
    EXPECT_EQ(frame_buffer_state.back_buffer[133 * 320 + 77], marker);
    EXPECT_NE(pc::video_memory()[133 * 320 + 77], marker);
    EXPECT_EQ(bg_remaining, 0);
    EXPECT_EQ(mixer_state.bg_loop, 0);
    EXPECT_EQ(mixer_state.bg_loop_length, 0);
    EXPECT_EQ(mixer_state.bg_ptr, nullptr);
    EXPECT_EQ(fx_remaining, 0);
    EXPECT_EQ(mixer_state.fx_loop, 0);
    EXPECT_EQ(mixer_state.fx_length, 0);
    expect_dac(9, 1, 1, 58);
    expect_dac(3, 62, 40, 0);
    expect_dac(0, 0, 0, 0);
    EXPECT_EQ(palette_state.fright_flashing, 0);
    EXPECT_EQ(palette_state.blink_counter, 0);
}

TEST_F(RoundTest, LastPelletAndContactInOneFrameEndsTheRoundAsCleared) {
    last_pellet_under_the_start();
    rig().observer = [&](uint32_t r) {
        if (r == first_pass) ghost_on_player();
    };
    EXPECT_TRUE(run_round());
    EXPECT_EQ(game_state.round_result, round_cleared);
    EXPECT_EQ(player_state.death_state, 1);
    EXPECT_EQ(pc::retrace_count(), first_pass + 1);
}

struct StartCase {
    uint16_t level;
    int16_t skip_period;
};

TEST_F(RoundTest, RoundStartResetsTheRoundAndSetsTheLevelSpeed) {
    const StartCase cases[] = {{0, 3}, {1, 3}, {2, 4}, {3, 4}, {4, 4}, {5, 5}, {6, 5}, {30, 5}};
    for (const StartCase& c : cases) {
        fresh_case();
        game_state.level = c.level;
        // Leftovers of an earlier round.
        bonus_state.fruit_absent_timer = 5;
        bonus_state.fruit_visible_timer = 7;
        bonus_state.fruit_eaten = 1;
        game_state.chomp_pending = 1;
        round_state.fright_siren_on = 1;
        player_state.death_done = 1;
        game_state.ghost_erase_stage = ghosts_gone;
        contact_state.popup_active = 1;
        contact_state.popup_drawn = 1;
        game_state.freeze_timer = 9;
        player_state.step_counter = 2;
        player_state.death_state = 3;
        palette_state.blink_counter = 33;
        palette_state.flash_counter = 5;
        frightened_count = 2;
        joystick_state.joystick_wanted = 'R';
        palette_state.fright_flashing = 1;
        set_dac(3, 0, 0, 0);
        bool checked = false;
        rig().observer = [&](uint32_t r) {
            if (r != first_pass) return;
            checked = true;
            EXPECT_EQ(player_state.skip_period, c.skip_period) << c.level;
            EXPECT_EQ(bonus_state.fruit_absent_timer, 1280);
            EXPECT_EQ(bonus_state.fruit_visible_timer, 0);
            EXPECT_EQ(bonus_state.fruit_eaten, 0);
            EXPECT_EQ(game_state.chomp_pending, 0);
            EXPECT_EQ(round_state.fright_siren_on, 0);
            EXPECT_EQ(player_state.death_done, 0);
            EXPECT_EQ(game_state.ghost_erase_stage, 0);
            EXPECT_EQ(contact_state.popup_active, 0);
            EXPECT_EQ(contact_state.popup_drawn, 0);
            EXPECT_EQ(game_state.freeze_timer, 0);
            EXPECT_EQ(player_state.step_counter, 0);
            EXPECT_EQ(player_state.death_state, 0);
            EXPECT_EQ(palette_state.blink_counter, 0);
            EXPECT_EQ(palette_state.flash_counter, 0);
            EXPECT_EQ(frightened_count, 0);
            EXPECT_EQ(joystick_state.joystick_wanted, dir_none);
            EXPECT_EQ(palette_state.fright_flashing, 1); // not reset by the round start
            expect_dac(3, 62, 40, 0);
            EXPECT_EQ(player_state.player_drawn, 1);
            EXPECT_EQ(player_state.player_drawn_x, 77);
            EXPECT_EQ(player_state.player_drawn_y, 133);
            for (const Ghost& g : ghosts) EXPECT_EQ(g.drawn, 1);
            EXPECT_EQ(game_state.round_result, round_running);
        };
        rig().limit = first_pass;
        EXPECT_FALSE(run_round());
        EXPECT_TRUE(checked);
    }
}

TEST_F(RoundTest, RoundStartShowsTheLifeInPlayOutOfTheRow) {
    game_state.lives = 3;
    game_state.level = 2;
    rig().limit = first_pass;
    EXPECT_FALSE(run_round());
    const std::array<uint8_t, 256> black{};
    EXPECT_EQ(block_at(268, 64), rendered(black, 3));
    EXPECT_EQ(block_at(252, 64), rendered(black, 3));
    EXPECT_TRUE(glouto_test::all_black(block_at(236, 64))); // drawn at 4, then cleared to 3
    EXPECT_EQ(block_at(268, 96), rendered(black, 37));
    EXPECT_EQ(block_at(252, 96), rendered(black, 38));
    EXPECT_EQ(block_at(236, 96), rendered(black, 39));
    EXPECT_TRUE(glouto_test::all_black(block_at(220, 96)));
}

// After a ghost is eaten: 50 frames with the player frozen (and hidden), no siren switch, and
// the random sequence advancing by exactly the one discarded draw per frame. At retrace 60 the
// player is still on its way left along the corridor below the house.
TEST_F(RoundTest, FreezeStopsThePlayerAndTheSirenSwitch) {
    constexpr uint32_t eaten = 60;
    std::vector<int16_t> xs;
    std::vector<int> draws;
    uint16_t last_index = 0;
    int16_t x_after = 0;
    const Sample* bg_at_end_of_freeze = nullptr;
    const Sample* bg_after_freeze = nullptr;
    rig().observer = [&](uint32_t r) {
        if (r == eaten) {
            game_state.freeze_timer = 50;
            round_state.fright_siren_on = 1;
            start_background(fright_siren, 1);
        }
        if (r > eaten && r <= eaten + 50) {
            xs.push_back(player_state.player_x);
            draws.push_back((random_state.r250_index - last_index + r250_words) % r250_words);
        }
        last_index = static_cast<uint16_t>(random_state.r250_index);
        if (r == eaten + 50) bg_at_end_of_freeze = mixer_state.bg_sample;
        if (r == eaten + 51) bg_after_freeze = mixer_state.bg_sample;
        if (r == eaten + 53) x_after = player_state.player_x;
    };
    rig().limit = eaten + 55;
    EXPECT_FALSE(run_round());
    ASSERT_EQ(xs.size(), 50u);
    for (int16_t x : xs) EXPECT_EQ(x, xs.front());
    for (int d : draws) EXPECT_EQ(d, 1);
    EXPECT_EQ(bg_at_end_of_freeze, &fright_siren);
    EXPECT_EQ(bg_after_freeze, &siren);
    EXPECT_EQ(round_state.fright_siren_on, 0);
    EXPECT_LT(x_after, xs.front());
}

TEST_F(RoundTest, ContactIsStillTestedDuringTheFreeze) {
    rig().observer = [&](uint32_t r) {
        if (r == 60) game_state.freeze_timer = 50;
        if (r == 80) ghost_on_player();
    };
    rig().limit = 85;
    EXPECT_FALSE(run_round());
    EXPECT_EQ(player_state.death_state, 1);
    EXPECT_EQ(player_state.death_timer, 90); // the death sequence waits for the freeze
}

TEST_F(RoundTest, SirenFollowsTheFright) {
    const Sample* at_211 = nullptr;
    const Sample* at_221 = nullptr;
    rig().observer = [&](uint32_t r) {
        if (r == 210) ghosts[0].fright = 300;
        if (r == 211) at_211 = mixer_state.bg_sample;
        if (r == 220) {
            for (Ghost& g : ghosts) g.fright = 0;
        }
        if (r == 221) at_221 = mixer_state.bg_sample;
    };
    rig().limit = 222;
    EXPECT_FALSE(run_round());
    EXPECT_EQ(at_211, &fright_siren);
    EXPECT_EQ(at_221, &siren);
}

TEST_F(RoundTest, CaughtDuringAFrightTheSirenComesBackUntilTheDeathTune) {
    const Sample* after_contact = nullptr;
    uint16_t remaining_after_contact = 1;
    const Sample* at_death_tune = nullptr;
    rig().observer = [&](uint32_t r) {
        if (r == 200) ghosts[1].fright = 300;
        if (r == 210) ghost_on_player();
        if (r == 211) {
            after_contact = mixer_state.bg_sample;
            remaining_after_contact = bg_remaining;
        }
        if (r == 210 + 90) at_death_tune = mixer_state.bg_sample;
    };
    rig().limit = 302;
    EXPECT_FALSE(run_round());
    EXPECT_EQ(after_contact, &siren); // started again in the frame of the contact
    EXPECT_EQ(remaining_after_contact, siren.length);
    EXPECT_EQ(at_death_tune, &death_tune);
}

TEST_F(RoundTest, DeferredChompStartsWhenTheEffectChannelIsIdle) {
    uint16_t pending_while_busy = 0;
    const Sample* fx_when_idle = nullptr;
    rig().observer = [&](uint32_t r) {
        if (r == 200) {
            start_effect(fruit_sound, 0);
            game_state.chomp_pending = 1;
        }
        if (r == 201) pending_while_busy = game_state.chomp_pending;
        if (r == 210) fx_remaining = 0; // the effect has ended
        if (r == 211) fx_when_idle = mixer_state.fx_sample;
    };
    rig().limit = 212;
    EXPECT_FALSE(run_round());
    EXPECT_EQ(pending_while_busy, 1);
    EXPECT_EQ(fx_when_idle, &chomp);
    EXPECT_EQ(game_state.chomp_pending, 0);
}

TEST_F(RoundTest, NewHighScoreShowsInTheSameFrame) {
    uint32_t high_next_frame = 0;
    rig().observer = [&](uint32_t r) {
        if (r == 200) game_state.score = 10050;
        if (r == 201) high_next_frame = game_state.high_score;
    };
    rig().limit = 202;
    EXPECT_FALSE(run_round());
    EXPECT_EQ(high_next_frame, 10050u);
    // What stands at the best score's place is the best score: drawing it again changes nothing.
    std::vector<uint8_t> strip(frame_buffer_state.back_buffer + 12 * 320,
                               frame_buffer_state.back_buffer + 20 * 320);
    draw_number(game_state.high_score, 216, 12, 2);
    EXPECT_TRUE(std::equal(strip.begin(), strip.end(), frame_buffer_state.back_buffer + 12 * 320));
}

} // namespace
