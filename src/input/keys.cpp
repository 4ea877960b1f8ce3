/*
 * Polls the keyboard into keys_state, which the header's key tests compare.
 */
#include "input/keys.h"

#include "pc/keyboard.h"

KeysState keys_state;

uint16_t read_key() {
    return pc::bios_read_key();
}

uint16_t read_scan_code() {
    return pc::keyboard_data_port();
}

void poll_keyboard() {
    keys_state.key_word = read_key();
    // Must precede the new read, or key_new_press would never be true.
    keys_state.prev_scan_code = keys_state.scan_code;
    keys_state.scan_code = read_scan_code();
}

void keys_round_start() {
    keys_state.key_word = 0;
}
