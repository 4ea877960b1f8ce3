// The colours the host shows for each palette of the player's settings: the game's own, or colours
// chosen so that the ghosts, the frightened ghosts, the player, the fruit and the walls stay told
// apart by players with a kind of colour blindness, or in stronger contrast. The DAC, the traces
// and the snapshots keep the game's colours: only what the host shows is recoloured.
#pragma once
#include <cstdint>
#include <span>

#include "host/player_settings.h"

namespace host {

constexpr int dac_bytes = 256 * 3; // the DAC's entries, three 6-bit values each

// A colour as the DAC holds it: three 6-bit values.
struct DacColour {
    uint8_t r, g, b;
    bool operator==(const DacColour&) const = default;
};

// One colour of the game the palettes change: where the game puts it (a DAC entry holding that
// colour), and what each palette shows instead, in the order of Palette.
struct RecolouredRole {
    const char* role;
    uint8_t entry;
    DacColour game;
    DacColour shown[palette_count];
};
std::span<const RecolouredRole> recoloured_roles();

// The DAC's entries (dac_bytes) as the palette shows them, into `out`.
void recolour_dac(const uint8_t* dac, Palette palette, uint8_t* out);

} // namespace host
