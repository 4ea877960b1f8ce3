#include "gfx/frame_buffer.h"

#include "pc/state_copy.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "gfx/assets.h"
#include "pc/vga.h"

FrameBufferState frame_buffer_state;

namespace {

constexpr int row_bytes = 320;
constexpr int glyph_size = 8;
constexpr int first_glyph = 32;
constexpr int big_sprite_size = 32;
constexpr int big_frame_count = 3;
constexpr int number_digits = 9;
constexpr int frame_rows = back_buffer_bytes / row_bytes;
constexpr int mark_bits = 64; // rows to a word of the marks
constexpr int mark_words = (frame_rows + mark_bits - 1) / mark_bits;

// The rows of the back buffer that may differ from video memory: the rows the next present
// copies, a bit each, so that a drawing marks its rows with a mask or two and the present finds
// each run of them a word at a time. They are no part of a saved state: a restore marks the
// whole frame.
struct PresentMarks {
    uint64_t rows[mark_words] = {}; // row r is bit r % mark_bits of word r / mark_bits
    bool whole = true;
    uint32_t video_rewrites = 0; // the PC's count of its own writes, as of the last present
};
PresentMarks marks;

void mark_whole_frame() {
    marks.whole = true;
}

bool row_marked(int row) {
    return ((marks.rows[row / mark_bits] >> (row % mark_bits)) & 1) != 0;
}

// The lowest `count` bits of a word, 0 to mark_bits of them.
uint64_t low_bits(int count) {
    return count >= mark_bits ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// Marks the rows [first, end).
void mark_rows(int first, int end) {
    for (int word = first / mark_bits; word * mark_bits < end; ++word) {
        const int low = std::max(first - word * mark_bits, 0);
        const int high = std::min(end - word * mark_bits, mark_bits);
        marks.rows[word] |= low_bits(high - low) << low;
    }
}

// The first row from `from` that is marked (or not, when `marked` is false), or frame_rows.
int next_row(int from, bool marked) {
    while (from < frame_rows) {
        const int word = from / mark_bits;
        const uint64_t bits = (marked ? marks.rows[word] : ~marks.rows[word]) >> (from % mark_bits);
        if (bits != 0) return std::min(from + std::countr_zero(bits), frame_rows);
        from = (word + 1) * mark_bits;
    }
    return frame_rows;
}

// Marks the rows of the bytes [start, start + count), cut at the buffer's ends.
void mark_bytes(int start, int count) {
    const int first = std::max(start, 0) / row_bytes;
    const int last = std::min(start + count, back_buffer_bytes) - 1;
    if (count <= 0 || last < 0 || first > last / row_bytes) return;
    mark_rows(first, last / row_bytes + 1);
}

// Marks a block of `rows` rows of `width` bytes from `start`, in linear addressing.
void mark_block(int start, int rows, int width) {
    if (rows > 0 && width > 0) mark_bytes(start, (rows - 1) * row_bytes + width);
}

// The start offset of a block at (x, y), computed as the original does in 16-bit arithmetic.
uint16_t linear_offset(int16_t x, int16_t y) {
    // Negative coordinates wrap: (-1, 1) gives 319, the end of row 0, while (-1, 0) gives 65535,
    // which lies past the buffer and is cut.
    return static_cast<uint16_t>(static_cast<uint16_t>(y) * row_bytes + static_cast<uint16_t>(x));
}

// Copies one row of a block into a buffer, cut at the buffer's end; the linear addressing of
// a row that stays inside is exact.
void put_row(uint8_t* buffer, int buffer_bytes, int offset, const uint8_t* row, int count) {
    if (offset >= 0 && offset + count <= buffer_bytes) {
        std::memcpy(buffer + offset, row, static_cast<size_t>(count));
        return;
    }
    // Only a row that crosses the end gets here with something to write: 8 bytes from offset 63996
    // store the first 4 and drop the rest.
    for (int i = 0; i < count; ++i) {
        int at = offset + i;
        if (at >= 0 && at < buffer_bytes) buffer[at] = row[i];
    }
}

void get_row(const uint8_t* buffer, int buffer_bytes, int offset, uint8_t* row, int count) {
    if (offset >= 0 && offset + count <= buffer_bytes) {
        std::memcpy(row, buffer + offset, static_cast<size_t>(count));
        return;
    }
    for (int i = 0; i < count; ++i) {
        int at = offset + i;
        // Bytes outside the buffer read as 0, so the caller's row is always completely filled.
        row[i] = (at >= 0 && at < buffer_bytes) ? buffer[at] : 0;
    }
}

// Slots count from 1. Twenty of them, 16 bytes wide, fill one 320-byte row of the strip.
bool valid_slot(uint8_t slot) {
    return slot >= 1 && slot <= save_slot_count;
}

} // namespace

void clear_back_buffer() {
    std::memset(frame_buffer_state.back_buffer, 0, sizeof frame_buffer_state.back_buffer);
    mark_whole_frame();
}

namespace {
bool whole_frame_pending() {
    return marks.whole || marks.video_rewrites != pc::video_rewrites();
}
} // namespace

bool row_pending(int row) {
    return whole_frame_pending() || row_marked(row);
}

// Copies each run of marked rows, or the whole frame when the PC wrote video memory itself.
void present_frame() {
    uint8_t* video = pc::video_memory();
    const uint8_t* back = frame_buffer_state.back_buffer;
    if (whole_frame_pending()) {
        std::memcpy(video, back, sizeof frame_buffer_state.back_buffer);
        pc::mark_video_rows(0, frame_rows);
    } else {
        for (int r = next_row(0, true); r < frame_rows; r = next_row(r, true)) {
            const int end = next_row(r, false);
            std::memcpy(video + r * row_bytes, back + r * row_bytes,
                        static_cast<size_t>((end - r) * row_bytes));
            pc::mark_video_rows(r, end - r);
            r = end;
        }
    }
    marks = PresentMarks{};
    marks.whole = false;
    marks.video_rewrites = pc::video_rewrites();
    pc::display_touch();
}

void draw_glyph(int16_t x, int16_t y, uint8_t ch, uint8_t colour) {
    const int column = static_cast<uint8_t>(ch - first_glyph) * glyph_size;
    if (column + glyph_size > font_sheet_width) return; // codes past 111 have no glyph
    const int offset = linear_offset(x, y);
    mark_block(offset, glyph_size, glyph_size);
    const bool inside = offset + (glyph_size - 1) * row_bytes + glyph_size <= back_buffer_bytes;
    for (int r = 0; r < glyph_size; ++r) {
        const uint8_t* src = font_sheet + r * font_sheet_width + column;
        uint8_t row[glyph_size];
        uint8_t* dest = inside ? frame_buffer_state.back_buffer + offset + r * row_bytes : row;
        for (int c = 0; c < glyph_size; ++c) dest[c] = static_cast<uint8_t>(src[c] & colour);
        if (!inside)
            put_row(frame_buffer_state.back_buffer, back_buffer_bytes, offset + r * row_bytes, row,
                    glyph_size);
    }
}

void draw_text(const char* text, int16_t x, int16_t y, uint8_t colour) {
    for (; *text != '\0'; ++text) {
        draw_glyph(x, y, static_cast<uint8_t>(*text), colour);
        x = static_cast<int16_t>(x + glyph_size);
        if (x > row_bytes) {
            x = 0;
            y = static_cast<int16_t>(y + glyph_size);
        }
    }
}

// Digits are filled in from the right, and the do loop gives zero one digit. For 120, mode 1
// starts at the first significant digit and draws "120", mode 2 draws "00000120"; both end with
// one space. Any other mode draws nothing.
void draw_number(uint32_t value, int16_t x, int16_t y, uint8_t mode) {
    char text[12] = {'0', '0', '0', '0', '0', '0', '0', '0', ' ', ' ', '\0', '\0'};
    int p = number_digits - 1;
    do {
        text[p] = static_cast<char>('0' + value % 10);
        value /= 10;
        --p;
    } while (p >= 0 && value > 0);
    text[10] = '\0';
    if (mode == 1) {
        draw_text(text + p + 1, x, y, 8);
    } else if (mode == 2) {
        draw_text(text + 1, x, y, 8);
    }
}

namespace {

uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One group of four pixels: the sprite bytes plus the offset, through the mask, over the buffer.
// The four bytes are one little-endian word, so a byte sum above 255 carries into the next pixel.
uint32_t masked_group(uint32_t s, uint32_t m, uint32_t d, uint8_t offset) {
    // The multiplication repeats the offset in all four bytes, so 0x10 becomes 0x10101010.
    s += offset * 0x01010101u;
    return (s & m) | (d & ~m);
}

void draw_sprite_row(int at, const uint8_t* src, const uint8_t* mask, uint8_t offset) {
    for (int group = 0; group < sprite_size; group += 4) {
        uint8_t dest[4];
        get_row(frame_buffer_state.back_buffer, back_buffer_bytes, at + group, dest, 4);
        uint32_t d = 0, s = 0, m = 0;
        for (int b = 3; b >= 0; --b) {
            d = (d << 8) | dest[b];
            s = (s << 8) | src[group + b];
            m = (m << 8) | mask[group + b];
        }
        d = masked_group(s, m, d, offset);
        for (int b = 0; b < 4; ++b) dest[b] = static_cast<uint8_t>(d >> (8 * b));
        put_row(frame_buffer_state.back_buffer, back_buffer_bytes, at + group, dest, 4);
    }
}

} // namespace

void draw_sprite(int16_t x, int16_t y, uint8_t sprite, uint8_t offset) {
    if (sprite < 1 || sprite > sprite_count) return;
    const int column = (sprite - 1) * sprite_size;
    const int start = linear_offset(x, y);
    mark_block(start, sprite_size, sprite_size);
    const bool inside = start + (sprite_size - 1) * row_bytes + sprite_size <= back_buffer_bytes;
    for (int r = 0; r < sprite_size; ++r) {
        const uint8_t* src = sprite_sheet + r * sprite_sheet_width + column;
        const uint8_t* mask = mask_sheet + r * sprite_sheet_width + column;
        const int at = start + r * row_bytes;
        if (!inside || std::endian::native != std::endian::little) {
            draw_sprite_row(at, src, mask, offset);
            continue;
        }
        uint8_t* dest = frame_buffer_state.back_buffer + at;
        for (int group = 0; group < sprite_size; group += 4) {
            const uint32_t d = masked_group(load32(src + group), load32(mask + group),
                                            load32(dest + group), offset);
            std::memcpy(dest + group, &d, 4);
        }
    }
}

// Whether a sprite-sized block from `start` lies wholly inside the buffer.
bool block_inside(int start) {
    // Only the end needs testing, as linear_offset never gives a negative start. The largest start
    // that fits is 64000 - 15 * 320 - 16 = 59184.
    return start + (sprite_size - 1) * row_bytes + sprite_size <= back_buffer_bytes;
}

void save_background(int16_t x, int16_t y, uint8_t slot) {
    if (!valid_slot(slot)) return;
    const int start = linear_offset(x, y);
    uint8_t* strip = frame_buffer_state.save_strip + (slot - 1) * sprite_size;
    if (block_inside(start)) { // rows of a constant size, copied inline
        for (int r = 0; r < sprite_size; ++r)
            std::memcpy(strip + r * row_bytes,
                        frame_buffer_state.back_buffer + start + r * row_bytes, sprite_size);
        return;
    }
    for (int r = 0; r < sprite_size; ++r) {
        get_row(frame_buffer_state.back_buffer, back_buffer_bytes, start + r * row_bytes,
                frame_buffer_state.save_strip + r * row_bytes + (slot - 1) * sprite_size,
                sprite_size);
    }
}

void restore_background(int16_t x, int16_t y, uint8_t slot) {
    if (!valid_slot(slot)) return;
    const int start = linear_offset(x, y);
    const uint8_t* strip = frame_buffer_state.save_strip + (slot - 1) * sprite_size;
    mark_block(start, sprite_size, sprite_size);
    if (block_inside(start)) {
        for (int r = 0; r < sprite_size; ++r)
            std::memcpy(frame_buffer_state.back_buffer + start + r * row_bytes,
                        strip + r * row_bytes, sprite_size);
        return;
    }
    for (int r = 0; r < sprite_size; ++r) {
        put_row(frame_buffer_state.back_buffer, back_buffer_bytes, start + r * row_bytes,
                frame_buffer_state.save_strip + r * row_bytes + (slot - 1) * sprite_size,
                sprite_size);
    }
}

void draw_big_sprite(int16_t x, int16_t y, uint8_t frame) {
    if (frame < 1 || frame > big_frame_count) return;
    const int start = linear_offset(x, y);
    mark_block(start, big_sprite_size, big_sprite_size);
    for (int r = 0; r < big_sprite_size; ++r) {
        put_row(frame_buffer_state.back_buffer, back_buffer_bytes, start + r * row_bytes,
                big_sprite_sheet + r * big_sprite_sheet_width + (frame - 1) * big_sprite_size,
                big_sprite_size);
    }
}

void blit_image(int16_t x, int16_t y, uint16_t width, uint16_t height, const uint8_t* source) {
    const int start = linear_offset(x, y);
    mark_block(start, height, width);
    for (int r = 0; r < height; ++r) {
        put_row(frame_buffer_state.back_buffer, back_buffer_bytes, start + r * row_bytes, source,
                width);
        source += width + 1;
    }
}

void copy_frame_buffer_state(pc::StateCopy& copy) {
    copy.field(frame_buffer_state);
    if (copy.restoring()) mark_whole_frame();
}

void reset_frame_buffer() {
    frame_buffer_state = {};
    mark_whole_frame();
}
