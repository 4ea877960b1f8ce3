// A direction of travel: 'L', 'R', 'U', 'D', or ' ' for none.
#pragma once

using Direction = char;

constexpr Direction dir_left = 'L';
constexpr Direction dir_right = 'R';
constexpr Direction dir_up = 'U';
constexpr Direction dir_down = 'D';
constexpr Direction dir_none = ' ';
