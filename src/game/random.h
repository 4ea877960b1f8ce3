// The game's only source of chance: an R250 shift register (250 words, lags 250 and 103),
// started from a built-in state, plus the generator that can build such a state.
#pragma once
#include <array>
#include <cstdint>

namespace pc {
class StateCopy;
}

constexpr int r250_words = 250;

// A reset starts the register from the built-in state.
struct RandomState {
    uint16_t r250_state[r250_words] = {};
    int16_t r250_index = 0;
    uint32_t lcg_seed = 1;
};
extern RandomState random_state;

extern const std::array<uint16_t, r250_words> r250_builtin_state; // built into the program

uint16_t rand250();
void lcg_srand(uint16_t seed);
uint16_t lcg_rand();
void r250_init(uint16_t seed);

void reset_random();
void copy_random_state(pc::StateCopy& copy);
