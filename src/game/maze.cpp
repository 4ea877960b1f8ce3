/*
 * Keeps the live maze and answers where a body may go and what it eats. reset_maze copies the
 * template into `maze`; drawing, lookups and eating all work on that copy, so an eaten pellet
 * stays gone until the next reset. Bodies are given by their top-left pixel and cells are 8 pixels
 * wide, so each lookup adds a bias before dividing. The tile characters do double duty as glyph
 * numbers and, by their order, as the test for what blocks movement.
 */
#include "game/maze.h"

#include "pc/state_copy.h"

#include "game/state.h"
#include "gfx/frame_buffer.h"
#include "gfx/palette.h"
#include "gfx/slots.h"
#include "sound/mixer.h"

// 21 columns x 24 rows, row 0 at the top.
const char maze_template[maze_cells + 1] = "abbbbbbbbbnbbbbbbbbbc"
                                           "f_________f_________f"
                                           "f`abc_abc_f_abc_abc`f"
                                           "f_dbe_dbe_j_dbe_dbe_f"
                                           "f___________________f"
                                           "f_abc_g_hbnbi_g_abc_f"
                                           "f_dbe_f___f___f_dbe_f"
                                           "f_____lbi j hbk_____f"
                                           "dbbbc_f       f_abbbe"
                                           "    f_f aoooc f_f    "
                                           "hbbbe_j f   f j_dbbbi"
                                           "     _  f   f  _     "
                                           "hbbbc_g dbbbe g_abbbi"
                                           "    f_f       f_f    "
                                           "abbbe_j hbnbi j_dbbbc"
                                           "f_________f_________f"
                                           "f_hbc_hbi_j_hbi_abi_f"
                                           "f`__f_____ _____f__`f"
                                           "lbi_j_g_hbnbi_g_j_hbk"
                                           "f_____f___f___f_____f"
                                           "f_abbbmbc_f_abmbbbc_f"
                                           "f_dbbbbbe_j_dbbbbbe_f"
                                           "f___________________f"
                                           "dbbbbbbbbbbbbbbbbbbbe";

// Has no room for the template's terminator, so it must not be handled as a C string.
char maze[maze_cells];

namespace {

constexpr int cell_size = 8;
constexpr int centre_bias = 3; // tile_index: the cell under a body's centre
constexpr int eating_bias = 6; // eat_at rounds differently
// The pellet and energizer characters lie just below 'a' in ASCII and the space far below, so they
// are open; the wall letters and the door's 'o' block. A new tile has to be placed on the right
// side of this limit.
constexpr signed char first_wall = 'a';

constexpr uint8_t colour_walls = 1;
constexpr uint8_t colour_pellet = 15;
constexpr uint8_t colour_energizer = 3;
constexpr uint8_t colour_door = 4;

constexpr uint32_t pellet_points = 10;
constexpr uint32_t energizer_bonus = 40; // an energizer scores this plus a pellet's 10
constexpr int16_t first_ghost_points = 200;

constexpr Rgb frightened_blue{1, 1, 50};

uint8_t tile_colour(char tile) {
    switch (tile) {
    case tile_pellet: return colour_pellet;
    case tile_energizer: return colour_energizer;
    case tile_door: return colour_door;
    default: return colour_walls; // walls, and the blank corridor glyph
    }
}

bool passable(char tile) {
    return static_cast<signed char>(tile) < first_wall;
}

int16_t both_passable(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return passable(tile_at(x1, y1)) && passable(tile_at(x2, y2)) ? 1 : 0;
}

int16_t add(int16_t a, int b) {
    return static_cast<int16_t>(a + b);
}

} // namespace

void reset_maze() {
    // Stops at the terminator, so the template must fill every cell; a shorter one would leave old
    // tiles at the end.
    for (int i = 0; maze_template[i] != '\0'; ++i) maze[i] = maze_template[i];
}

void draw_maze() {
    for (int row = 0; row < maze_rows; ++row) {
        for (int column = 0; column < maze_columns; ++column) {
            const char tile = maze[column + maze_columns * row];
            draw_glyph(static_cast<int16_t>(cell_size * column),
                       static_cast<int16_t>(cell_size * row), static_cast<uint8_t>(tile),
                       tile_colour(tile));
        }
    }
}

