// What each of the 45 sprites is, which pixel values it may hold, how far its figure may reach
// and the colour offsets the game draws it with. The generator checks the sprite sources against
// this list; the contact sheet draws every sprite once per offset.
#pragma once
#include <vector>

struct SpriteKind {
    int first, last;          // sprite numbers, inclusive
    const char* what;         // for messages and the contact sheet
    std::vector<int> values;  // opaque pixel values allowed (0 means opaque black)
    std::vector<int> offsets; // colour offsets added when drawn
    int last_column;          // rightmost column the figure may use
};

constexpr int sprite_size = 16;
constexpr int sprite_last_row = 12; // rows 13 to 15 stay empty in every sprite

inline const std::vector<SpriteKind>& sprite_kinds() {
    static const std::vector<SpriteKind> kinds = {
        {1, 14, "player", {2}, {0}, 12},
        {15, 22, "ghost", {0, 1, 2}, {16, 19, 22, 25}, 13},
        {23, 24, "frightened ghost", {8, 9}, {0}, 13},
        {25, 26, "dying player", {0, 2}, {0}, 12},
        {27, 28, "dying player", {2}, {0}, 12},
        {29, 32, "eyes of an eaten ghost", {8, 16}, {0}, 14},
        {33, 34, "ghost score", {0, 10}, {0}, 14},
        {35, 36, "ghost score", {0, 10}, {0}, 15},
        {37, 37, "cherries", {8, 12, 44}, {0}, 14},
        {38, 38, "strawberry", {8, 11, 12}, {0}, 14},
        {39, 39, "orange", {11, 13}, {0}, 14},
        {40, 40, "mystery bonus", {8}, {0}, 14},
        {41, 44, "bonus score", {10}, {0}, 14},
        {45, 45, "startled ghost", {0, 1, 2}, {25}, 14},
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
