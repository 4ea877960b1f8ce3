// Ghost steering: the speed rule, the house, the tunnel, and the choice of turn.
#include <string>

#include "gfx/palette.h"
#include "ghost_fixture.h"

namespace ghost_test {
namespace {

using Steering = GhostTest;

// --- speed rule ------------------------------------------------------------------------------

// A ghost kept in the house with a bob timer that never runs out: each move frame lowers
// house_wait by one and nothing else, so the pattern of move frames can be read off it.
std::string move_pattern(int16_t x, int16_t y, int16_t speed, int16_t fright, int frames) {
    // A fresh ghost for each call, so the count that spaces the moves starts anew and the first
    // character of the pattern belongs to the first frame of a cycle.
    Ghost g{};
    // The wait must stay well above 1 for the whole run. At 1 the ghost starts to leave the house
    // and house_wait holds still, so move frames could no longer be read off it.
    ghost_reset(g, x, y, speed, 30000, roamer);
    g.bob_timer = INT16_MAX;
    g.fright = fright;
    std::string pattern;
    for (int i = 0; i < frames; ++i) {
        // house_wait stands in for the position here. The ghost can be put at any x and y the
        // speed rule looks at, even in the tunnel row, without walking away from it during the
        // run.
        const int16_t before = g.house_wait;
        ghost_update(g);
        pattern += g.house_wait != before ? '1' : '0';
    }
    return pattern;
}

// One row of the speed rule. The pattern has one character a frame, '1' for a move frame and '0'
// for a rest frame, and must be as long as the number of frames asked of move_pattern.
struct SpeedCase {
    const char* name;
    int16_t x, y, speed, fright;
    uint16_t psycho;
    const char* pattern;
};

TEST_F(Steering, SpeedRule) {
    // Without fright, psycho mode or the tunnel, a ghost of speed n moves on n - 1 frames and
    // rests on the nth, so speed 3 gives 110. The slower rules rest first: every second frame
    // gives 01, every third 001. Fright outranks the ghost's own speed and the tunnel, and psycho
    // mode shortens its cycle from three frames to two. In the tunnel, psycho mode does not lift
    // the limit of every second frame.
    const SpeedCase cases[] = {
        {"speed 2", 40, 29, 2, 0, 0, "101010101010"},
        {"speed 3", 40, 29, 3, 0, 0, "110110110110"},
        {"speed 4", 40, 29, 4, 0, 0, "111011101110"},
        {"speed 5", 40, 29, 5, 0, 0, "111101111011"},
        {"frightened, speed 2", 40, 29, 2, 500, 0, "001001001001"},
        {"frightened, speed 5", 40, 29, 5, 500, 0, "001001001001"},
        {"frightened, psycho", 40, 29, 3, 500, 1, "010101010101"},
        {"tunnel, left end", 10, 85, 3, 0, 0, "010101010101"},
        {"tunnel, x 24", 24, 85, 5, 0, 0, "010101010101"},
        {"tunnel, x 124", 124, 85, 5, 0, 0, "010101010101"},
        {"tunnel, psycho", 150, 85, 3, 0, 1, "010101010101"},
        {"tunnel, frightened", 10, 85, 3, 500, 0, "001001001001"},
        {"tunnel row, x 25 is outside the zone", 25, 85, 3, 0, 0, "110110110110"},
        {"tunnel row, x 123 is outside the zone", 123, 85, 3, 0, 0, "110110110110"},
        {"x 10 off the tunnel row", 10, 84, 3, 0, 0, "110110110110"},
        {"psycho", 40, 29, 3, 0, 1, "111111111111"},
        {"psycho, speed 2", 40, 29, 2, 0, 1, "111111111111"},
    };
    for (const SpeedCase& c : cases) {
        // Set for each row, zeros included, because the global would otherwise carry over from a
        // psycho row to the next one.
        game_state.psycho_mode = c.psycho;
        // The left side is a std::string, so this compares the text with the row's pattern and not
        // two pointers.
        EXPECT_EQ(move_pattern(c.x, c.y, c.speed, c.fright, 12), c.pattern) << c.name;
    }
}

// Follows one fright from 152 to 0. The time falls on each update, also on frames where the ghost
// rests, and frightened_count gains one for each frame that begins with fright left.
TEST_F(Steering, FrightCountsDownEveryFrameAndFlashesAtTheEnd) {
    Ghost g{};
    ghost_reset(g, 40, 29, 3, 30000, roamer);
    g.fright = 152;
    ghost_update(g); // 151
    EXPECT_EQ(palette_state.fright_flashing, 0);
    ghost_update(g); // 150
    EXPECT_EQ(palette_state.fright_flashing, 0);
    ghost_update(g); // 149: the last 149 frames flash
    EXPECT_EQ(g.fright, 149);
    EXPECT_EQ(palette_state.fright_flashing, 1);
    EXPECT_EQ(frightened_count, 3);
    // From 149, 148 updates leave 1, the last value at which the palette still flashes. The update
    // after it ends both the fright and the flashing.
    for (int i = 0; i < 148; ++i) ghost_update(g);
    EXPECT_EQ(g.fright, 1);
    EXPECT_EQ(palette_state.fright_flashing, 1);
    ghost_update(g);
    EXPECT_EQ(g.fright, 0);
    EXPECT_EQ(palette_state.fright_flashing, 0);
    EXPECT_EQ(frightened_count, 152); // the last frame still counts
    // With no fright left the shared count must stand still: 3 + 148 + 1 frames were frightened,
    // and this one adds nothing.
    ghost_update(g);
    EXPECT_EQ(frightened_count, 152);
}

// In psycho mode the ghost moves on each frame and the skip count is not restarted, so it grows
// for as long as the mode lasts. Wrapped to a negative number, it would hold the ghost still once
// a slower rule compared it with its limit.
TEST_F(Steering, PsychoSkipCountStopsAtItsTopInsteadOfWrapping) {
    game_state.psycho_mode = 1;
    Ghost g{};
    ghost_reset(g, 40, 29, 3, 30000, roamer);
    g.bob_timer = INT16_MAX;
    // Two frames below the top, so the five updates reach the top on the second and try to pass it
    // on the other three.
    g.skip_count = INT16_MAX - 2;
    for (int i = 0; i < 5; ++i) {
        const int16_t before = g.house_wait;
        ghost_update(g);
        EXPECT_EQ(g.house_wait, before - 1) << "frame " << i; // moves every frame all along
    }
    EXPECT_EQ(g.skip_count, INT16_MAX);
    // Frightened after the long count: it moves at once, then every second frame.
    g.fright = 100;
    // The count is far over the fright limit, so the first frame moves and restarts it at 0. From
    // there each second frame moves, which gives 10 three times instead of the 01 of a fresh
    // ghost.
    std::string pattern;
    for (int i = 0; i < 6; ++i) {
        const int16_t before = g.house_wait;
        ghost_update(g);
        pattern += g.house_wait != before ? '1' : '0';
    }
    EXPECT_EQ(pattern, "101010");
}

TEST_F(Steering, PsychoSkipCountIntoTheTunnelAfterALongRound) {
    game_state.psycho_mode = 1;
    Ghost g = free_ghost(26, 85, dir_left, roamer);
    // Starts at the top value, as after a long walk in psycho mode, to show that the held count
    // still works as a count on entering the slow zone at x 24.
    g.skip_count = INT16_MAX;
    ghost_update(g); // still outside the zone at x 26: moves to 25
    ghost_update(g); // x 25: moves to 24
    EXPECT_EQ(g.x, 24);
    EXPECT_EQ(g.skip_count, INT16_MAX);
    ghost_update(g); // in the zone: the count passes the limit, so it moves and restarts
    EXPECT_EQ(g.x, 23);
    EXPECT_EQ(g.skip_count, 0);
    ghost_update(g);
    EXPECT_EQ(g.x, 23);
    ghost_update(g);
    EXPECT_EQ(g.x, 22);
}

// --- states in which the ghost stands still --------------------------------------------------

TEST_F(Steering, AnimationRunsInEveryStateFromZeroToNine) {
    struct Case {
        const char* name;
        int16_t death, freeze;
    };
    const Case cases[] = {{"free", 0, 0}, {"death sequence", 1, 0}, {"freeze", 0, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player_state.death_state = c.death;
        game_state.freeze_timer = c.freeze;
        Ghost g = free_ghost(5, 40, dir_down, roamer);
        // One short of the last step, so two updates show both the 9 and the return to 0.
        g.anim = 8;
        ghost_update(g);
        EXPECT_EQ(g.anim, 9);
        ghost_update(g);
        EXPECT_EQ(g.anim, 0);
    }
}

// Standing still means more than keeping the position: the skip count, the fright time, the shared
// fright count and the random sequence must all be left as they were.
TEST_F(Steering, DeathSequenceAndFreezeStopTheGhost) {
    struct Case {
        const char* name;
        int16_t death, freeze, eaten;
        bool fright_counts;
    };
    const Case cases[] = {
        {"death sequence", 1, 0, 0, false},
        {"death sequence stops eyes too", 1, 0, 1, false},
        {"freeze", 0, 50, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player_state.death_state = c.death;
        game_state.freeze_timer = c.freeze;
        // The count is shared by all ghosts and lives on between the cases, so each one starts it
        // from 0.
        frightened_count = 0;
        Ghost g = free_ghost(5, 40, dir_down, roamer);
        // Eyes carry no fright, so the eaten case starts at 0 and the other two start with time
        // that could be seen to run down.
        g.fright = c.eaten != 0 ? 0 : 200;
        g.eaten = c.eaten;
        // The index moves on with each random draw. Finding it unchanged shows that a halted ghost
        // does not use up draws, which would shift the turns made later.
        const auto r250_before = random_state.r250_index;
        // Twenty frames hold several moves even under the slowest rule, one move in three, so a
        // ghost still at its start was stopped by its state and not by its rest frames.
        for (int i = 0; i < 20; ++i) ghost_update(g);
        EXPECT_EQ(g.x, 5);
        EXPECT_EQ(g.y, 40);
        EXPECT_EQ(g.skip_count, 0);
        EXPECT_EQ(g.fright, c.eaten != 0 ? 0 : 200);
        EXPECT_EQ(frightened_count, 0);
        EXPECT_EQ(random_state.r250_index, r250_before);
    }
}

// The freeze spares an eaten ghost, while the death sequence in the test above stops it as well.
// The two states therefore cannot share one check.
TEST_F(Steering, EyesKeepMovingDuringTheFreeze) {
    game_state.freeze_timer = 50;
    Ghost g = free_ghost(5, 40, dir_down, roamer);
    g.eaten = 1; // eaten earlier: not hidden any more
    ghost_update(g);
    EXPECT_EQ(g.y, 41);
}

// --- the house -------------------------------------------------------------------------------

TEST_F(Steering, SecondGhostBobsThenLeavesTheHouse) {
    setup_ghosts(); // level 0: ghost 2 has speed 2, so its move frames are the odd frames
    // A reference into the shared array, so the updates below act on the ghost that setup_ghosts
    // prepared.
    Ghost& g = ghosts[1];
    ASSERT_EQ(g.speed, 2);
    ASSERT_EQ(g.house_wait, 40);
    // Heights after the bob steps, which come on move frames 3, 5, 7 and so on up to 39. Move 3
    // reads entry 0 (77), move 21 reads entry 9 (84) and move 39 the last entry (77).
    const int16_t bob_y[19] = {77, 76, 77, 78, 79, 80, 81, 82, 83, 84,
                               85, 84, 83, 82, 81, 80, 79, 78, 77};
    int16_t y = 78;
    int16_t sprite = 21;
    for (int move = 1; move <= 39; ++move) {
        ghost_update(g);
        SCOPED_TRACE(move);
        if (move >= 3 && move % 2 == 1) {
            y = bob_y[(move - 3) / 2];
            // Sprite 17 looks down and 19 up. The sprite follows the step after the turn: on
            // reaching 76 (entry 1) it is already 17, and on reaching 85 (entry 10) it is already
            // 19.
            sprite = (move - 3) / 2 >= 1 && (move - 3) / 2 <= 9 ? 17 : 19;
        }
        EXPECT_EQ(g.x, 70);
        EXPECT_EQ(g.y, y);
        EXPECT_EQ(g.sprite, sprite);
        // The wait falls on each move frame, with or without a bob step, and reaches 1 after move
        // 39. That value starts the way out.
        EXPECT_EQ(g.house_wait, 40 - move);
        // A copy, not a reference, since g itself changes in the next update.
        const Ghost before = g;
        ghost_update(g); // the rest frame changes nothing but the animation
        EXPECT_EQ(g.y, before.y);
        EXPECT_EQ(g.house_wait, before.house_wait);
        EXPECT_EQ(g.bob_timer, before.bob_timer);
    }
    // On the way out the ghost first goes sideways to the exit column, x 77, one pixel a move
    // frame, keeping the height at which the bobbing left it. The wait stays at 1 and marks the
    // ghost as leaving.
    for (int16_t x = 71; x <= 77; ++x) {
        ghost_update(g);
        ghost_update(g);
        EXPECT_EQ(g.x, x);
        EXPECT_EQ(g.y, 77);
        EXPECT_EQ(g.sprite, 21);
        EXPECT_EQ(g.house_wait, 1);
    }
    // Then straight up to y 61, 16 move frames from 77. Here the updates run in the order rest,
    // move, because move 39 was followed by its rest frame and the first update of each pair below
    // that moved.
    for (int16_t up = 76; up >= 61; --up) {
        ghost_update(g);
        ghost_update(g);
        EXPECT_EQ(g.x, 77);
        EXPECT_EQ(g.y, up);
        EXPECT_EQ(g.sprite, 19);
        EXPECT_EQ(g.house_wait, 1);
    }
    // The next move frame frees it and takes its first step: up is the wall above the exit,
    // both sides are open, and the random turn (three draws) picks the right.
    set_draws(1, 9, 4);
    ghost_update(g);
    EXPECT_EQ(g.house_wait, 0);
    EXPECT_EQ(g.x, 77);
    EXPECT_EQ(g.y, 61);
    EXPECT_EQ(g.direction, dir(dir_right));
    // Three draws belong to one random turn, so the index shows that exactly one was made on this
    // frame.
    EXPECT_EQ(random_state.r250_index, 3);
    ghost_update(g); // rest frame
    ghost_update(g);
    EXPECT_EQ(g.x, 78);
}

// Checks the turning points themselves, from the change of bob_step, apart from any speed rule:
// this ghost has no rest frames.
TEST_F(Steering, BobbingTurnsAtTheTwoBounds) {
    Ghost g{};
    ghost_reset(g, 70, 78, always_moves, 30000, roamer);
    int16_t low = g.y, high = g.y;
    std::string turns;
    for (int i = 0; i < 200; ++i) {
        const int16_t step = g.bob_step;
        ghost_update(g);
        low = std::min(low, g.y);
        high = std::max(high, g.y);
        // Notes the height after the update, which is the bound the ghost has just reached when
        // its step turns.
        if (g.bob_step != step) turns += std::to_string(g.y) + " ";
    }
    EXPECT_EQ(low, 76);
    EXPECT_EQ(high, 85);
    // Twelve characters are the first four turns, three characters each, with the upper bound
    // first because the ghost sets out upwards from 78.
    EXPECT_EQ(turns.substr(0, 12), "76 85 76 85 ");
}

// A start inside the house, the sprite of the first step, and the number of move frames to the
// exit at (77, 61).
struct LeaveCase {
    int16_t x, y;
    int16_t first_sprite;
    int moves;
};

TEST_F(Steering, LeavingSlidesToTheExitWithoutLookingAtWalls) {
    // The moves are the sideways distance plus the climb, as the two are done one after the other:
    // from (84, 82) it is 7 to the left and 21 up. The third start is already in the exit column
    // and climbs at once.
    const LeaveCase cases[] = {
        {70, 78, 21, 7 + 17},
        {84, 82, 15, 7 + 21},
        {77, 80, 19, 19},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.x);
        Ghost g{};
        // A wait of 1 makes the ghost leave on its first update, without bobbing.
        ghost_reset(g, c.x, c.y, always_moves, 1, roamer);
        ghost_update(g);
        EXPECT_EQ(g.sprite, c.first_sprite);
        for (int i = 1; i < c.moves; ++i) ghost_update(g);
        EXPECT_EQ(g.x, 77);
        EXPECT_EQ(g.y, 61);
        // Arriving does not free the ghost. The wait drops to 0 only on the next move frame, so
        // the steering of a free ghost cannot begin before the exit is reached.
        EXPECT_EQ(g.house_wait, 1);
        ghost_update(g);
        EXPECT_EQ(g.house_wait, 0);
    }
}

TEST_F(Steering, FrightenedGhostInTheHouseKeepsBobbing) {
    Ghost g{};
    ghost_reset(g, 70, 78, 2, 40, roamer);
    g.fright = 600;
    // Fright allows one move in three, so nine frames lower the wait from 40 to 37. Speed 2 alone
    // would make five moves. The third move is the first with a bob step, from 78 to 77, while the
    // fright time falls on all nine frames.
    for (int i = 0; i < 9; ++i) ghost_update(g); // three move frames
    EXPECT_EQ(g.house_wait, 37);
    EXPECT_EQ(g.y, 77);
    EXPECT_EQ(g.fright, 591);
}

// --- the tunnel and blocked ghosts ----------------------------------------------------------

TEST_F(Steering, GhostRunsRoundTheTunnelBothWays) {
    Ghost g = free_ghost(30, 85, dir_left, roamer);
    // The bound on i makes a ghost that misses the far side fail the check below instead of
    // looping for ever.
    for (int i = 0; i < 200 && g.x != 150; ++i) ghost_update(g);
    EXPECT_EQ(g.x, 150);
    g.direction = dir(dir_right);
    for (int i = 0; i < 10 && g.x != 3; ++i) ghost_update(g);
    EXPECT_EQ(g.x, 3);
    EXPECT_EQ(g.y, 85);
}

TEST_F(Steering, BlockedWithNoSideOpenStaysPut) {
    Ghost g = free_ghost(100, 300, dir_left, chaser); // off the maze: walls all round
    for (int i = 0; i < 10; ++i) ghost_update(g);
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.direction, dir(dir_left));
}

// --- turns -----------------------------------------------------------------------------------

struct Draws {
    // Bit 0 of r and the comparison of a with b choose the side. With a > b, an odd r means right
    // or up and an even r left or down. With a <= b a roamer takes the opposite side, and a hunter
    // does not turn.
    uint16_t r, a, b;
};
// For turns that should draw nothing; draws_used 0 in the same row shows that they did not.
constexpr Draws no_draws{0, 0, 0};

// One step and the turn made on arrival. The end position differs from the start by one pixel, or
// not at all when the way ahead is blocked, and draws_used is 0 or 3 because a random turn takes
// its three values together.
struct TurnCase {
    const char* name;
    int16_t x, y; // before the step
    Direction before;
    int16_t personality, fright, px, py;
    Draws draws;
    int16_t end_x, end_y;
    Direction expected;
    int16_t draws_used;
};

// (37, 29) is a crossing with all four ways open, reached from below from (37, 30) and from
// the left from (36, 29). (5, 29) has the right open but not the left. (149, 5) is the top
// right corner: going up it is blocked, with left and down open. (5, 40) lies in a corridor
// with no side open.
TEST_F(Steering, TurnsByModeAndDirection) {
    // A chase looks only across the direction of travel: a ghost going up compares x, one going
    // right compares y, and level with the player it keeps straight on. A blocked hunter first
    // takes the open side and then tries its random turn from there, so up becomes left and then
    // down. A roamer tries its random turn first and takes the open side only if it is still
    // blocked.
    const TurnCase cases[] = {
        // chaser
        {"chase: player right", 37, 30, dir_up, chaser, 0, 140, 29, no_draws, 37, 29, dir_right, 0},
        {"chase: player left", 37, 30, dir_up, chaser, 0, 20, 180, no_draws, 37, 29, dir_left, 0},
        {"chase: player straight below", 37, 30, dir_up, chaser, 0, 37, 180, no_draws, 37, 29,
         dir_up, 0},
        {"chase: player above", 36, 29, dir_right, chaser, 0, 140, 5, no_draws, 37, 29, dir_up, 0},
        {"chase: player below", 36, 29, dir_right, chaser, 0, 140, 173, no_draws, 37, 29, dir_down,
         0},
        {"chase: player on the same row", 36, 29, dir_right, chaser, 0, 140, 29, no_draws, 37, 29,
         dir_right, 0},
        {"chase: blocked, turns to the open side", 149, 5, dir_up, chaser, 0, 149, 180, no_draws,
         149, 5, dir_left, 0},
        {"chase, frightened: at random",
         37,
         30,
         dir_up,
         chaser,
         99,
         140,
         29,
         {1, 2, 3},
         37,
         29,
         dir_left,
         3},
        // hunter
        {"hunt: chase turn first",
         37,
         30,
         dir_up,
         hunter,
         0,
         140,
         29,
         {0, 9, 1},
         37,
         29,
         dir_right,
         0},
        {"hunt: a > b, r 1", 37, 30, dir_up, hunter, 0, 37, 180, {1, 9, 1}, 37, 29, dir_right, 3},
        {"hunt: a > b, r 0", 37, 30, dir_up, hunter, 0, 37, 180, {0, 9, 1}, 37, 29, dir_left, 3},
        {"hunt: a <= b, no turn", 37, 30, dir_up, hunter, 0, 37, 180, {0, 1, 9}, 37, 29, dir_up, 3},
        {"hunt: a = b, no turn", 37, 30, dir_up, hunter, 0, 37, 180, {1, 5, 5}, 37, 29, dir_up, 3},
        {"hunt: blocked turn, then reverses",
         149,
         5,
         dir_up,
         hunter,
         0,
         149,
         180,
         {0, 9, 1},
         149,
         5,
         dir_down,
         3},
        {"hunt: blocked turn kept",
         149,
         5,
         dir_up,
         hunter,
         0,
         149,
         180,
         {0, 1, 9},
         149,
         5,
         dir_left,
         3},
        {"hunt, frightened: no chase, a <= b no turn",
         37,
         30,
         dir_up,
         hunter,
         99,
         57,
         29,
         {0, 1, 9},
         37,
         29,
         dir_up,
         3},
        {"hunt, frightened: a > b",
         37,
         30,
         dir_up,
         hunter,
         99,
         57,
         29,
         {0, 9, 1},
         37,
         29,
         dir_left,
         3},
        // roamer
        {"roam: a > b, r 1", 37, 30, dir_up, roamer, 0, 5, 173, {1, 9, 1}, 37, 29, dir_right, 3},
        {"roam: a > b, r 0", 37, 30, dir_up, roamer, 0, 5, 173, {0, 9, 1}, 37, 29, dir_left, 3},
        {"roam: a < b, r 0", 37, 30, dir_up, roamer, 0, 5, 173, {0, 1, 9}, 37, 29, dir_right, 3},
        {"roam: a < b, r 1", 37, 30, dir_up, roamer, 0, 5, 173, {1, 1, 9}, 37, 29, dir_left, 3},
        {"roam: a = b counts as a <= b",
         37,
         30,
         dir_up,
         roamer,
         0,
         5,
         173,
         {0, 7, 7},
         37,
         29,
         dir_right,
         3},
        {"roam: only bit 0 of r counts",
         37,
         30,
         dir_up,
         roamer,
         0,
         5,
         173,
         {0xFFFE, 9, 1},
         37,
         29,
         dir_left,
         3},
        {"roam: unsigned comparison",
         37,
         30,
         dir_up,
         roamer,
         0,
         5,
         173,
         {1, 0x8000, 0x7FFF},
         37,
         29,
         dir_right,
         3},
        {"roam, going right: a > b, r 1",
         36,
         29,
         dir_right,
         roamer,
         0,
         5,
         173,
         {1, 9, 1},
         37,
         29,
         dir_up,
         3},
        {"roam, going right: a > b, r 0",
         36,
         29,
         dir_right,
         roamer,
         0,
         5,
         173,
         {0, 9, 1},
         37,
         29,
         dir_down,
         3},
        {"roam, going right: a < b, r 0",
         36,
         29,
         dir_right,
         roamer,
         0,
         5,
         173,
         {0, 1, 9},
         37,
         29,
         dir_up,
         3},
        {"roam, going right: a < b, r 1",
         36,
         29,
         dir_right,
         roamer,
         0,
         5,
         173,
         {1, 1, 9},
         37,
         29,
         dir_down,
         3},
        {"roam: the side picked is shut",
         5,
         30,
         dir_up,
         roamer,
         0,
         140,
         173,
         {0, 9, 1},
         5,
         29,
         dir_up,
         3},
        {"roam: no side open, three draws all the same",
         5,
         39,
         dir_down,
         roamer,
         0,
         140,
         173,
         {1, 9, 1},
         5,
         40,
         dir_down,
         3},
        {"roam: blocked, random turn first",
         149,
         5,
         dir_up,
         roamer,
         0,
         5,
         173,
         {0, 9, 1},
         149,
         5,
         dir_left,
         3},
        {"roam: blocked, no random turn",
         149,
         5,
         dir_up,
         roamer,
         0,
         5,
         173,
         {1, 9, 1},
         149,
         5,
         dir_left,
         3},
        {"roam, frightened", 37, 30, dir_up, roamer, 99, 5, 173, {1, 1, 9}, 37, 29, dir_left, 3},
        // Near the player every ghost hunts.
        {"roam, player 20 px right: chases",
         37,
         30,
         dir_up,
         roamer,
         0,
         57,
         29,
         {1, 1, 9},
         37,
         29,
         dir_right,
         0},
        {"roam, player 40 px right: at random",
         37,
         30,
         dir_up,
         roamer,
         0,
         77,
         29,
         {1, 1, 9},
         37,
         29,
         dir_left,
         3},
        {"roam, player near: a <= b, no turn",
         37,
         30,
         dir_up,
         roamer,
         0,
         37,
         50,
         {1, 1, 9},
         37,
         29,
         dir_up,
         3},
        {"chase, player near: hunts",
         37,
         30,
         dir_up,
         chaser,
         0,
         37,
         50,
         {1, 9, 1},
         37,
         29,
         dir_right,
         3},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ghost g = free_ghost(c.x, c.y, c.before, c.personality);
        g.fright = c.fright;
        if (c.fright != 0) g.skip_count = 2; // the fright rule moves on the third frame
        player_state.player_x = c.px;
        player_state.player_y = c.py;
        set_draws(c.draws.r, c.draws.a, c.draws.b);
        ghost_update(g);
        EXPECT_EQ(g.x, c.end_x);
        EXPECT_EQ(g.y, c.end_y);
        EXPECT_EQ(g.direction, dir(c.expected));
        // The number of draws is part of the behaviour: one more or fewer would shift the random
        // values that later turns receive.
        EXPECT_EQ(random_state.r250_index, c.draws_used);
        // Fright and a near player change how the ghost steers for that frame only. Its own
        // personality must not be overwritten, or it could not go back to it.
        EXPECT_EQ(g.personality, c.personality);
    }
}

// The sprite must be chosen from the direction of the step, before the turn replaces it. In the
// first case the ghost steps up and shows 19 although its direction is already right, whose sprite
// 21 appears with the next step.
TEST_F(Steering, SpriteShowsTheStepTakenNotTheTurn) {
    struct Case {
        int16_t x, y;
        Direction step;
        int16_t px, py;
        Direction turn;
        int16_t sprite;
    };
    // Each chaser steps onto the crossing at (37, 29) and turns there towards the player.
    const Case cases[] = {{37, 30, dir_up, 140, 29, dir_right, 19},
                          {37, 28, dir_down, 140, 29, dir_right, 17},
                          {36, 29, dir_right, 140, 5, dir_up, 21},
                          {38, 29, dir_left, 140, 173, dir_down, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Ghost g = free_ghost(c.x, c.y, c.step, chaser);
        player_state.player_x = c.px;
        player_state.player_y = c.py;
        ghost_update(g);
        EXPECT_EQ(g.direction, dir(c.turn));
        EXPECT_EQ(g.sprite, c.sprite);
    }
}

TEST_F(Steering, RoamingGhostTurnsAtEveryCrossing) {
    // At the crossing both sides are open: whatever the draws, a roaming ghost turns.
    for (uint16_t r = 0; r < 2; ++r) {
        // Covers a below, above and equal to b, each with r even and odd. The first pair names its
        // type so that the other two can be plain braces.
        for (const auto& ab : {std::pair<uint16_t, uint16_t>{1, 9}, {9, 1}, {4, 4}}) {
            Ghost g = free_ghost(37, 30, dir_up, roamer);
            set_draws(r, ab.first, ab.second);
            ghost_update(g);
            // Either side counts as a turn, since the ghost arrived going up. Which side belongs
            // to which draws is checked in the table of turns.
            EXPECT_TRUE(g.direction == dir(dir_left) || g.direction == dir(dir_right));
        }
    }
}

TEST_F(Steering, FrightenedChaserWandersThenChasesAgain) {
    Ghost g = free_ghost(37, 30, dir_up, chaser);
    g.fright = 5;
    g.skip_count = 2; // the fright rule moves on this frame
    player_state.player_x = 140;
    player_state.player_y = 173;
    set_draws(1, 1, 9); // a <= b, r 1: left, away from the player
    ghost_update(g);
    EXPECT_EQ(g.y, 29);
    EXPECT_EQ(g.direction, dir(dir_left));
    EXPECT_EQ(random_state.r250_index, 3);
    // The fright is over long before the next crossing at (5, 29); there it chases again:
    // down towards the player, where a random turn with the zero draws now due goes up.
    for (int i = 0; i < 200 && g.x != 5; ++i) ghost_update(g);
    EXPECT_EQ(g.fright, 0);
    EXPECT_EQ(g.x, 5);
    EXPECT_EQ(g.y, 29);
    EXPECT_EQ(g.direction, dir(dir_down));
}

// --- near_player ------------------------------------------------------------------------------

struct NearCase {
    int16_t gx, gy, px, py, near;
};

TEST_F(Steering, NearPlayer) {
    // The limits fit a box from 16 px before the ghost's position to 32 px beyond it, touched by a
    // player whose far edge lies 13 px from its own position. For a ghost at x 37 the box starts
    // at 21: a player at 8 reaches 21 and is near, one at 7 reaches 20 and is not. Both axes must
    // pass.
    const NearCase cases[] = {
        {37, 29, 57, 29, 1}, // 20 px right
        {37, 29, 77, 29, 0}, // 40 px right
        {37, 29, 69, 29, 1}, // 32 px right
        {37, 29, 70, 29, 0}, // 33 px right
        {37, 29, 8, 29, 1},  // 29 px left
        {37, 29, 7, 29, 0},  // 30 px left
        {37, 29, 37, 61, 1}, // 32 px below
        {37, 29, 37, 62, 0},
        {37, 40, 37, 11, 1}, // 29 px above
        {37, 40, 37, 10, 0},
        {37, 29, 69, 61, 1}, // both at their limits
        {37, 29, 69, 62, 0},
        {37, 29, 70, 61, 0},
        // Near the left and top edges the box starts at 0, not below it.
        {5, 29, -13, 29, 1},
        {5, 29, -14, 29, 0}, // with the box at -11 the player's right edge (-1) would be in it
        {37, 5, 37, -13, 1},
        {37, 5, 37, -14, 0},
        {0, 0, -13, -13, 1},
    };
    for (const NearCase& c : cases) {
        EXPECT_EQ(near_player(c.gx, c.gy, c.px, c.py), c.near)
            << c.gx << "," << c.gy << " player " << c.px << "," << c.py;
    }
}

} // namespace
} // namespace ghost_test
