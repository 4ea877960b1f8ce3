// The maze: template, cells, passability and eating.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "flow/program.h"
#include "flow/round.h"
#include "flow/round_test_support.h"
#include "game/maze.h"
#include "game/player.h"
#include "game/state.h"
#include "gfx/frame_buffer.h"
#include "gfx/palette.h"
#include "ghosts/contact.h"
#include "ghosts/ghost.h"
#include "pc/vga.h"
#include "sound/mixer.h"
#include "sound/samples.h"

namespace {

using glouto_test::CleanProgram;

// The tests write into the global maze, so each one starts from a freshly refilled copy. The base
// set-up runs first, then reset_maze.
class MazeTest : public CleanProgram {
  protected:
    void SetUp() override {
        CleanProgram::SetUp();
        reset_maze();
    }
};

// Body coordinate that centres a body on a cell. Cell n starts at screen pixel 8n and the body's
// coordinate is 3 less, so cell 10 gives 77 and cell 0 gives -3.
int16_t aligned(int cell) {
    return static_cast<int16_t>(8 * cell - 3);
}

// Cells are stored row by row, so (10, 4) is index 10 + 21 * 4 = 94. There is no bounds check;
// callers must stay inside the maze.
char cell(int column, int row) {
    return maze[column + maze_columns * row];
}

// Leaves one edible item in the maze, at (column, row).
void only_item_at(int column, int row, char item) {
    // Walls and the door stay. With the other items gone, a position that rounds to a neighbouring
    // cell eats nothing, and the eaten count stays at 0.
    for (auto& c : maze) {
        if (c == tile_pellet || c == tile_energizer) c = tile_empty;
    }
    // Written after the loop, which would otherwise clear this item too.
    maze[column + maze_columns * row] = item;
}

TEST_F(MazeTest, TemplateHoldsTheCountedItemsAndTheKnownCells) {
    // strlen stops at the first zero byte, so this also proves that no cell in the template is
    // coded as zero.
    EXPECT_EQ(std::strlen(maze_template), static_cast<size_t>(maze_cells));
    int pellets = 0, energizers = 0;
    for (char c : maze) {
        pellets += c == tile_pellet;
        energizers += c == tile_energizer;
    }
    EXPECT_EQ(pellets, 174);
    EXPECT_EQ(energizers, 4);
    EXPECT_EQ(pellets + energizers, maze_edible_items);
    for (auto [column, row] : {std::pair{1, 2}, {19, 2}, {1, 17}, {19, 17}}) {
        EXPECT_EQ(cell(column, row), tile_energizer) << column << "," << row;
    }
    EXPECT_EQ(cell(10, 17), tile_empty); // the player's start cell holds no pellet
    for (int column = 9; column <= 11; ++column) EXPECT_EQ(cell(column, 9), tile_door);
    // The two side stretches of the tunnel row hold no pellets; the first ones stand at columns 5
    // and 15, mirrored about column 10.
    for (int column : {0, 1, 2, 3, 4, 16, 17, 18, 19, 20}) EXPECT_EQ(cell(column, 11), tile_empty);
    EXPECT_EQ(cell(5, 11), tile_pellet);
    EXPECT_EQ(cell(15, 11), tile_pellet);
}

TEST_F(MazeTest, ResetMazeRefillsEatenCells) {
    // Index 22 is cell (1, 1) and index 0 the corner cell. The refill must copy every cell, not
    // only the edible ones.
    maze[22] = tile_empty;
    maze[0] = tile_empty;
    reset_maze();
    EXPECT_EQ(0, std::memcmp(maze, maze_template, maze_cells));
}

TEST_F(MazeTest, TileIndexRoundsToTheCellUnderTheCentre) {
    // The index is (x + 3) / 8 + 21 * ((y + 3) / 8), so coordinates 8n - 3 to 8n + 4 belong to
    // cell n. For (77, 133) that is 80 / 8 = 10 and 136 / 8 = 17, giving 367.
    struct Case {
        int16_t x, y;
        uint16_t index;
    };
    const Case cases[] = {
        {77, 133, 10 + 17 * 21}, // the player's start, cell (10, 17)
        {-3, -3, 0},             // aligned with cell (0, 0)
        {4, 4, 0},               // (4 + 3) / 8 = 0
        {5, 5, 1 + 1 * 21},      // aligned with cell (1, 1)
        {12, 12, 1 + 1 * 21},    // 15 / 8 = 1
        {13, 13, 2 + 2 * 21},    // 16 / 8 = 2
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tile_index(c.x, c.y), c.index) << c.x << "," << c.y;
    }
    EXPECT_EQ(tile_at(77, 133), tile_empty);
    EXPECT_EQ(tile_at(77, 69), tile_door); // cell (10, 9)
    EXPECT_EQ(tile_at(aligned(1), aligned(2)), tile_energizer);
}

