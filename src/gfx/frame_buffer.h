// The off-screen frame buffer, the strip of saved backgrounds and the drawing primitives.
// Blocks use linear addressing (y * 320 + x): one crossing the right edge continues on the next
// rows. Unlike the original primitives, none writes outside its buffer: a block that would run
// past either end of the buffer is cut there, and a bad slot, sprite or frame number draws nothing.
#pragma once
#include <cstdint>

namespace pc {
class StateCopy;
}

constexpr int back_buffer_bytes = 64000;
constexpr int save_strip_bytes = 5120;
constexpr int save_slot_count = 20;

struct FrameBufferState {
    uint8_t back_buffer[back_buffer_bytes] = {};
    uint8_t save_strip[save_strip_bytes] = {};
};
extern FrameBufferState frame_buffer_state;

void clear_back_buffer();
// Copies the rows drawn since the last present to video memory: the rows the primitives marked,
// or the whole frame after a clear, a reset, a restore or a write of video memory by the PC.
void present_frame();
// Whether the next present copies this row (0..199) of the back buffer.
bool row_pending(int row);
void draw_glyph(int16_t x, int16_t y, uint8_t ch, uint8_t colour);
void draw_text(const char* text, int16_t x, int16_t y, uint8_t colour);
void draw_number(uint32_t value, int16_t x, int16_t y, uint8_t mode);
void draw_sprite(int16_t x, int16_t y, uint8_t sprite, uint8_t offset);
void save_background(int16_t x, int16_t y, uint8_t slot);
void restore_background(int16_t x, int16_t y, uint8_t slot);
void draw_big_sprite(int16_t x, int16_t y, uint8_t frame);
void blit_image(int16_t x, int16_t y, uint16_t width, uint16_t height, const uint8_t* source);

void reset_frame_buffer();
void copy_frame_buffer_state(pc::StateCopy& copy);
