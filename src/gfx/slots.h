// The numbers that the round, the player, the ghosts, the fruit and the screens must agree on:
// which save slot keeps the background under each moving thing in play, which DAC entries the
// game animates, and the colours it puts in them.
#pragma once
#include <cstdint>

// A colour as the DAC holds it.
struct Rgb {
    uint8_t r, g, b; // 6-bit DAC values
};

// Save slots of the play screen (the screens between games keep their own).
constexpr uint8_t player_slot = 1;
constexpr uint8_t ghost_slots[4] = {2, 3, 4, 5}; // ghosts 1..4
constexpr uint8_t popup_slot = 6;                // an eaten ghost's points
constexpr uint8_t fruit_slot = 7;
constexpr uint8_t black_square_slot = 9; // saved from a black corner: erases the lives row

// DAC entries that change while the program runs.
constexpr uint8_t dac_black = 0;
constexpr uint8_t dac_walls = 1;
constexpr uint8_t dac_energizer = 3;
constexpr uint8_t dac_frightened = 9; // frightened ghosts; also the configuration's values

constexpr Rgb energizer_colour{62, 40, 0};
constexpr Rgb frightened_colour{1, 1, 58};