// A body position with the exact 0 or 1 expected from each of the four passability tests.
struct Probe {
    int16_t x, y;
    int16_t left, right, up, down;
    const char* where;
};

TEST_F(MazeTest, PassabilityProbesAtKnownPlaces) {
    // The pair (5, 29) and (6, 29) shows the two-cell rule: at x 6 the body overlaps columns 1 and
    // 2, so up and down need both neighbours open, while left is open because one pixel remains
    // before alignment.
    const Probe probes[] = {
        {77, 133, 1, 1, 0, 0, "the player's start, cell (10, 17)"},
        {2, 85, 1, 1, 0, 0, "left tunnel mouth"},
        {154, 85, 1, 1, 0, 0, "right tunnel mouth"},
        {5, 5, 0, 1, 0, 1, "top-left corner cell (1, 1)"},
        {77, 61, 1, 1, 0, 0, "above the house door: the door blocks going down"},
        {5, 29, 0, 1, 1, 1, "junction at cell (1, 4)"},
        {6, 29, 1, 1, 0, 0, "one pixel past the junction: both probes must be open"},
        {69, 133, 1, 1, 1, 0, "cell (9, 17), a way up"},
        {53, 133, 1, 1, 0, 1, "cell (7, 17), a way down"},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(can_go_left(p.x, p.y), p.left) << p.where;
        EXPECT_EQ(can_go_right(p.x, p.y), p.right) << p.where;
        EXPECT_EQ(can_go_up(p.x, p.y), p.up) << p.where;
        EXPECT_EQ(can_go_down(p.x, p.y), p.down) << p.where;
    }
}

// For a body aligned with an inner cell, each test answers whether the neighbouring cell is
// passable: every wall piece and the door block, corridors, pellets and energizers do not.
TEST_F(MazeTest, EveryWallPieceAndTheDoorBlockAlignedBodies) {
    // Codes from 'a' upwards block, the door's included; empty cells, pellets and energizers have
    // codes below it.
    auto passable = [](int column, int row) { return cell(column, row) < 'a'; };
    int blocked_by_wall = 0, blocked_by_door = 0;
    // The outer ring is left out because its neighbours would lie outside the maze array.
    for (int row = 1; row < maze_rows - 1; ++row) {
        for (int column = 1; column < maze_columns - 1; ++column) {
            const int16_t x = aligned(column), y = aligned(row);
            EXPECT_EQ(can_go_left(x, y), passable(column - 1, row) ? 1 : 0) << column << "," << row;
            EXPECT_EQ(can_go_right(x, y), passable(column + 1, row) ? 1 : 0)
                << column << "," << row;
            EXPECT_EQ(can_go_up(x, y), passable(column, row - 1) ? 1 : 0) << column << "," << row;
            EXPECT_EQ(can_go_down(x, y), passable(column, row + 1) ? 1 : 0) << column << "," << row;
            // Counts the blocked downward moves from passable cells, split by what blocks them, so
            // that the sweep is known to have met both a door and walls.
            if (passable(column, row) && !passable(column, row + 1)) {
                ++(cell(column, row + 1) == tile_door ? blocked_by_door : blocked_by_wall);
            }
        }
    }
    EXPECT_EQ(blocked_by_door, 3); // the door cells seen from the corridor above
    EXPECT_GT(blocked_by_wall, 0);
    for (char piece = 'a'; piece <= 'o'; ++piece) {
        // Replaces cell (10, 16) with each wall code in turn, so codes that the template may not
        // place above a corridor are tested as well.
        maze[10 + 16 * 21] = piece; // above the start cell
        EXPECT_EQ(can_go_up(77, 133), 0) << piece;
    }
}

