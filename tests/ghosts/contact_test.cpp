// Contact with the player, eating ghosts, the score popup and the eyes' way home.
#include <algorithm>

#include "game/bonus.h"
#include "ghost_fixture.h"
#include "sound/mixer.h"
#include "sound/samples.h"

namespace ghost_test {
namespace {

using Contact = GhostTest;

struct TouchCase {
    int16_t ax, ay, bx, by, touch;
};

// The limit of seven is inclusive and holds on both axes at once: (100,100) and (93,108) are 7
// apart in x but 8 in y, so they do not touch. Negative differences count the same as positive
// ones.
TEST_F(Contact, BoxesTouchWithinSevenPixels) {
    const TouchCase cases[] = {
        {0, 0, 7, 7, 1},       {0, 0, 8, 0, 0},        {0, 0, 0, 8, 0},
        {0, 0, -7, -7, 1},     {0, 0, -8, 0, 0},       {0, 0, 0, -8, 0},
        {0, 0, 0, 0, 1},       {100, 100, 107, 93, 1}, {100, 100, 93, 108, 0},
        {77, 133, 84, 126, 1}, {77, 133, 85, 133, 0},
    };
    for (const TouchCase& c : cases) {
        EXPECT_EQ(boxes_touch(c.ax, c.ay, c.bx, c.by), c.touch)
            << c.ax << "," << c.ay << " / " << c.bx << "," << c.by;
    }
}

// Ghosts free in the maze, out of the player's way unless a test moves them.
class ContactOrder : public GhostTest {
  protected:
    // The ghosts are overridden only after setup_ghosts has placed them. At x 5 they are 72 pixels
    // from the player at x 77, far beyond the touching distance, so a test's result comes only
    // from the ghosts it moves. The points start at 200, the value for the first ghost eaten.
    void SetUp() override {
        GhostTest::SetUp();
        setup_ghosts();
        for (Ghost& g : ghosts) {
            g.x = 5;
            g.y = 173;
            g.house_wait = 0;
        }
        player_state.player_x = 77;
        player_state.player_y = 133;
        game_state.ghost_eat_score = 200;
    }
    // Three pixels to the side is well inside the touching distance. A fright of 0 makes the ghost
    // a catcher, and the default house_wait of 0 makes it free in the maze.
    void touch(Ghost& g, int16_t fright, int16_t house_wait = 0) {
        g.x = static_cast<int16_t>(player_state.player_x + 3);
        g.y = player_state.player_y;
        g.fright = fright;
        g.house_wait = house_wait;
    }
};

// Eight pixels is the nearest distance that does not touch. The ghost is frightened and free, so a
// contact wrongly found here would also show in the score.
TEST_F(ContactOrder, NoTouchNoContact) {
    ghosts[0].fright = 300;
    ghosts[0].x = static_cast<int16_t>(player_state.player_x + 8);
    ghosts[0].y = player_state.player_y;
    EXPECT_EQ(any_ghost_contact(), 0);
    EXPECT_EQ(game_state.score, 0u);
}

// The house wait makes no difference to a ghost that is not frightened: waiting (40), leaving (1)
// or free (0), it catches. A frightened ghost is treated differently for the same waits.
TEST_F(ContactOrder, GhostNotFrightenedCatchesThePlayerAnywhere) {
    const int16_t waits[] = {0, 1, 40};
    for (int16_t house_wait : waits) {
        touch(ghosts[2], 0, house_wait);
        EXPECT_EQ(any_ghost_contact(), 1) << house_wait;
        EXPECT_EQ(ghosts[2].eaten, 0);
    }
}

// Ghosts are taken in index order and the first contact that counts ends the call. Ghost 0 returns
// 1 here, so frightened ghost 1 is neither eaten nor scored, and no freeze begins.
TEST_F(ContactOrder, LowerGhostDecides) {
    touch(ghosts[0], 0);
    touch(ghosts[1], 300);
    EXPECT_EQ(any_ghost_contact(), 1);
    EXPECT_EQ(ghosts[1].eaten, 0);
    EXPECT_EQ(game_state.freeze_timer, 0);
    EXPECT_EQ(game_state.score, 0u);
}

TEST_F(ContactOrder, FrightenedGhostBeforeACatcherIsEatenFirst) {
    touch(ghosts[0], 300);
    touch(ghosts[1], 0);
    EXPECT_EQ(any_ghost_contact(), 2);
    EXPECT_EQ(ghosts[0].eaten, 1);
    EXPECT_EQ(any_ghost_contact(), 1); // next frame: eyes are passed over, ghost 2 catches
}

// A frightened ghost with a nonzero house_wait gives no contact at all: it is not eaten, and it
// does not catch the player either.
TEST_F(ContactOrder, FrightenedInTheHouseOrLeavingItIsLeftAlone) {
    const int16_t waits[] = {40, 1};
    for (int16_t house_wait : waits) {
        touch(ghosts[0], 300, house_wait);
        EXPECT_EQ(any_ghost_contact(), 0) << house_wait;
        EXPECT_EQ(ghosts[0].eaten, 0);
        EXPECT_EQ(ghosts[0].hidden, 0);
    }
    EXPECT_EQ(contact_state.popup_active, 0);
    EXPECT_EQ(game_state.score, 0u);
}

TEST_F(ContactOrder, TwoFrightenedGhostsAreEatenInTwoFrames) {
    touch(ghosts[0], 300);
    touch(ghosts[1], 300);
    EXPECT_EQ(any_ghost_contact(), 2);
    EXPECT_EQ(ghosts[0].eaten, 1);
    EXPECT_EQ(ghosts[0].sprite, 29);
    EXPECT_EQ(ghosts[1].eaten, 0);
    // A value other than 50 is needed so that the check below proves the second ghost restarts the
    // freeze rather than leaving it as it was.
    game_state.freeze_timer = 49; // one frame of the freeze has gone by
    EXPECT_EQ(any_ghost_contact(), 2);
    EXPECT_EQ(ghosts[1].eaten, 1);
    EXPECT_EQ(game_state.freeze_timer, 50);
    EXPECT_EQ(contact_state.popup_x, ghosts[1].x);
    EXPECT_EQ(contact_state.popup_sprite, 34);
    // 200 for the first ghost and 400 for the second.
    EXPECT_EQ(game_state.score, 600u);
    // Both ghosts still overlap the player, but eaten ghosts are passed over.
    EXPECT_EQ(any_ghost_contact(), 0);
}

TEST_F(ContactOrder, FourGhostsScoreAndShowTheirPoints) {
    struct Step {
        uint32_t score;
        int16_t sprite;
    };
    // The points double with each ghost, 200, 400, 800 and 1600, so the running scores are 200,
    // 600, 1400 and 3000. Each value has its own popup sprite, from 33 to 36.
    const Step steps[4] = {{200, 33}, {600, 34}, {1400, 35}, {3000, 36}};
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n + 1);
        touch(ghosts[n], 300);
        // Each ghost gets a different x, still within touching distance, so a popup left at the
        // previous ghost's place would be noticed. The ghosts eaten earlier stay on the player and
        // must not be counted again.
        ghosts[n].x = static_cast<int16_t>(player_state.player_x - n);
        // Clearing the effect makes each ghost start its own sound; otherwise the sample from the
        // previous round would satisfy the check.
        fx_remaining = 0;
        mixer_state.fx_sample = nullptr;
        EXPECT_EQ(any_ghost_contact(), 2);
        EXPECT_EQ(game_state.score, steps[n].score);
        EXPECT_EQ(contact_state.popup_sprite, steps[n].sprite);
        EXPECT_EQ(contact_state.popup_active, 1);
        EXPECT_EQ(contact_state.popup_x, ghosts[n].x);
        EXPECT_EQ(contact_state.popup_y, ghosts[n].y);
        EXPECT_EQ(contact_state.popup_timer, 100);
        EXPECT_EQ(contact_state.popup_drawn, 0);
        EXPECT_EQ(game_state.freeze_timer, 50);
        EXPECT_EQ(ghosts[n].hidden, 1);
        EXPECT_EQ(ghosts[n].eaten, 1);
        EXPECT_EQ(ghosts[n].sprite, 29);
        EXPECT_EQ(mixer_state.fx_sample, &ghost_eaten_sound);
        EXPECT_EQ(mixer_state.fx_loop, 0);
    }
    // Four doublings of 200, the last made after the fourth ghost has scored its 1600.
    EXPECT_EQ(game_state.ghost_eat_score, 3200);
}

