// The ghosts' level tables as the game's documentation gives them, written out for the tests
// independently of the game's own arrays: eight rows, each the personality (1 roams, 9 chases,
// 10 hunts) and the speed of ghosts 1 to 4, the levels that take each row, and the fright time.
#pragma once
#include <cstdint>

namespace level_rows {

struct Row {
    int16_t personality[4];
    int16_t speed[4];
};

inline constexpr Row rows[8] = {
    {{1, 1, 1, 1}, {3, 2, 3, 2}},   {{1, 1, 1, 10}, {2, 2, 3, 3}},   {{1, 1, 10, 10}, {2, 3, 2, 2}},
    {{1, 1, 9, 9}, {2, 5, 2, 3}},   {{1, 10, 9, 9}, {3, 5, 3, 3}},   {{1, 10, 10, 9}, {4, 3, 3, 3}},
    {{10, 10, 9, 9}, {3, 5, 3, 4}}, {{1, 10, 10, 10}, {3, 5, 5, 3}},
};

// Levels 0 to 15 take the rows in pairs; from 16 on the last four rows come round again.
inline constexpr int row_of_level[32] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7,
                                         4, 4, 5, 5, 6, 6, 7, 7, 4, 4, 5, 5, 6, 6, 7, 7};

// The row of any level: past 31 the cycle of eight levels goes on, and only the level's low
// byte counts.
inline const Row& of_level(long level) {
    const long low = level & 0xFF;
    return rows[row_of_level[low < 32 ? low : 16 + (low - 16) % 8]];
}

// The frames of fright an energizer gives, by level; every level from 8 on has the last.
inline constexpr int16_t fright_frames[8] = {750, 650, 650, 500, 450, 400, 350, 300};

inline int16_t fright_of_level(long level) {
    return fright_frames[level < 8 ? level : 7];
}

} // namespace level_rows
