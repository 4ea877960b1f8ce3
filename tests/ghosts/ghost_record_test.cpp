// The ghost record: per-level setup, reset values, drawing, and the turn away from the player.
#include "ghost_fixture.h"
#include "ghosts/level_rows.h"

namespace ghost_test {
namespace {

using GhostRecord = GhostTest;

// Checks single ghost routines by writing their inputs straight into shared state
// (game_state.level, game_state.freeze_timer, player_state, the maze, the back buffer), making the
// call and reading back the ghost record or the pixels. GhostTest resets the session and the maze
// before each test, but the passes of a loop inside one test share that state, so a pass must set
// again whatever its call depends on. Setup is compared with hand-written rows, drawing with
// pictures made by draw_sprite, and fleeing and fright with tables of expected directions and
// frame counts.
struct RowCase {
    uint16_t level;
    int16_t personality[4];
    int16_t speed[4];
};

// The rows as the level table gives them, copied independently of the game's own table.
constexpr int16_t row0_p[4] = {1, 1, 1, 1}, row0_s[4] = {3, 2, 3, 2};
// The number in a name is the row's index in the level table. Rows 3 and 6 have no constants here;
// the sweep over all rows in level_rows.h covers them.
constexpr int16_t row1_p[4] = {1, 1, 1, 10}, row1_s[4] = {2, 2, 3, 3};
constexpr int16_t row2_p[4] = {1, 1, 10, 10}, row2_s[4] = {2, 3, 2, 2};
constexpr int16_t row4_p[4] = {1, 10, 9, 9}, row4_s[4] = {3, 5, 3, 3};
constexpr int16_t row5_p[4] = {1, 10, 10, 9}, row5_s[4] = {4, 3, 3, 3};
constexpr int16_t row7_p[4] = {1, 10, 10, 10}, row7_s[4] = {3, 5, 5, 3};

// Taking the arrays by reference to exactly four elements makes a row of another length a compile
// error. The values are copied one by one because C++ arrays cannot be assigned.
RowCase row_case(uint16_t level, const int16_t (&p)[4], const int16_t (&s)[4]) {
    RowCase c{level, {}, {}};
    for (int i = 0; i < 4; ++i) {
        c.personality[i] = p[i];
        c.speed[i] = s[i];
    }
    return c;
}

// The levels sit at the places where the choice of row could slip: both halves of a pair (0 and
// 1), the end of the first pass (15 takes row 7), the return to row 4 at 16 and again at 24, and
// the largest low byte, 255. Level 258 has low byte 2 and so must take the same row as level 2.
TEST_F(GhostRecord, SetupChoosesTheRowByLevel) {
    const RowCase cases[] = {
        row_case(0, row0_p, row0_s),
        row_case(1, row0_p, row0_s),
        row_case(2, row1_p, row1_s),
        row_case(5, row2_p, row2_s),
        row_case(15, row7_p, row7_s),
        row_case(16, row4_p, row4_s),
        row_case(17, row4_p, row4_s),
        row_case(18, row5_p, row5_s),
        row_case(22, row7_p, row7_s),
        row_case(24, row4_p, row4_s),
        row_case(31, row7_p, row7_s),
        row_case(255, row7_p, row7_s),
        // Only the low byte of the level counts.
        row_case(256, row0_p, row0_s),
        row_case(258, row1_p, row1_s),
    };
    for (const RowCase& c : cases) {
        // setup_ghosts takes no argument and reads the level from game_state, so the level has to
        // be stored first.
        game_state.level = c.level;
        setup_ghosts();
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(ghosts[n].personality, c.personality[n])
                << "level " << c.level << " ghost " << n + 1;
            EXPECT_EQ(ghosts[n].speed, c.speed[n]) << "level " << c.level << " ghost " << n + 1;
        }
    }
}

// Running to 599 takes the low byte past its wrap at 256 and again at 512. Level 300, for example,
// has low byte 44, which folds to 16 + (44 - 16) % 8 = 20 and so to row 6.
TEST_F(GhostRecord, EveryLevelTakesItsRowOfPersonalitiesAndSpeeds) {
    for (uint16_t lvl = 0; lvl < 600; ++lvl) {
        const level_rows::Row& row = level_rows::of_level(lvl);
        game_state.level = lvl;
        setup_ghosts();
        for (int n = 0; n < 4; ++n) {
            // ASSERT ends the test at the first wrong level, so one bad row does not report itself
            // again for hundreds of levels.
            ASSERT_EQ(ghosts[n].personality, row.personality[n])
                << "level " << lvl << " ghost " << n + 1;
            ASSERT_EQ(ghosts[n].speed, row.speed[n]) << "level " << lvl << " ghost " << n + 1;
        }
    }
}

TEST_F(GhostRecord, SetupPlacesTheGhostsAndResetsEveryField) {
    struct Start {
        int16_t x, y, house_wait;
    };
    // Ghost 1 starts at the exit point with no wait; the other three start inside the house, each
    // with twice the wait of the one before.
    const Start starts[4] = {{77, 61, 0}, {70, 78, 40}, {77, 80, 80}, {84, 82, 160}};
    // Each field set here gets a value that differs from the one expected after setup, so a field
    // that setup_ghosts forgets to reset shows up as a failure. A new field in the record needs a
    // line both here and in the checks below.
    for (Ghost& g : ghosts) {
        g.drawn = 1;
        g.drawn_x = 9;
        g.drawn_y = 9;
        g.anim = 7;
        g.skip_count = 4;
        g.direction = 0;
        g.bob_step = 1;
        g.bob_timer = 1;
        g.fright = 123;
        g.eaten = 2;
        g.hidden = 1;
        g.sprite = 30;
    }
    game_state.level = 3;
    setup_ghosts();
    for (int n = 0; n < 4; ++n) {
        const Ghost& g = ghosts[n];
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(g.x, starts[n].x);
        EXPECT_EQ(g.y, starts[n].y);
        EXPECT_EQ(g.house_wait, starts[n].house_wait);
        EXPECT_EQ(g.drawn, 0);
        EXPECT_EQ(g.drawn_x, 0);
        EXPECT_EQ(g.drawn_y, 0);
        EXPECT_EQ(g.sprite, 21);
        EXPECT_EQ(g.anim, 0);
        EXPECT_EQ(g.skip_count, 0);
        EXPECT_EQ(g.direction, dir(dir_up));
        EXPECT_EQ(g.bob_step, -1);
        EXPECT_EQ(g.bob_timer, 3);
        EXPECT_EQ(g.fright, 0);
        EXPECT_EQ(g.eaten, 0);
        EXPECT_EQ(g.hidden, 0);
    }
}

// --- drawing ---------------------------------------------------------------------------------

struct DrawCase {
    const char* name;
    // The first five values go into the ghost, while freeze goes into game_state.freeze_timer,
    // which ghost_draw reads for itself.
    int16_t sprite, anim, fright, eaten, hidden, freeze;
    int expect_sprite; // 0: nothing drawn
    uint8_t expect_offset;
};

// The cases pin down an order of precedence. Eyes come first: they keep their own sprite whatever
// anim and fright say, and vanish only when hidden is set while the freeze runs. Fright comes
// next, with sprites 23 and 24 and offset 0 in place of the ghost's colour. Otherwise the ghost's
// sprite is used from anim 6 up and the one after it below that, so sprite 15 with anim 5 gives
// 16.
TEST_F(GhostRecord, DrawPicksTheFrameAndColours) {
    const DrawCase cases[] = {
        {"anim 6 shows the first frame", 15, 6, 0, 0, 0, 0, 15, 19},
        {"anim 9 shows the first frame", 21, 9, 0, 0, 0, 0, 21, 19},
        {"anim 5 shows the second frame", 15, 5, 0, 0, 0, 0, 16, 19},
        {"anim 0 shows the second frame", 19, 0, 0, 0, 0, 0, 20, 19},
        {"frightened, anim 6", 15, 6, 40, 0, 0, 0, 23, 0},
        {"frightened, anim 5", 15, 5, 40, 0, 0, 0, 24, 0},
        {"eyes are drawn without offset", 31, 2, 0, 1, 0, 0, 31, 0},
        {"frightened eyes still show the eyes", 29, 8, 40, 1, 0, 0, 29, 0},
        {"hidden eyes show after the freeze", 29, 8, 0, 1, 1, 0, 29, 0},
        {"hidden eyes during the freeze: nothing", 29, 8, 0, 1, 1, 20, 0, 0},
        {"sinking eyes during the freeze are seen", 30, 8, 0, 2, 0, 20, 30, 0},
    };
    // Two identical pictures, or a blank one, would let a wrong choice of sprite pass the
    // comparison below, so the test fails here first.
    if (!sprites_distinct({{15, 19},
                           {16, 19},
                           {20, 19},
                           {21, 19},
                           {23, 0},
                           {24, 0},
                           {29, 0},
                           {30, 0},
                           {31, 0}})) {
        FAIL() << "the sprite sheet must tell these pictures apart";
    }
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        // rendered() draws on a black screen, so the ghost must be drawn on black too for the
        // blocks to match around the sprite.
        clear_back_buffer();
        Ghost g{};
        ghost_reset(g, 40, 50, 3, 0, roamer);
        g.sprite = c.sprite;
        g.anim = c.anim;
        g.fright = c.fright;
        g.eaten = c.eaten;
        g.hidden = c.hidden;
        game_state.freeze_timer = c.freeze;
        ghost_draw(g, 2, 19);
        const auto expected =
            c.expect_sprite == 0
                ? rendered(40, 50, 0, 0)
                : rendered(40, 50, static_cast<uint8_t>(c.expect_sprite), c.expect_offset);
        EXPECT_EQ(block_at(40, 50), expected);
    }
}

