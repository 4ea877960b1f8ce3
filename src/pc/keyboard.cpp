#include "pc/keyboard.h"

#include "pc/state_copy.h"

namespace pc {

namespace {

// The BIOS keystroke buffer: 16 words, of which 15 can be waiting; a keystroke that finds it full
// is dropped, as the BIOS does.
constexpr int buffer_words = 16;
struct Keyboard {
    uint16_t buffer[buffer_words] = {};
    int head = 0, tail = 0;
    uint8_t data_port = 0; // the controller's last byte
};
Keyboard keyboard;

constexpr uint8_t break_bit = 0x80;
constexpr uint8_t make_mask = 0x7F;

// Unshifted US characters of the set-1 make codes 0x00..0x39; 0 where a key has none.
constexpr char us_characters[0x3A] = {0,   27,  '1', '2', '3',  '4', '5', '6',  '7', '8', '9', '0',
                                      '-', '=', 8,   9,   'q',  'w', 'e', 'r',  't', 'y', 'u', 'i',
                                      'o', 'p', '[', ']', 13,   0,   'a', 's',  'd', 'f', 'g', 'h',
                                      'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z', 'x', 'c', 'v',
                                      'b', 'n', 'm', ',', '.',  '/', 0,   '*',  0,   ' '};

} // namespace

uint16_t keystroke_word(uint8_t make_code) {
    const uint8_t code = make_code & make_mask;
    const uint8_t ch = code < sizeof us_characters ? static_cast<uint8_t>(us_characters[code]) : 0;
    return static_cast<uint16_t>(code << 8 | ch);
}

uint16_t bios_read_key() {
    if (keyboard.head == keyboard.tail) return 0;
    const uint16_t word = keyboard.buffer[keyboard.head];
    keyboard.head = (keyboard.head + 1) % buffer_words;
    return word;
}

uint8_t keyboard_data_port() {
    return keyboard.data_port;
}

void key_press(uint8_t make_code) {
    keyboard.data_port = make_code & make_mask;
    const int next = (keyboard.tail + 1) % buffer_words;
    if (next == keyboard.head) return; // buffer full
    keyboard.buffer[keyboard.tail] = keystroke_word(make_code);
    keyboard.tail = next;
}

void key_release(uint8_t make_code) {
    keyboard.data_port = static_cast<uint8_t>((make_code & make_mask) | break_bit);
}

void copy_keyboard_state(StateCopy& copy) {
    copy.field(keyboard);
}

void reset_keyboard() {
    keyboard = Keyboard{};
}

} // namespace pc
