/*
 * Each poll moves the last scan code into prev_scan_code before reading a new one, so that
 * comparing the two tells a fresh press from a held key.
 */
#include "input/keys.h"

#include "pc/keyboard.h"
#include "pc/state_copy.h"

uint16_t key_word;
uint16_t scan_code;
uint16_t prev_scan_code;

uint16_t read_key() {
    return pc::bios_read_key();
}

uint16_t read_scan_code() {
    return pc::keyboard_data_port();
}

void poll_keyboard() {
    key_word = read_key();
    prev_scan_code = scan_code;
    scan_code = read_scan_code();
}

void copy_keys_state(pc::StateCopy& copy) {
    copy.field(key_word);
    copy.field(scan_code);
    copy.field(prev_scan_code);
}

void reset_keys_state() {
    key_word = 0;
    scan_code = 0;
    prev_scan_code = 0;
}