struct EatCase {
    int16_t drawn_x, drawn_y;
    bool eaten;
    const char* why;
};

// A pellet at cell (10, 4) (aligned x 77, y 29): the +6 of the eating cell is 3 pixels early
// from the left and above, 4 pixels early from the right and below.
TEST_F(MazeTest, EatingUsesTheDrawnPositionRoundedBySix) {
    // The eating cell is (drawn + 6) / 8 on each axis. From the left, 74 gives 80 / 8 = 10 but 73
    // gives 79 / 8 = 9; from the right, 81 gives 87 / 8 = 10 but 82 gives 88 / 8 = 11. Vertically,
    // 26 to 33 give row 4.
    const EatCase cases[] = {
        {74, 29, true, "3 before aligned, from the left"},
        {73, 29, false, "4 before, from the left"},
        {81, 29, true, "4 before aligned, from the right"},
        {82, 29, false, "5 before, from the right"},
        {77, 26, true, "3 before, from above"},
        {77, 25, false, "4 before, from above"},
        {77, 33, true, "4 before, from below"},
        {77, 34, false, "5 before, from below"},
    };
    for (const EatCase& c : cases) {
        reset_maze();
        only_item_at(10, 4, tile_pellet);
        game_state.pellets_eaten = 0;
        player_state.player_x = 0; // eating must not look at the present position
        player_state.player_y = 0;
        player_state.player_drawn_x = c.drawn_x;
        player_state.player_drawn_y = c.drawn_y;
        eat_at_player();
        EXPECT_EQ(cell(10, 4) == tile_empty, c.eaten) << c.why;
        EXPECT_EQ(game_state.pellets_eaten, c.eaten ? 1 : 0) << c.why;
    }
}

TEST_F(MazeTest, PelletScoresTenAndIsErasedFromMazeAndScreen) {
    // Puts the maze into the back buffer first, so that the later check for zeros concerns a drawn
    // screen.
    draw_maze();
    game_state.score = 90;
    game_state.pellets_eaten = 5;
    player_state.player_drawn_x = 77;
    player_state.player_drawn_y = 29;
    EXPECT_EQ(eat_at_player(), tile_pellet);
    EXPECT_EQ(game_state.score, 100u);
    EXPECT_EQ(game_state.pellets_eaten, 6);
    EXPECT_EQ(cell(10, 4), tile_empty);
    // Cell (10, 4) covers the 8 by 8 pixels from x 80, y 32, and every one must be cleared.
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(frame_buffer_state.back_buffer[(32 + r) * 320 + 80 + c], 0);
    }
    EXPECT_EQ(eat_at_player(), tile_empty); // nothing left there
    EXPECT_EQ(game_state.score, 100u);
    EXPECT_EQ(game_state.pellets_eaten, 6);
}

TEST_F(MazeTest, NothingHappensOnEmptyCellsAndWalls) {
    // By the +6 rounding these are the empty start cell (10, 17), the corner cell (0, 0) and the
    // door cell (10, 9). All three report tile_empty, whatever code the cell holds.
    for (auto [x, y] : {std::pair<int16_t, int16_t>{77, 133}, {-3, -3}, {77, 69}}) {
        player_state.player_drawn_x = x;
        player_state.player_drawn_y = y;
        EXPECT_EQ(eat_at_player(), tile_empty);
    }
    EXPECT_EQ(game_state.score, 0u);
    EXPECT_EQ(game_state.pellets_eaten, 0);
    EXPECT_EQ(mixer_state.fx_sample, nullptr);
    EXPECT_EQ(game_state.chomp_pending, 0);
}

TEST_F(MazeTest, ChompStartsWhenTheEffectChannelIsIdleElseItIsDeferred) {
    player_state.player_drawn_x = 77;
    player_state.player_drawn_y = 29;
    eat_at_player();
    // With no effect playing, eating starts the sample at once, and its full length is still to be
    // played.
    EXPECT_EQ(mixer_state.fx_sample, &chomp);
    EXPECT_EQ(fx_remaining, chomp.length);
    EXPECT_EQ(game_state.chomp_pending, 0);

    start_effect(fruit_sound, 0);
    // Moves one cell left to (9, 4), since the pellet at column 10 is already gone.
    player_state.player_drawn_x = 69;
    eat_at_player();
    EXPECT_EQ(mixer_state.fx_sample, &fruit_sound); // not cut off
    EXPECT_EQ(game_state.chomp_pending, 1);
}

