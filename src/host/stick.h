// A controller as the game port's stick: its left stick and D-pad as the two axis counts, its
// south button as the fire button, and a few buttons that stand for keys.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/input_event.h"

namespace host::stick {

constexpr int dead_zone = 8000; // of a controller axis's -32768..32767
constexpr uint16_t centre = 32768;
constexpr uint16_t lowest = 1, highest = 65535;

// The count of an axis standing at `value` (-32768..32767): the centre inside the dead zone.
inline uint16_t axis_count(int value) {
    if (value > -dead_zone && value < dead_zone) return centre;
    const int count = value + centre;
    return static_cast<uint16_t>(count < lowest ? lowest : count > highest ? highest : count);
}

// The count of an axis whose D-pad may be held toward either end; the D-pad wins over the
// stick, and the high end over the low.
inline uint16_t axis_or_pad(int value, bool low, bool high) {
    return high ? highest : low ? lowest : axis_count(value);
}

// The controller's buttons that stand for keys, sent as key events of the keyboard so that
// they are recorded and replayed like keys: Start plays (Space), Back leaves (Escape), and the
// north button opens the joystick set-up from the title (J), so that a game needs no keyboard.
enum PadKey { pad_start, pad_back, pad_north, pad_key_count };
constexpr uint8_t pad_key_codes[pad_key_count] = {0x39, 0x01, 0x24};

// One reading of the controller.
struct PadReading {
    uint16_t x = centre, y = centre;
    bool fire = false;
    bool keys[pad_key_count] = {};
};

// What the game has been told of the controller so far.
struct PadState {
    bool attached = false;
    uint16_t x = centre, y = centre;
    bool fire = false;
    bool keys_down[pad_key_count] = {};
};

// The events that tell the game how `now` differs from what it was told, in three parts that
// each back end sends in its own order within a retrace: the key buttons that changed, the
// stick (always, the first time after it was attached), the fire button.
void pad_key_events(const PadReading& now, PadState& told, std::vector<pc::InputEvent>& live);
void pad_stick_event(const PadReading& now, PadState& told, std::vector<pc::InputEvent>& live);
void pad_fire_event(const PadReading& now, PadState& told, std::vector<pc::InputEvent>& live);

// The controller has gone: a key button held goes up, as a key would, and no stick answers.
void pad_gone(PadState& told, std::vector<pc::InputEvent>& live);

} // namespace host::stick