// The saved block must be valid even for a ghost that stays unseen, since drawn is set and a later
// restore will copy that block back.
TEST_F(GhostRecord, DrawSavesTheBackgroundEvenWhenNothingIsDrawn) {
    // The step of 7 gives neighbouring pixels different values, so a block saved from a shifted
    // place would not match. Pixel (60, 70) has index 22460 and holds 36; the one to its right
    // holds 43.
    for (int i = 0; i < back_buffer_bytes; ++i)
        frame_buffer_state.back_buffer[i] = static_cast<uint8_t>(i * 7);
    const auto before = block_at(60, 70);
    Ghost g{};
    ghost_reset(g, 60, 70, 3, 0, roamer);
    g.eaten = 1;
    g.hidden = 1;
    game_state.freeze_timer = 50;
    ghost_draw(g, 4, 22);
    EXPECT_EQ(g.drawn, 1);
    EXPECT_EQ(g.drawn_x, 60);
    EXPECT_EQ(g.drawn_y, 70);
    EXPECT_EQ(block_at(60, 70), before);
    clear_back_buffer();
    // The 4 is the same slot number that was given to ghost_draw. With the screen cleared first,
    // the pattern can only come back from the saved copy.
    restore_background(60, 70, 4);
    EXPECT_EQ(block_at(60, 70), before);
}

