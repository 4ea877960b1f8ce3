#include "pc/vga.h"

#include <cstring>

#include "pc/state_copy.h"

namespace pc {

namespace {
constexpr uint8_t six_bits = 0x3F;

struct Vga {
    uint8_t video[video_bytes] = {};
    uint8_t dac_table[256 * 3] = {};
    uint8_t mode = mode_text;
    uint32_t generation = 0;
};
Vga vga;
uint32_t rewrites = 0; // no part of the state: a count of events, never of contents
} // namespace

uint8_t* video_memory() {
    return vga.video;
}

void set_video_mode(uint8_t new_mode) {
    vga.mode = new_mode;
    std::memset(vga.video, 0, sizeof vga.video);
    ++vga.generation;
    ++rewrites;
}

uint32_t video_rewrites() {
    return rewrites;
}

uint8_t video_mode() {
    return vga.mode;
}

void dac_write(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t* e = vga.dac_table + 3 * entry;
    e[0] = red & six_bits;
    e[1] = green & six_bits;
    e[2] = blue & six_bits;
    ++vga.generation;
}

const uint8_t* dac() {
    return vga.dac_table;
}

uint32_t display_generation() {
    return vga.generation;
}
void display_touch() {
    ++vga.generation;
}

// The picture's generation tells a window to draw again: a restored picture is a new one.
void copy_vga_state(StateCopy& copy) {
    const uint32_t now = vga.generation;
    copy.field(vga);
    vga.generation = now + (copy.restoring() ? 1 : 0);
    if (copy.restoring()) ++rewrites;
}

void reset_vga() {
    vga = Vga{};
    ++rewrites;
}

} // namespace pc
