// The VGA as the program sees it: mode 13h video memory, the DAC and the video mode.
#pragma once
#include <cstdint>

namespace pc {

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int video_bytes = screen_width * screen_height;
constexpr uint8_t mode_graphics = 0x13;
constexpr uint8_t mode_text = 0x03;

uint8_t* video_memory();           // 64,000 bytes, pixel (x, y) at y * 320 + x
void set_video_mode(uint8_t mode); // BIOS mode set: clears video memory
uint8_t video_mode();
// Counts the PC's own writes of video memory (a mode set, a restore, a reset), so a presenter
// that copies only changed rows knows when the whole frame must go again.
uint32_t video_rewrites();
// The rows of video memory written since a host last took them, kept across retraces it does not
// show: the game's present marks the rows it copies, the PC's own writes mark every row.
void mark_video_rows(int first, int count);
// Fills `rows` (one flag a row) with the rows written since the last take, and clears them.
void take_video_rows(bool* rows);
void dac_write(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue); // 6-bit values
const uint8_t* dac(); // 256 entries of red, green, blue

// The picture shown now: video memory seen through the DAC, 6-bit v shown as (v << 2) | (v >> 4).
inline uint8_t dac_to_8bit(uint8_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// Incremented on every change of video memory contents presented or of the DAC, so a back end
// can tell whether the picture must be drawn again.
uint32_t display_generation();
void display_touch();

class StateCopy;
void copy_vga_state(StateCopy& copy);
void reset_vga();

} // namespace pc