// --- fleeing ---------------------------------------------------------------------------------

struct FleeCase {
    const char* name;
    int16_t x, y, px, py;
    Direction before, expected;
};

// Together the cases fix the order of trial as down, left, up, right, where a way that leads
// nearer the player is passed over and being level on an axis allows both of its ways. From (37,
// 29) with the player at (10, 100), down and left lead nearer, so up is taken although right is
// open too. The direction before always differs from the expected one, and turning straight back
// is allowed.
TEST_F(GhostRecord, FleeTakesTheFirstOpenWayAwayFromThePlayer) {
    // (37, 29) is a crossing with all four ways open; (13, 29) lies in a corridor running
    // left and right only; (5, 13) in one running up and down only.
    const FleeCase cases[] = {
        {"level with the player: down", 37, 29, 37, 29, dir_right, dir_down},
        {"below the player: down", 37, 29, 100, 5, dir_up, dir_down},
        {"above, player to the right: left", 37, 29, 100, 100, dir_right, dir_left},
        {"above, player to the left: up", 37, 29, 10, 100, dir_down, dir_up},
        {"straight above the player: left", 37, 29, 37, 100, dir_right, dir_left},
        {"top-left corner, straight above: right", 5, 5, 5, 100, dir_up, dir_right},
        {"level, down shut: left", 13, 29, 100, 29, dir_right, dir_left},
        {"level, down shut, player left: right", 13, 29, 5, 29, dir_left, dir_right},
        {"above, up and left shut: right", 13, 29, 5, 100, dir_left, dir_right},
        {"vertical corridor, player below: up", 5, 13, 100, 100, dir_down, dir_up},
    };
    for (const FleeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ghost g = free_ghost(c.x, c.y, c.before, roamer);
        player_state.player_x = c.px;
        player_state.player_y = c.py;
        ghost_flee(g);
        EXPECT_EQ(g.direction, dir(c.expected));
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
    }
}