// An energizer eaten as a round frame takes it: the maze's part, then the ghosts'.
void eat_energizer() {
    // A failed ASSERT leaves only this helper, before the ghosts are frightened; the calling test
    // carries on.
    ASSERT_EQ(eat_at_player(), tile_energizer);
    frighten_ghosts();
}

struct FrightCase {
    uint16_t level;
    int16_t fright;
};

TEST_F(MazeTest, EnergizerScoresFiftyAndFrightensEveryGhostThatIsNotEyes) {
    // The time falls with the level and stays at 300 from level 7; level 40 checks a value far
    // beyond the last change.
    const FrightCase cases[] = {{0, 750}, {1, 650}, {2, 650}, {3, 500}, {4, 450},
                                {5, 400}, {6, 350}, {7, 300}, {8, 300}, {40, 300}};
    for (const FrightCase& c : cases) {
        reset_maze();
        game_state.level = c.level;
        game_state.score = 1000;
        game_state.pellets_eaten = 0;
        // These start away from their expected results, so the checks pass only if the energizer
        // really resets them.
        game_state.ghost_eat_score = 1600;
        palette_state.fright_flashing = 1;
        palette_state.flash_counter = 7;
        // Clears what the previous case left in the ghosts before they are set up again.
        for (Ghost& g : ghosts) g = Ghost{};
        setup_ghosts();
        // Two ghosts are eyes, with different nonzero eaten values and different fright times, to
        // show that neither field is touched in either state.
        ghosts[1].eaten = 1;
        ghosts[1].fright = 3;
        ghosts[2].eaten = 2;
        ghosts[2].fright = 0;
        player_state.player_drawn_x = aligned(1);
        player_state.player_drawn_y = aligned(2);
        eat_energizer();
        EXPECT_EQ(game_state.score, 1050u) << c.level;
        EXPECT_EQ(game_state.pellets_eaten, 1) << c.level;
        EXPECT_EQ(cell(1, 2), tile_empty);
        EXPECT_EQ(game_state.ghost_eat_score, 200);
        EXPECT_EQ(palette_state.fright_flashing, 0);
        EXPECT_EQ(palette_state.flash_counter, 0);
        // The DAC holds three bytes per colour, red, green and blue, so entry 9 starts at byte 27.
        const uint8_t* dac9 = pc::dac() + 3 * 9;
        EXPECT_EQ(dac9[0], 1);
        EXPECT_EQ(dac9[1], 1);
        EXPECT_EQ(dac9[2], 50);
        EXPECT_EQ(ghosts[0].fright, c.fright) << c.level;
        EXPECT_EQ(ghosts[3].fright, c.fright) << c.level; // in the house: frightened too
        EXPECT_EQ(ghosts[1].fright, 3);                   // eyes left alone
        EXPECT_EQ(ghosts[2].fright, 0);
        EXPECT_EQ(ghosts[1].eaten, 1);
        EXPECT_EQ(ghosts[2].eaten, 2);
    }
}

TEST_F(MazeTest, SecondEnergizerRestartsTheFrightAndTheGhostScore) {
    setup_ghosts();
    player_state.player_drawn_x = aligned(1);
    player_state.player_drawn_y = aligned(2);
    eat_energizer();
    // A nearly spent fright and a raised ghost score, so that a restart differs from adding to
    // them or leaving them alone.
    ghosts[0].fright = 12;
    game_state.ghost_eat_score = 800;
    // Only x changes; y still points at row 2, where cell (19, 2) holds another energizer.
    player_state.player_drawn_x = aligned(19);
    eat_energizer();
    EXPECT_EQ(ghosts[0].fright, 750);
    EXPECT_EQ(game_state.ghost_eat_score, 200);
    // Two energizers at 50 each; the ghost score is not part of this total.
    EXPECT_EQ(game_state.score, 100u);
}

} // namespace