// Only the sound is held back: the score and the popup go ahead as usual.
TEST_F(ContactOrder, NoSoundWhileTheExtraLifeSoundPlays) {
    extra_life_playing = 1;
    start_effect(extra_life_sound, 0);
    touch(ghosts[0], 300);
    EXPECT_EQ(any_ghost_contact(), 2);
    EXPECT_EQ(mixer_state.fx_sample, &extra_life_sound);
    EXPECT_EQ(game_state.score, 200u);
    EXPECT_EQ(contact_state.popup_active, 1);
}

// 3200 is beyond the four values that have a picture, so the sprite set beforehand stays. The
// points are still added and doubled.
TEST_F(ContactOrder, UnknownPointsKeepThePopupPicture) {
    contact_state.popup_sprite = 35;
    game_state.ghost_eat_score = 3200;
    touch(ghosts[0], 300);
    EXPECT_EQ(any_ghost_contact(), 2);
    EXPECT_EQ(contact_state.popup_sprite, 35);
    EXPECT_EQ(game_state.score, 3200u);
    EXPECT_EQ(game_state.ghost_eat_score, 6400);
}

// --- the popup -------------------------------------------------------------------------------

TEST_F(Contact, PopupShowsForNinetyNineFrames) {
    Ghost g{};
    ghost_reset(g, 40, 50, 3, 0, roamer);
    game_state.ghost_eat_score = 200;
    ghost_eaten(g);
    for (int call = 1; call <= 99; ++call) {
        // Resetting the drawn position forces every call to write it anew; a value kept from the
        // call before would fail.
        contact_state.popup_drawn_x = 0;
        score_popup_update();
        ASSERT_EQ(contact_state.popup_drawn, 1) << call;
        ASSERT_EQ(contact_state.popup_drawn_x, 40) << call;
        ASSERT_EQ(contact_state.popup_drawn_y, 50) << call;
    }
    // ghost_eaten set the timer to 100, and the hundredth update brings it to 0: it ends the popup
    // instead of drawing, which leaves 99 frames on show.
    score_popup_update();
    EXPECT_EQ(contact_state.popup_active, 0);
    EXPECT_EQ(contact_state.popup_drawn, 0);
    // An update after the end must not bring the popup back.
    score_popup_update();
    EXPECT_EQ(contact_state.popup_drawn, 0);
}