// With the player at (5, 173) the ways leading away are down and right, and both are refused.
TEST_F(GhostRecord, FleeKeepsTheDirectionWhenNoWayIsOpen) {
    Ghost g = free_ghost(100, 300, dir_right, roamer); // off the maze: every side reads as wall
    ghost_flee(g);
    EXPECT_EQ(g.direction, dir(dir_right));
}

// --- frightening by an energizer -------------------------------------------------------------

TEST_F(GhostRecord, EnergizerFrightTimeByLevel) {
    struct Case {
        uint16_t level;
        int16_t fright;
    };
    const Case cases[] = {{0, 750}, {3, 500}, {7, 300}, {8, 300}, {9, 300}, {40, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The pass before ate the energizer in this cell, so the maze has to be loaded again
        // before the next one can eat it.
        reset_maze();
        game_state.level = c.level;
        setup_ghosts();
        // An eaten ghost must come through untouched: the odd fright value 7 and the heading left
        // would both reveal a change.
        ghosts[2].eaten = 1; // eyes on their way home
        ghosts[2].fright = 7;
        ghosts[2].direction = dir(dir_left);
        player_state.player_drawn_x = 5; // on the energizer of cell (1, 2)
        player_state.player_drawn_y = 13;
        ASSERT_EQ(eat_at_player(), tile_energizer);
        frighten_ghosts();
        EXPECT_EQ(ghosts[0].fright, c.fright);
        EXPECT_EQ(ghosts[1].fright, c.fright); // in the house, frightened all the same
        EXPECT_EQ(ghosts[3].fright, c.fright);
        EXPECT_EQ(ghosts[2].fright, 7);
        EXPECT_EQ(ghosts[2].direction, dir(dir_left));
    }
}

TEST_F(GhostRecord, EnergizerTurnsTheGhostsAway) {
    setup_ghosts();
    // Both positions are needed: eat_at_player looks at the drawn one, while the flight is judged
    // from player_x and player_y.
    player_state.player_x = 5;
    player_state.player_y = 13;
    player_state.player_drawn_x = 5;
    player_state.player_drawn_y = 13;
    ASSERT_EQ(eat_at_player(), tile_energizer);
    frighten_ghosts();
    // Ghost 1 at the exit point, below and right of the player: the way down is the door, so
    // it turns right, away from the player.
    EXPECT_EQ(ghosts[0].direction, dir(dir_right));
    // Fright turns the ghost but does not move it.
    EXPECT_EQ(ghosts[0].x, 77);
    EXPECT_EQ(ghosts[0].y, 61);
}

} // namespace
} // namespace ghost_test
