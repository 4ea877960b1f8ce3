// The player: turning, speed, mouth, tunnel, drawing and the death sequence.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "flow/program.h"
#include "flow/round.h"
#include "flow/round_test_support.h"
#include "game/maze.h"
#include "game/player.h"
#include "game/state.h"
#include "ghosts/contact.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "sound/mixer.h"
#include "sound/samples.h"

namespace {

using glouto_test::block_at;
using glouto_test::CleanProgram;
using glouto_test::rendered;

class PlayerTest : public CleanProgram {
  protected:
    void SetUp() override {
        CleanProgram::SetUp();
        reset_maze();
        player_reset();
        player_state.skip_period = skip_periods[0];
        player_state.step_counter = 0;
    }

    // One frame of the living player, with `scan` as the keyboard's last event.
    static void frame(uint16_t scan = 0) {
        keys_state.scan_code = scan;
        player_update();
    }
};

TEST_F(PlayerTest, ResetPutsThePlayerBelowTheHouseGoingLeft) {
    player_state.player_drawn = 1;
    player_state.death_state = 3;
    player_state.anim_phase = 9;
    player_reset();
    EXPECT_EQ(player_state.player_x, 77);
    EXPECT_EQ(player_state.player_y, 133);
    EXPECT_EQ(player_state.player_drawn, 0);
    EXPECT_EQ(player_state.wanted_dir, 'L');
    EXPECT_EQ(player_state.moving_dir, 'L');
    EXPECT_EQ(player_state.player_sprite_base + player_state.anim_phase, 2); // drawn with sprite 2
    EXPECT_EQ(player_state.anim_step, 1);
    EXPECT_EQ(player_state.anim_toggle, 0);
    EXPECT_EQ(player_state.death_state, 0);

    game_state.psycho_mode = 1;
    frame();
    EXPECT_EQ(player_state.player_x, 76); // moves left with no input
}

// Up pressed once on the corridor below the house: the request is kept until the first
// aligned frame where the way is open, and a later request replaces it.
TEST_F(PlayerTest, RememberedRequestTurnsAtTheFirstOpenFrame) {
    game_state.psycho_mode = 1;
    frame(scan_up); // cell (10, 17) has no way up: remembered only
    EXPECT_EQ(player_state.wanted_dir, 'U');
    EXPECT_EQ(player_state.moving_dir, 'L');
    frame(scan_up | scan_break);
    while (player_state.moving_dir == 'L' && player_state.player_x > 40) frame(0);
    EXPECT_EQ(player_state.moving_dir, 'U');
    EXPECT_EQ(player_state.player_x, 69); // cell (9, 17), aligned
    EXPECT_EQ(player_state.player_y, 132);
    EXPECT_EQ(player_state.player_sprite_base, 11);
}

TEST_F(PlayerTest, LaterRequestReplacesTheEarlierOne) {
    game_state.psycho_mode = 1;
    frame(scan_up);
    frame(scan_z); // down: open only at cell (7, 17)
    frame(scan_z | scan_break);
    while (player_state.moving_dir == 'L' && player_state.player_x > 30) frame(0);
    EXPECT_EQ(player_state.moving_dir, 'D');
    EXPECT_EQ(player_state.player_x, 53);
    EXPECT_EQ(player_state.player_y, 134);
    EXPECT_EQ(player_state.player_sprite_base, 8);
}

TEST_F(PlayerTest, ReversingIsImmediate) {
    game_state.psycho_mode = 1;
    frame(scan_right);
    EXPECT_EQ(player_state.moving_dir, 'R');
    EXPECT_EQ(player_state.player_x, 78);
    EXPECT_EQ(player_state.player_sprite_base, 4);
}

struct KeyCase {
    uint16_t scan;
    Direction dir;
};

TEST_F(PlayerTest, EveryDirectionKeyRequestsItsDirection) {
    const KeyCase cases[] = {{scan_period, 'R'}, {scan_right, 'R'}, {scan_comma, 'L'},
                             {scan_left, 'L'},   {scan_a, 'U'},     {scan_up, 'U'},
                             {scan_z, 'D'},      {scan_down, 'D'}};
    for (const KeyCase& c : cases) {
        player_reset();
        player_state.wanted_dir = ' ';
        frame(c.scan);
        EXPECT_EQ(player_state.wanted_dir, c.dir) << c.scan;
        frame(static_cast<uint16_t>(c.scan | scan_break)); // a release requests nothing new
        EXPECT_EQ(player_state.wanted_dir, c.dir) << c.scan;
    }
}

TEST_F(PlayerTest, JoystickRequestComesLaterInTheOrderThanARightKey) {
    // Order R, L, U, D: a right key, then the stick's left, gives left.
    frame(scan_right);
    EXPECT_EQ(player_state.moving_dir, 'R');
    joystick_state.joystick_wanted = 'L';
    frame(scan_right);
    EXPECT_EQ(player_state.moving_dir, 'L');
    EXPECT_EQ(player_state.wanted_dir, 'L');
    // The stick's last direction is requested every frame, so it turns at the next way up.
    player_reset();
    joystick_state.joystick_wanted = 'U';
    game_state.psycho_mode = 1;
    while (player_state.moving_dir == 'L' && player_state.player_x > 40) frame(0);
    EXPECT_EQ(player_state.player_x, 69);
    EXPECT_EQ(player_state.moving_dir, 'U');
}

TEST_F(PlayerTest, BlockedPlayerStaysAndDoesNotAnimate) {
    game_state.psycho_mode = 1;
    player_state.player_x = 5; // cell (1, 1): wall to the left
    player_state.player_y = 5;
    frame(0);
    EXPECT_EQ(player_state.player_x, 5);
    EXPECT_EQ(player_state.anim_phase, 1);
    EXPECT_EQ(player_state.anim_toggle, 0);
    EXPECT_EQ(player_state.player_sprite_base, 1);
    // A moving frame sets the toggle; a blocked one puts it back to 0.
    player_state.player_x = 6;
    frame(0);
    EXPECT_EQ(player_state.player_x, 5);
    EXPECT_EQ(player_state.anim_toggle, 1);
    frame(0);
    EXPECT_EQ(player_state.anim_toggle, 0);
}

struct SpeedCase {
    int16_t period;
    uint16_t psycho;
    int pixels_in_60_frames;
};

TEST_F(PlayerTest, SpeedLeavesOutOneFrameInEverySkipPeriod) {
    const SpeedCase cases[] = {
        {3, 0, 40}, // levels 0, 1: 2 of 3 frames
        {4, 0, 45}, // levels 2..4: 3 of 4
        {5, 0, 48}, // level 5 on: 4 of 5
        {3, 1, 60}, // PSYCHO MODE: every frame, whatever the level
        {5, 1, 60},
    };
    for (const SpeedCase& c : cases) {
        player_reset();
        player_state.player_x = 5; // cell (1, 4), the long corridor, going right
        player_state.player_y = 29;
        player_state.wanted_dir = 'R';
        player_state.moving_dir = 'R';
        player_state.skip_period = c.period;
        player_state.step_counter = 0;
        game_state.psycho_mode = c.psycho;
        for (int i = 0; i < 60; ++i) frame(0);
        EXPECT_EQ(player_state.player_x - 5, c.pixels_in_60_frames) << c.period << " " << c.psycho;
    }
}

TEST_F(PlayerTest, LeftOutFrameNeitherMovesNorAnimates) {
    player_state.skip_period = 3;
    frame(0);
    frame(0);
    const int16_t x = player_state.player_x, phase = player_state.anim_phase,
                  toggle = player_state.anim_toggle;
    frame(0); // the third frame is left out
    EXPECT_EQ(player_state.player_x, x);
    EXPECT_EQ(player_state.anim_phase, phase);
    EXPECT_EQ(player_state.anim_toggle, toggle);
    EXPECT_EQ(player_state.step_counter, 0);
}

TEST_F(PlayerTest, MouthPingPongsOnEverySecondMovingFrame) {
    game_state.psycho_mode = 1;
    player_state.player_x = 5;
    player_state.player_y = 29;
    player_state.moving_dir = player_state.wanted_dir = 'R';
    std::vector<int16_t> phases;
    for (int i = 0; i < 16; ++i) {
        frame(0);
        phases.push_back(player_state.anim_phase);
    }
    const std::vector<int16_t> expected = {2, 2, 3, 3, 2, 2, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3};
    EXPECT_EQ(phases, expected);
}

struct TunnelCase {
    int16_t x;
    Direction dir;
    int16_t after;
};

TEST_F(PlayerTest, TunnelWrapsAtItsOwnPoints) {
    const TunnelCase cases[] = {{2, 'L', 154}, {154, 'R', 1}, {3, 'L', 2}, {153, 'R', 154}};
    game_state.psycho_mode = 1;
    for (const TunnelCase& c : cases) {
        player_state.player_x = c.x;
        player_state.player_y = 85;
        player_state.wanted_dir = player_state.moving_dir = c.dir;
        frame(0);
        EXPECT_EQ(player_state.player_x, c.after) << c.x << c.dir;
        EXPECT_EQ(player_state.player_y, 85);
    }
}

// From the contact (death_state 1, death_timer 90, in the same frame's update) to death_done:
// 90 + 11 + 13 x 8 = 205 updates; drawing before each update shows the living player until
// the ghosts vanish, then death_sprites[phase].
TEST_F(PlayerTest, DeathSequenceLastsItsFramesAndShowsItsSprites) {
    start_background(siren, 1);
    player_state.death_state = 1;
    player_state.death_timer = 90;
    std::vector<int16_t> drawn_phase; // phase shown at each frame's draw, -1 for alive
    int updates = 0;
    int death_tune_at = 0, erase_at = 0;
    while (player_state.death_done == 0 && updates < 1000) {
        drawn_phase.push_back(game_state.ghost_erase_stage == 0 ? -1 : player_state.anim_phase);
        frame(scan_right); // no input is read while dying
        ++updates;
        if (death_tune_at == 0 && mixer_state.bg_sample == &death_tune) death_tune_at = updates;
        if (erase_at == 0 && game_state.ghost_erase_stage == 1) erase_at = updates;
    }
    EXPECT_EQ(updates, 205);
    EXPECT_EQ(erase_at, 90);
    EXPECT_EQ(death_tune_at, 90);
    EXPECT_EQ(player_state.player_x, 77); // it never moved
    EXPECT_EQ(player_state.anim_phase, 14);
    EXPECT_EQ(player_state.player_sprite_base, 25);
    std::vector<int> frames_per_phase(14, 0);
    int alive = 0;
    for (int16_t p : drawn_phase) {
        if (p < 0) {
            ++alive;
        } else {
            ++frames_per_phase[p];
        }
    }
    EXPECT_EQ(alive, 90);
    EXPECT_EQ(frames_per_phase[0], 11);
    for (int p = 1; p < 14; ++p) EXPECT_EQ(frames_per_phase[p], 8) << p;
}

TEST_F(PlayerTest, DeathStepSpritesComeFromTheTableNotTheBase) {
    const std::vector<uint8_t> expected = {7, 14, 1, 8, 25, 25, 26, 26, 26, 27, 27, 27, 28, 28};
    EXPECT_EQ(std::vector<uint8_t>(death_sprites, death_sprites + 14), expected);
    const auto background = block_at(77, 133);
    player_state.death_state = 3;
    game_state.ghost_erase_stage = ghosts_gone;
    player_state.player_sprite_base = 25;
    for (int16_t step = 0; step < 14; ++step) {
        player_state.anim_phase = step;
        player_draw();
        EXPECT_EQ(block_at(77, 133), rendered(background, death_sprites[step])) << step;
        restore_background(77, 133, 1);
    }
}

TEST_F(PlayerTest, DrawSavesTheBackgroundAndShowsBasePlusPhase) {
    const auto background = block_at(77, 133);
    player_draw();
    EXPECT_EQ(player_state.player_drawn, 1);
    EXPECT_EQ(player_state.player_drawn_x, 77);
    EXPECT_EQ(player_state.player_drawn_y, 133);
    EXPECT_EQ(block_at(77, 133), rendered(background, 2));
    restore_background(77, 133, 1);
    EXPECT_EQ(block_at(77, 133), background);
    // Caught but the ghosts not yet gone: still the living sprite.
    player_state.death_state = 1;
    player_state.player_sprite_base = 4;
    player_state.anim_phase = 3;
    player_draw();
    EXPECT_EQ(block_at(77, 133), rendered(background, 7));
}

TEST_F(PlayerTest, InvisibleDuringTheFreezeButStillRecorded) {
    const auto background = block_at(77, 133);
    game_state.freeze_timer = 50;
    player_state.player_x = 80;
    player_draw();
    EXPECT_EQ(player_state.player_drawn, 1);
    EXPECT_EQ(player_state.player_drawn_x, 80);
    EXPECT_EQ(block_at(77, 133), background);
}

} // namespace