TEST_F(Contact, PopupDrawsOverTheGhostsAndRestoresThem) {
    ASSERT_TRUE(sprites_distinct({{33, 0}})) << "the popup must be told apart from what it covers";
    for (int i = 0; i < back_buffer_bytes; ++i)
        frame_buffer_state.back_buffer[i] = static_cast<uint8_t>(i * 3);
    const auto before = block_at(40, 50);
    Ghost g{};
    ghost_reset(g, 40, 50, 3, 0, roamer);
    game_state.ghost_eat_score = 200;
    ghost_eaten(g);
    score_popup_update();
    EXPECT_NE(block_at(40, 50), before);
    // The popup saves what it covers in slot 6, so restoring that slot at the drawn position must
    // bring back the pattern exactly.
    restore_background(contact_state.popup_drawn_x, contact_state.popup_drawn_y, 6);
    EXPECT_EQ(block_at(40, 50), before);
}

TEST_F(Contact, EatingAgainMovesAndRestartsThePopup) {
    Ghost a{}, b{};
    ghost_reset(a, 40, 50, 3, 0, roamer);
    ghost_reset(b, 90, 20, 3, 0, roamer);
    game_state.ghost_eat_score = 200;
    ghost_eaten(a);
    for (int i = 0; i < 30; ++i) score_popup_update();
    ghost_eaten(b);
    // The 30 updates had used up part of the first popup's time; the second ghost starts a full
    // 100 again, and its 400 points select sprite 34.
    EXPECT_EQ(contact_state.popup_timer, 100);
    EXPECT_EQ(contact_state.popup_sprite, 34);
    score_popup_update();
    EXPECT_EQ(contact_state.popup_drawn_x, 90);
    EXPECT_EQ(contact_state.popup_drawn_y, 20);
}

