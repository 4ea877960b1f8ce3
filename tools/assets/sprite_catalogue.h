// What each of the 45 sprites is, which pixel values it may hold, how far its figure may reach
// and the colour offsets the game draws it with. The generator checks the sprite sources against
// this list; the contact sheet draws every sprite once per offset.
#pragma once
#include <vector>

#include "gfx/sprites.h"

struct SpriteKind {
    int first, last;          // sprite numbers, inclusive
    const char* what;         // for messages and the contact sheet
    std::vector<int> values;  // opaque pixel values allowed (0 means opaque black)
    std::vector<int> offsets; // colour offsets added when drawn
    int last_column;          // rightmost column the figure may use
};

constexpr int sprite_last_row = 12; // rows 13 to 15 stay empty in every sprite

inline const std::vector<SpriteKind>& sprite_kinds() {
    static const std::vector<SpriteKind> kinds = {
        {sprite_player_left, sprite_player_last, "player", {2}, {0}, 12},
        {sprite_ghost_left, sprite_ghost_last, "ghost", {0, 1, 2}, {16, 19, 22, 25}, 13},
        {sprite_frightened_first, sprite_frightened_second, "frightened ghost", {8, 9}, {0}, 13},
        {sprite_dying_first, sprite_dying_outline - 1, "dying player", {0, 2}, {0}, 12},
        {sprite_dying_outline, sprite_dying_last, "dying player", {2}, {0}, 12},
        {sprite_eyes_left, sprite_eyes_right, "eyes of an eaten ghost", {8, 16}, {0}, 14},
        {sprite_ghost_points_first, sprite_ghost_points_wide - 1, "ghost score", {0, 10}, {0}, 14},
        {sprite_ghost_points_wide, sprite_ghost_points_last, "ghost score", {0, 10}, {0}, 15},
        {sprite_cherries, sprite_cherries, "cherries", {8, 12, 44}, {0}, 14},
        {sprite_strawberry, sprite_strawberry, "strawberry", {8, 11, 12}, {0}, 14},
        {sprite_orange, sprite_orange, "orange", {11, 13}, {0}, 14},
        {sprite_mystery, sprite_mystery, "mystery bonus", {8}, {0}, 14},
        {sprite_fruit_points_first, sprite_fruit_points_last, "bonus score", {10}, {0}, 14},
        {sprite_startled_ghost, sprite_startled_ghost, "startled ghost", {0, 1, 2}, {25}, 14},
    };
    return kinds;
}

// The kind of sprite n (1..45), or nullptr.
inline const SpriteKind* sprite_kind(int n) {
    for (const SpriteKind& k : sprite_kinds()) {
        if (n >= k.first && n <= k.last) return &k;
    }
    return nullptr;
}
