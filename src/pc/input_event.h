// An input event of the PC: a key of the keyboard goes down or up, the stick of the game port
// moves, its button changes, or the stick is unplugged. The host's window makes them from live
// input, the run's scripts and recordings hold them (session/recordings/script.h), and both apply
// them here, at the retrace of their frame.
#pragma once
#include <cstdint>

namespace pc {

struct InputEvent {
    enum class Kind { press, release, stick, button, stick_off };
    uint32_t frame = 0;
    Kind kind = Kind::press;
    uint8_t key = 0; // set-1 make code, for press and release
    uint16_t x = 0, y = 0;
    bool down = false; // for button
};

// Delivers an event to the keyboard or the game port.
void apply_event(const InputEvent& event);

} // namespace pc
