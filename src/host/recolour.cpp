/*
 * Builds the table of DAC colours that the host shows for a chosen palette. recolour_dac copies
 * the whole DAC into the output, then goes through the role table and replaces an entry only where
 * it holds the role's game colour exactly. The input is read and left as it was.
 */
#include "host/recolour.h"

#include <algorithm>

namespace host {

namespace {

// Each row: the game's colour in its entry, then the colour shown for game, deuteranopia,
// protanopia, tritanopia and contrast. docs/palettes.md says how they were chosen; the unit test
// Recolour.EveryPaletteKeepsTheRolesApartForItsSight checks them.
constexpr RecolouredRole roles[] = {
    {"background", 0, {0, 0, 0}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    {"player", 2, {53, 53, 9}, {{53, 53, 9}, {53, 53, 9}, {53, 53, 9}, {53, 53, 9}, {53, 53, 9}}},
    {"walls", 1, {7, 7, 45}, {{7, 7, 45}, {7, 7, 45}, {7, 7, 45}, {7, 7, 45}, {14, 21, 63}}},
    {"red ghost", 17, {46, 0, 0}, {{46, 0, 0}, {46, 0, 0}, {46, 0, 0}, {46, 0, 0}, {49, 14, 7}}},
    {"cyan ghost",
     20,
     {26, 58, 49},
     {{26, 58, 49}, {26, 58, 49}, {26, 58, 49}, {26, 58, 49}, {26, 58, 49}}},
    {"pink ghost",
     23,
     {61, 35, 57},
     {{61, 35, 57}, {61, 35, 57}, {61, 35, 57}, {61, 35, 57}, {61, 35, 57}}},
    {"orange ghost",
     26,
     {57, 20, 0},
     {{57, 20, 0}, {57, 20, 0}, {57, 20, 0}, {56, 21, 0}, {63, 28, 0}}},
    {"frightened ghost",
     9,
     {1, 1, 58},
     {{1, 1, 58}, {28, 14, 63}, {28, 14, 63}, {28, 0, 49}, {49, 0, 56}}},
    {"frightened ghost, flashing",
     9,
     {47, 47, 47},
     {{47, 47, 47}, {35, 35, 35}, {42, 42, 42}, {42, 42, 42}, {47, 47, 47}}},
    {"red fruit", 12, {40, 0, 0}, {{40, 0, 0}, {28, 0, 0}, {42, 0, 14}, {28, 7, 0}, {49, 21, 28}}},
    {"orange fruit",
     13,
     {56, 35, 22},
     {{56, 35, 22}, {35, 21, 21}, {56, 35, 22}, {42, 35, 28}, {63, 49, 35}}},
};

DacColour entry_colour(const uint8_t* dac, int entry) {
    return {dac[3 * entry], dac[3 * entry + 1], dac[3 * entry + 2]};
}

} // namespace

std::span<const RecolouredRole> recoloured_roles() {
    return roles;
}

void recolour_dac(const uint8_t* dac, Palette palette, uint8_t* out) {
    std::copy(dac, dac + dac_bytes, out);
    if (palette == Palette::game) return;
    for (const RecolouredRole& role : roles) {
        // An entry is recoloured only while it holds the row's own game colour, so entry 9 can
        // have two rows. With the deuteranopia palette, {1, 1, 58} there shows as {28, 14, 63} and
        // {47, 47, 47} as {35, 35, 35}; other colours pass unchanged. Comparing with `dac`, not
        // `out`, keeps one row's result from matching a later row.
        if (entry_colour(dac, role.entry) != role.game) continue;
        const DacColour shown = role.shown[static_cast<int>(palette)];
        out[3 * role.entry] = shown.r;
        out[3 * role.entry + 1] = shown.g;
        out[3 * role.entry + 2] = shown.b;
    }
}

} // namespace host