// --- the eaten ghost through the frames of the round ------------------------------------------

TEST_F(Contact, EatenGhostStaysUnseenForTheFreezeThenRunsAsEyes) {
    // The checks below compare rendered pixels, so they mean something only if these sprites look
    // different from one another.
    ASSERT_TRUE(sprites_distinct({{29, 0}, {23, 0}, {24, 0}}));
    setup_ghosts();
    Ghost& g = ghosts[0];
    g.x = 37;
    g.y = 30; // below the crossing at (37, 29): from there the eyes head right, towards x 77
    g.direction = dir(dir_up);
    g.fright = 300;
    player_state.player_x = 40;
    player_state.player_y = 29;
    game_state.ghost_eat_score = 200;
    clear_back_buffer();
    // The frames of the round loop, as far as the ghost is concerned.
    int frame = 0;
    // The order matters: the old picture is restored before the ghost is drawn, and the block is
    // compared before the popup is drawn, because the popup appears at this same spot.
    for (; frame < 51; ++frame) {
        if (g.drawn != 0) restore_background(g.drawn_x, g.drawn_y, 2);
        if (frame == 0) {
            ASSERT_EQ(any_ghost_contact(), 2);
        } else {
            ASSERT_EQ(any_ghost_contact(), 0); // eyes do not touch
        }
        ghost_draw(g, 2, 16);
        ASSERT_EQ(block_at(37, 30), rendered(37, 30, 0, 0)) << "frame " << frame;
        ghost_update(g);
        ASSERT_EQ(g.x, 37);
        ASSERT_EQ(g.y, 30);
        if (contact_state.popup_active != 0) score_popup_update();
        // The contact in frame 0 sets the timer to 50 and this line already takes one off in that
        // frame, so it reaches 0 in frame 49. The loop limit of 51 only ends a run in which that
        // fails.
        if (game_state.freeze_timer != 0)
            game_state.freeze_timer = static_cast<int16_t>(game_state.freeze_timer - 1);
        if (game_state.freeze_timer == 0) break;
    }
    EXPECT_EQ(frame, 49); // 50 frames with the freeze running
    // The flag is still set when the eyes are drawn below; the ghost_update after that drawing
    // clears it.
    EXPECT_EQ(g.hidden, 1);
    // The first frame after it: the eyes looking left at the spot, then their first step.
    restore_background(g.drawn_x, g.drawn_y, 2);
    ghost_draw(g, 2, 16);
    EXPECT_EQ(block_at(37, 30), rendered(37, 30, 29, 0));
    ghost_update(g);
    EXPECT_EQ(g.hidden, 0);
    EXPECT_EQ(g.y, 29);
    EXPECT_EQ(g.direction, dir(dir_right));
    EXPECT_EQ(g.sprite, 32);
    // Fifty updates have taken the popup timer from 100 to 50, so the points outlast the freeze.
    EXPECT_EQ(contact_state.popup_active, 1); // 49 more frames of points to show
}

TEST_F(Contact, EyesSpriteFollowsTheirDirection) {
    struct Case {
        int16_t x, y;
        Direction d;
        int16_t sprite;
    };
    // In corridors without a turn towards the door.
    const Case cases[] = {{5, 40, dir_down, 30},
                          {5, 40, dir_up, 31},
                          {13, 173, dir_left, 29},
                          {13, 173, dir_right, 32}};
    for (const Case& c : cases) {
        Ghost g = free_ghost(c.x, c.y, c.d, roamer);
        g.eaten = 1;
        eyes_update(g);
        // An unchanged direction shows that the eyes did not turn, so the sprite checked next
        // belongs to the direction of the case.
        EXPECT_EQ(g.direction, dir(c.d));
        EXPECT_EQ(g.sprite, c.sprite) << c.d;
    }
}

