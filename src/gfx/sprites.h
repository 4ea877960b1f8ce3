// The pictures of the sprite sheet by number, as draw_sprite takes them (1 to 45). The asset
// generator's catalogue describes the same pictures by these names. A figure that turns has a
// first picture per direction; a ghost's two frames follow each other.
#pragma once
#include <cstdint>

constexpr int sprite_size = 16; // each picture is 16 x 16 pixels

// The player: each direction's mouth sequence starts here; the lives row shows picture 3.
constexpr uint8_t sprite_player_left = 1;
constexpr uint8_t sprite_player_lives_icon = 3;
constexpr uint8_t sprite_player_right = 4;
constexpr uint8_t sprite_player_down = 8;
constexpr uint8_t sprite_player_up = 11; // 11 to 14, also the jump of the information screen
constexpr uint8_t sprite_player_last = 14;

constexpr uint8_t sprite_ghost_left = 15;
constexpr uint8_t sprite_ghost_down = 17;
constexpr uint8_t sprite_ghost_up = 19;
constexpr uint8_t sprite_ghost_right = 21;
constexpr uint8_t sprite_ghost_last = 22;

constexpr uint8_t sprite_frightened_first = 23;
constexpr uint8_t sprite_frightened_second = 24;

constexpr uint8_t sprite_dying_first = 25; // the last steps of the death sequence
constexpr uint8_t sprite_dying_outline = 27;
constexpr uint8_t sprite_dying_last = 28;

constexpr uint8_t sprite_eyes_left = 29;
constexpr uint8_t sprite_eyes_down = 30;
constexpr uint8_t sprite_eyes_up = 31;
constexpr uint8_t sprite_eyes_right = 32;

// An eaten ghost's points: 200, 400, 800, 1600.
constexpr uint8_t sprite_ghost_points_first = 33;
constexpr uint8_t sprite_ghost_points_wide = 35; // 800 and 1600 use the full width
constexpr uint8_t sprite_ghost_points_last = 36;

constexpr uint8_t sprite_cherries = 37;
constexpr uint8_t sprite_strawberry = 38;
constexpr uint8_t sprite_orange = 39;
constexpr uint8_t sprite_mystery = 40;
constexpr uint8_t sprite_fruit_points_first = 41; // the points of fruits 37 to 40
constexpr uint8_t sprite_fruit_points_last = 44;

constexpr uint8_t sprite_startled_ghost = 45;
constexpr uint8_t sprite_last = 45;
