// The sample bank: ten built-in 8-bit unsigned mono recordings at 8000 samples per second.
// The bytes are generated at build time from the sources under assets/ (see tools/sounds).
#pragma once
#include <cstdint>

struct Sample {
    const uint8_t* data; // first byte played
    uint16_t length;     // bytes = output samples
    const char* name;    // as in the bank, for traces
};

extern const Sample intro_tune;        // 33608, background, once
extern const Sample siren;             // 3103, background, loops
extern const Sample fright_siren;      // 1087, background, loops
extern const Sample chomp;             // 1652, effect; 300 bytes into a stored block of 2272
extern const Sample death_tune;        // 12560, background, once
extern const Sample ghost_eaten_sound; // 17841, effect
extern const Sample extra_life_sound;  // 11024, effect
extern const Sample fruit_sound;       // 3600, effect
extern const Sample intermission_tune; // 42960, background, loops
extern const Sample info_sound;        // 1466, effect

// The stored block that holds chomp, 2272 bytes; chomp.data == chomp_block + 300.
extern const uint8_t chomp_block[2272];

// All ten, in the order of the bank above.
extern const Sample* const sample_bank[10];