TEST_F(Contact, EyesSinkIntoTheHouseAndComeBackToLife) {
    Ghost g = free_ghost(77, 61, dir_right, hunter);
    // These values are set so that the revival shows which fields it clears: fright, anim and
    // skip_count return to 0, while the two bob fields keep what they had.
    g.eaten = 1;
    g.fright = 123;
    g.anim = 4;
    g.skip_count = 2;
    g.bob_step = 1;
    g.bob_timer = 2;
    // The first call both switches eaten from 1 to 2 and moves the ghost to y 62, so 21 calls
    // cover 62 to 82. While sinking, the direction is 0 and the sprite is the downward one, 30.
    for (int16_t y = 62; y <= 82; ++y) {
        ghost_update(g);
        ASSERT_EQ(g.eaten, 2);
        ASSERT_EQ(g.direction, 0);
        ASSERT_EQ(g.sprite, 30);
        ASSERT_EQ(g.x, 77);
        ASSERT_EQ(g.y, y);
    }
    // This call finds the ghost at the bottom and revives it without moving it.
    ghost_update(g); // the 22nd call
    EXPECT_EQ(g.eaten, 0);
    EXPECT_EQ(g.y, 82);
    EXPECT_EQ(g.house_wait, 10);
    EXPECT_EQ(g.direction, dir(dir_up));
    EXPECT_EQ(g.sprite, 21);
    EXPECT_EQ(g.anim, 0);
    EXPECT_EQ(g.fright, 0);
    EXPECT_EQ(g.skip_count, 0);
    EXPECT_EQ(g.bob_step, 1);
    EXPECT_EQ(g.bob_timer, 2);
    EXPECT_EQ(g.personality, hunter);
    EXPECT_EQ(g.speed, always_moves);
    // Revived, it waits nine move frames, then rises straight out of the door.
    for (int i = 0; i < 9; ++i) ghost_update(g);
    EXPECT_EQ(g.house_wait, 1);
    int moves = 0;
    // A house_wait of 1 means the ghost is rising and it changes once the ghost is out, at y 61.
    // The cap of 100 moves keeps a ghost that never gets out from hanging the test.
    while (g.house_wait == 1 && moves < 100) {
        ghost_update(g);
        ++moves;
        ASSERT_EQ(g.x, 77);
    }
    EXPECT_EQ(g.y, 61);
}

// The entrance covers y 61 to 81 at x 77, whatever way the eyes are heading. At y 82, the floor
// that sinking stops at, eaten stays 1.
TEST_F(Contact, EyesEnterFromAnywhereAtTheDoorColumn) {
    const int16_t entries[] = {61, 70, 81};
    for (int16_t y : entries) {
        Ghost g = free_ghost(77, y, dir_left, roamer);
        g.eaten = 1;
        eyes_update(g);
        EXPECT_EQ(g.eaten, 2) << y;
        EXPECT_EQ(g.y, static_cast<int16_t>(y + 1));
    }
    Ghost below = free_ghost(77, 82, dir_left, roamer);
    below.eaten = 1;
    eyes_update(below);
    EXPECT_EQ(below.eaten, 1);
}

TEST_F(Contact, EyesReachTheDoorFromEveryPositionAndDirection) {
    const auto positions = reachable_positions();
    // Without this an empty or tiny set of positions would let the loops below pass while checking
    // next to nothing.
    ASSERT_GT(positions.size(), 1000u);
    int worst = 0;
    for (auto [x, y] : positions) {
        for (Direction d : {dir_left, dir_right, dir_up, dir_down}) {
            Ghost g = free_ghost(x, y, d, roamer);
            g.eaten = 1;
            int frames = 0;
            // The loop ends once the eyes are in the range where they enter the house. Eyes that
            // never arrive stop at 340 frames, one over the bound, and fail the assertion below.
            while (!(g.x == 77 && g.y >= 61 && g.y <= 81) && frames <= 339) {
                eyes_update(g);
                ++frames;
            }
            ASSERT_LE(frames, 339) << "from " << x << "," << y << " going " << d;
            worst = std::max(worst, frames);
        }
    }
    RecordProperty("longest_way_home", worst);
    EXPECT_EQ(worst, 339); // the bound is met: some start takes exactly that long
}

} // namespace
} // namespace ghost_test