// For a body at (77, 133), column is 80 / 8 = 10 and row is 136 / 8 = 17, giving index 10 + 17 *
// 21 = 367. The unsigned casts turn a small negative sum into a huge one: x = -4 gives column
// 8191, which tile_at then rejects.
uint16_t tile_index(int16_t x, int16_t y) {
    const uint16_t column =
        static_cast<uint16_t>(static_cast<uint16_t>(x + centre_bias) / cell_size);
    const uint16_t row = static_cast<uint16_t>(static_cast<uint16_t>(y + centre_bias) / cell_size);
    return static_cast<uint16_t>(column + row * maze_columns);
}

// A position off the maze has no cell: it reads as a wall instead of memory beyond the maze.
char tile_at(int16_t x, int16_t y) {
    const uint16_t index = tile_index(x, y);
    return index < maze_cells ? maze[index] : 'b';
}

// Probes one pixel beyond the leading edge at both ends of the body's 8-pixel side, so a body must
// be lined up to enter a one-cell corridor. At y = 133 both probes fall in row 17; at y = 134 they
// fall in rows 17 and 18, and both cells must be open.
int16_t can_go_left(int16_t x, int16_t y) {
    return both_passable(add(x, -1), add(y, 7), add(x, -1), y);
}
int16_t can_go_right(int16_t x, int16_t y) {
    // From x = 77 the probe at 85 already reads column 11, so a body stops exactly when its own
    // cell is filled and the next is a wall.
    return both_passable(add(x, 8), add(y, 7), add(x, 8), y);
}
int16_t can_go_up(int16_t x, int16_t y) {
    return both_passable(add(x, 7), add(y, -1), x, add(y, -1));
}
int16_t can_go_down(int16_t x, int16_t y) {
    return both_passable(add(x, 7), add(y, 8), x, add(y, 8));
}

namespace {

// Leaves an effect that is still playing alone and only notes that a chomp is due.
void start_chomp() {
    if (fx_remaining == 0) {
        start_effect(chomp, 0);
    } else {
        game_state.chomp_pending = 1;
    }
}

// Handles score and colour only; the tile that eat_at returns tells the caller to frighten the
// ghosts. A second energizer puts the ghost score back to 200 even while the first still has
// effect.
void energize() {
    game_state.score += energizer_bonus;
    game_state.ghost_eat_score = first_ghost_points;
    palette_state.fright_flashing = 0;
    palette_state.flash_counter = 0;
    set_dac(dac_frightened, frightened_blue.r, frightened_blue.g, frightened_blue.b);
}

} // namespace

char eat_at(int16_t x, int16_t y) {
    // With a bias of 6 a body moving right eats from column 11 at x = 82, where tile_index changes
    // only at x = 85; moving left it reaches column 9 at x = 73 instead of 76. Sharing one bias
    // would shift the moment of eating.
    const int column = (x + eating_bias) >> 3;
    const int row = (y + eating_bias) >> 3;
    const int index = column + maze_columns * row;
    // The index is signed here, so a place above the maze comes out negative and eats nothing.
    if (index < 0 || index >= maze_cells) return tile_empty;
    const char tile = maze[index];
    if (tile != tile_pellet && tile != tile_energizer) return tile_empty;
    start_chomp();
    if (tile == tile_energizer) energize();
    // Emptying the cell makes later calls at the same place return tile_empty, so a standing
    // player scores once.
    maze[index] = tile_empty;
    draw_glyph(static_cast<int16_t>(cell_size * column), static_cast<int16_t>(cell_size * row),
               tile_empty, 0);
    // Energizers are counted as pellets too and also earn the 10 points below, which makes 50 for
    // each.
    ++game_state.pellets_eaten;
    game_state.score += pellet_points;
    return tile;
}

void copy_maze_state(pc::StateCopy& copy) {
    copy.field(maze);
}

void reset_maze_state() {
    // Writes zero bytes, not the template. They would read as open cells, so reset_maze has to run
    // before anything moves.
    for (auto& cell : maze) cell = 0;
}
