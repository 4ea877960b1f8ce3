// The keystroke wait of the menu screens, and the keys that end the cast and points screens: a
// keystroke has arrived and the last key event is the press of Escape, I, J, C or Space. The title
// loop then reads the same variables.
#pragma once
#include <cstdint>

#include "input/keys.h"

inline constexpr uint16_t attract_menu_keys[] = {scan_escape, scan_i, scan_j, scan_c, scan_space};

// Waits, retrace by retrace, for any keystroke.
void wait_any_key();

inline bool attract_menu_key() {
    if (keys_state.key_word == 0) return false;
    for (uint16_t k : attract_menu_keys) {
        if (keys_state.scan_code == k) return true;
    }
    return false;
}
