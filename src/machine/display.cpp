/*
 * Holds the emulated screen in static storage: pixel bytes, 256 three-byte colours, the mode and
 * the window icon. Mode and colour changes advance the generation counter by themselves, while
 * code that draws through the pointer from video_memory() must call display_touch() for the
 * counter to move.
 */
#include "machine/display.h"

#include <cstring>

#include "machine/state_copy.h"

namespace machine {

namespace {
uint8_t video[video_bytes];
uint8_t dac_table[256 * 3];
uint8_t mode = mode_text;
uint32_t generation;
uint8_t icon[window_icon_bytes];
bool icon_given;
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
    // An entry takes three bytes, so entry 255 starts at byte 765, the last triple of 768. The
    // mask keeps the low six bits: 0x40 becomes 0.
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

void set_window_icon(const uint8_t (&rgba)[window_icon_bytes]) {
    std::memcpy(icon, rgba, sizeof icon);
    icon_given = true;
}

// Null until set_window_icon() has run, and again after a reset.
const uint8_t* window_icon() {
    return icon_given ? icon : nullptr;
}

// The window's icon and the picture's generation are the host's; a restored picture is a new one.
void copy_display_state(StateCopy& copy) {
    copy.field(video);
    copy.field(dac_table);
    copy.field(mode);
    if (copy.restoring()) ++generation;
}

void reset_display() {
    std::memset(icon, 0, sizeof icon);
    icon_given = false;
    std::memset(video, 0, sizeof video);
    std::memset(dac_table, 0, sizeof dac_table);
    mode = mode_text;
    generation = 0;
}

} // namespace machine
