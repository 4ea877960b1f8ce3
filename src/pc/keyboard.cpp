#include "pc/keyboard.h"

namespace pc {

namespace {

// The BIOS keystroke buffer: 16 words, of which 15 can be waiting; a keystroke that finds it full
// is dropped, as the BIOS does.
constexpr int buffer_words = 16;
uint16_t buffer[buffer_words];
int head, tail;
uint8_t data_port;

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
    if (head == tail) return 0;
    const uint16_t word = buffer[head];
    head = (head + 1) % buffer_words;
    return word;
}

uint8_t keyboard_data_port() {
    return data_port;
}

void key_press(uint8_t make_code) {
    data_port = make_code & make_mask;
    const int next = (tail + 1) % buffer_words;
    if (next == head) return; // buffer full
    buffer[tail] = keystroke_word(make_code);
    tail = next;
}

void key_release(uint8_t make_code) {
    data_port = static_cast<uint8_t>((make_code & make_mask) | break_bit);
}

void reset_keyboard() {
    head = tail = 0;
    data_port = 0;
}

} // namespace pc
