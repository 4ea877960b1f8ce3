/*
 * Defines ten samples without recorded sound: nine share one buffer filled with 128, and chomp
 * points into its own zeroed block.
 */
#include "sound/samples.h"
namespace {
// Must hold at least the largest count used below, the 42960 of intermission_tune.
uint8_t silence[42960];
// The constructor runs during static initialisation; until then the buffer reads as zeros.
struct Fill { Fill() { for (auto& b : silence) b = 128; } } fill;
} // namespace
const uint8_t chomp_block[2272] = {};
const Sample intro_tune{silence, 33608, "intro_tune"};
const Sample siren{silence, 3103, "siren"};
const Sample fright_siren{silence, 1087, "fright_siren"};
// Starting 300 bytes in, 1652 bytes end at 1952, within the block's 2272.
const Sample chomp{chomp_block + 300, 1652, "chomp"};
const Sample death_tune{silence, 12560, "death_tune"};
const Sample ghost_eaten_sound{silence, 17841, "ghost_eaten_sound"};
const Sample extra_life_sound{silence, 11024, "extra_life_sound"};
const Sample fruit_sound{silence, 3600, "fruit_sound"};
const Sample intermission_tune{silence, 42960, "intermission_tune"};
const Sample info_sound{silence, 1466, "info_sound"};
const Sample* const sample_bank[10] = {&intro_tune, &siren, &fright_siren, &chomp, &death_tune,
    &ghost_eaten_sound, &extra_life_sound, &fruit_sound, &intermission_tune, &info_sound};
