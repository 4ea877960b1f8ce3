/*
 * Provides two random generators that share random_state: rand250, an XOR shift register, and
 * lcg_rand, a linear congruential one. The second also fills the register, through fill_state,
 * which is constexpr so that the same code builds the built-in table during compilation and a
 * seeded one at run time. reset_random loads the built-in table and also runs once at program
 * start, so rand250 can be used without seeding; r250_init replaces the register and moves the
 * other generator's seed as well.
 */
#include "game/random.h"

#include "pc/state_copy.h"

#include <array>
#include <cstring>

RandomState random_state;

namespace {

constexpr int r250_lag = 103;
constexpr uint32_t lcg_multiplier = 22695477; // 0x015A4E35
constexpr uint16_t lcg_high_bit_threshold = 0x4000;
constexpr int diagonal_words = 16;
constexpr int diagonal_stride = 11;
constexpr int diagonal_first = 3;
// The built-in starting state is the one r250_init builds from this seed.
constexpr uint16_t builtin_seed = 12345;

struct Lcg {
    uint32_t seed;
    constexpr uint16_t next() {
        // Relies on unsigned arithmetic wrapping at 32 bits. The result is bits 16 to 30, from 0
        // to 32767; a seed of 0 becomes 1 and yields 0.
        seed = seed * lcg_multiplier + 1;
        return static_cast<uint16_t>((seed >> 16) & 0x7FFF);
    }
};

// All the low 15 bits are drawn first and the top bits in a second pass. Merging the loops would
// give a different register for the same seed.
constexpr void fill_state(uint16_t* state, Lcg& lcg) {
    for (int i = 0; i < r250_words; ++i) state[i] = lcg.next();
    for (int i = 0; i < r250_words; ++i) {
        if (lcg.next() > lcg_high_bit_threshold)
            state[i] = static_cast<uint16_t>(state[i] | 0x8000);
    }
    uint16_t mask = 0xFFFF, bit = 0x8000;
    for (int j = 0; j < diagonal_words; ++j) {
        // Forces a diagonal so that 16 words are linearly independent and no bit can be stuck:
        // word 3 gets bit 15, word 14 gets bit 14 with bit 15 cleared, and so on to word 168,
        // which is left as 1.
        const int k = diagonal_stride * j + diagonal_first;
        state[k] = static_cast<uint16_t>((state[k] & mask) | bit);
        mask = static_cast<uint16_t>(mask >> 1);
        bit = static_cast<uint16_t>(bit >> 1);
    }
}

constexpr std::array<uint16_t, r250_words> make_builtin_state() {
    std::array<uint16_t, r250_words> state{};
    Lcg lcg{builtin_seed};
    fill_state(state.data(), lcg);
    return state;
}

constexpr auto builtin = make_builtin_state();

} // namespace

const std::array<uint16_t, r250_words> r250_builtin_state = builtin;

uint16_t rand250() {
    // The partner word lies 103 places ahead, wrapping round: index r250_words - 103 pairs with
    // word 0.
    const int j = random_state.r250_index < r250_words - r250_lag
                      ? random_state.r250_index + r250_lag
                      : random_state.r250_index - (r250_words - r250_lag);
    const uint16_t result = static_cast<uint16_t>(random_state.r250_state[random_state.r250_index] ^
                                                  random_state.r250_state[j]);
    // The result replaces the word just used, so it feeds later draws.
    random_state.r250_state[random_state.r250_index] = result;
    random_state.r250_index = random_state.r250_index >= r250_words - 1
                                  ? 0
                                  : static_cast<int16_t>(random_state.r250_index + 1);
    return result;
}

void lcg_srand(uint16_t seed) {
    random_state.lcg_seed = seed;
}

uint16_t lcg_rand() {
    Lcg lcg{random_state.lcg_seed};
    const uint16_t value = lcg.next();
    random_state.lcg_seed = lcg.seed;
    return value;
}

void r250_init(uint16_t seed) {
    lcg_srand(seed);
    random_state.r250_index = 0;
    Lcg lcg{random_state.lcg_seed};
    fill_state(random_state.r250_state, lcg);
    // Stores the seed as the fill left it, so lcg_rand continues after those draws instead of
    // repeating them.
    random_state.lcg_seed = lcg.seed;
}

void copy_random_state(pc::StateCopy& copy) {
    copy.field(random_state);
}

void reset_random() {
    random_state = {};
    // The table must follow the clearing: XOR of zero words gives only zeros, so an empty register
    // would never recover.
    std::memcpy(random_state.r250_state, r250_builtin_state.data(), sizeof random_state.r250_state);
}

namespace {

// The register holds the built-in table from the moment the program starts, as it does in the
// program's data: the game itself never loads it.
[[maybe_unused]] const bool builtin_state_loaded = (reset_random(), true);

} // namespace
