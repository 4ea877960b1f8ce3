#include "pc/vga.h"

#include <algorithm>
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
uint32_t rewrites = 0;            // no part of the state: a count of events, never of contents
bool written_rows[screen_height]; // no part of the state either: what a host has not taken yet

void mark_every_row() {
    std::memset(written_rows, 1, sizeof written_rows);
}
} // namespace

uint8_t* video_memory() {
    return vga.video;
}

void set_video_mode(uint8_t new_mode) {
    vga.mode = new_mode;
    std::memset(vga.video, 0, sizeof vga.video);
    ++vga.generation;
    ++rewrites;
    mark_every_row();
}

uint32_t video_rewrites() {
    return rewrites;
}

void mark_video_rows(int first, int count) {
    const int begin = std::max(first, 0), end = std::min(first + count, screen_height);
    if (begin < end) std::memset(written_rows + begin, 1, static_cast<size_t>(end - begin));
}

void take_video_rows(bool* rows) {
    std::memcpy(rows, written_rows, sizeof written_rows);
    std::memset(written_rows, 0, sizeof written_rows);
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
    if (copy.restoring()) {
        ++rewrites;
        mark_every_row();
    }
}

void reset_vga() {
    vga = Vga{};
    ++rewrites;
    mark_every_row();
}

} // namespace pc
