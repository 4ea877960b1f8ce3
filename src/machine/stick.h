// A controller as the game port's stick: its left stick and D-pad as the two axis counts.
#pragma once
#include <cstdint>

namespace machine::stick {

constexpr int dead_zone = 8000; // of a controller axis's -32768..32767
constexpr uint16_t centre = 32768;
constexpr uint16_t lowest = 1, highest = 65535;

// The count of an axis standing at `value` (-32768..32767): the centre inside the dead zone.
inline uint16_t axis_count(int value) {
    if (value > -dead_zone && value < dead_zone) return centre;
    const int count = value + centre;
    return static_cast<uint16_t>(count < lowest ? lowest : count > highest ? highest : count);
}

} // namespace machine::stick
