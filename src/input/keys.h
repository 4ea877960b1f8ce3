// The keys as the game reads them: BIOS keystrokes and the controller's last byte, polled once per
// frame.
#pragma once
#include <cstdint>

struct KeysState {
    uint16_t key_word = 0;
    uint16_t scan_code = 0;
    uint16_t prev_scan_code = 0;
};
extern KeysState keys_state;

// Keystroke words and make codes the program compares.
constexpr uint16_t key_escape_word = 0x011B;
constexpr uint16_t key_space_word = 0x3920;
constexpr uint16_t scan_escape = 0x01;
constexpr uint16_t scan_i = 0x17;
constexpr uint16_t scan_p = 0x19;
constexpr uint16_t scan_a = 0x1E;
constexpr uint16_t scan_s = 0x1F;
constexpr uint16_t scan_j = 0x24;
constexpr uint16_t scan_z = 0x2C;
constexpr uint16_t scan_c = 0x2E;
constexpr uint16_t scan_comma = 0x33;
constexpr uint16_t scan_period = 0x34;
constexpr uint16_t scan_space = 0x39;
constexpr uint16_t scan_up = 0x48;
constexpr uint16_t scan_left = 0x4B;
constexpr uint16_t scan_right = 0x4D;
constexpr uint16_t scan_down = 0x50;
constexpr uint16_t scan_break = 0x80;

uint16_t read_key();
uint16_t read_scan_code();
void poll_keyboard();

// The tests screens apply after a poll, for a make code k.
inline bool key_held(uint16_t k) {
    return keys_state.scan_code == k;
}
inline bool key_new_press(uint16_t k) {
    return keys_state.scan_code == k && keys_state.prev_scan_code != k;
}
inline bool key_released(uint16_t k) {
    return keys_state.prev_scan_code == k && keys_state.scan_code != k;
}
inline bool pause_key_down() {
    return (keys_state.scan_code & 0x3F) == scan_p;
}

// A round starts with no keystroke waiting.
void keys_round_start();
