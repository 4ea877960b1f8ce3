// The keyboard as the game sees it: the BIOS keystroke queue and the controller's data port.
#pragma once
#include <cstdint>

namespace pc {

uint16_t bios_read_key();     // the oldest waiting keystroke word, 0 if none; never waits
uint8_t keyboard_data_port(); // the last byte the keyboard sent: set-1 make code, bit 7 on release

// Used by the back ends: a key goes down (queues its keystroke word, shows its make code),
// repeats (the same), or goes up (shows its break code).
void key_press(uint8_t make_code);
void key_release(uint8_t make_code);

// The BIOS keystroke word of a key: scan code high, unshifted US character low.
uint16_t keystroke_word(uint8_t make_code);

class StateCopy;
void copy_keyboard_state(StateCopy& copy);
void reset_keyboard();

} // namespace pc
