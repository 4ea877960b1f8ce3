#include "pc/vga.h"

#include <cstring>

namespace pc {

namespace {
uint8_t video[video_bytes];
uint8_t dac_table[256 * 3];
uint8_t mode = mode_text;
uint32_t generation;
constexpr uint8_t six_bits = 0x3F;
} // namespace

uint8_t* video_memory() {
    return video;
}

void set_video_mode(uint8_t new_mode) {
    mode = new_mode;
    std::memset(video, 0, sizeof video);
    ++generation;
}

uint8_t video_mode() {
    return mode;
}

void dac_write(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t* e = dac_table + 3 * entry;
    e[0] = red & six_bits;
    e[1] = green & six_bits;
    e[2] = blue & six_bits;
    ++generation;
}

const uint8_t* dac() {
    return dac_table;
}

uint32_t display_generation() {
    return generation;
}
void display_touch() {
    ++generation;
}

void reset_vga() {
    std::memset(video, 0, sizeof video);
    std::memset(dac_table, 0, sizeof dac_table);
    mode = mode_text;
    generation = 0;
}

} // namespace pc
