// The maze: its template and live copy, tile meanings, cell lookup, passability, eating.
#pragma once
#include <cstdint>

namespace pc {
class StateCopy;
}

constexpr int maze_columns = 21;
constexpr int maze_rows = 24;
constexpr int maze_cells = maze_columns * maze_rows; // 504
constexpr int maze_edible_items = 178;

// The tunnel's row, and the exit point of the ghost house above its door (top-left pixels).
constexpr int16_t tunnel_y = 85;
constexpr int16_t house_exit_x = 77;
constexpr int16_t house_exit_y = 61;

constexpr char tile_empty = ' ';
constexpr char tile_pellet = '_';
constexpr char tile_energizer = '`';
constexpr char tile_door = 'o';

extern const char maze_template[maze_cells + 1];
extern char maze[maze_cells];

void reset_maze();
void draw_maze();
uint16_t tile_index(int16_t x, int16_t y);
char tile_at(int16_t x, int16_t y);
int16_t can_go_left(int16_t x, int16_t y);
int16_t can_go_right(int16_t x, int16_t y);
int16_t can_go_up(int16_t x, int16_t y);
int16_t can_go_down(int16_t x, int16_t y);
// Eats the pellet or energizer in the cell that a body drawn at (x, y) eats from: its points,
// the chomp, the frightened colour. Returns the tile eaten, or tile_empty.
char eat_at(int16_t x, int16_t y);

void reset_maze_state();
void copy_maze_state(pc::StateCopy& copy);
