// The drawing calls take a fast path where a block lies wholly inside the buffer; everywhere,
// inside and across the edges, they draw what the byte-by-byte reading of the original draws.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "flow/program.h"
#include "gfx/assets.h"
#include "gfx/frame_buffer.h"
#include "session/run/run.h"

namespace {

// The original's addressing and arithmetic, one byte at a time.
void reference_sprite(std::vector<uint8_t>& buffer, int16_t x, int16_t y, uint8_t sprite,
                      uint8_t offset) {
    // Sprites are numbered from 1; other numbers draw nothing.
    if (sprite < 1 || sprite > sprite_count) return;
    // The start offset wraps at 16 bits, so (-3, 0) starts at 65533 and (-3, 1) at 317, near the
    // end of row 0. Later rows are added without wrapping again.
    const int start =
        static_cast<uint16_t>(static_cast<uint16_t>(y) * 320 + static_cast<uint16_t>(x));
    for (int r = 0; r < 16; ++r) {
        for (int group = 0; group < 16; group += 4) {
            // The offset is added to four bytes as one number, lowest byte first, and the carry is
            // dropped between groups. With offset 255, a byte of 1 becomes 0 and carries 1 into
            // the next byte.
            unsigned carry = 0;
            for (int b = 0; b < 4; ++b) {
                const int src = r * sprite_sheet_width + (sprite - 1) * 16 + group + b;
                const unsigned sum = sprite_sheet[src] + offset + carry;
                carry = sum >> 8;
                const int at = start + r * 320 + group + b;
                // Comes after the carry is worked out, so a byte outside the buffer still passes
                // its carry on.
                if (at < 0 || at >= back_buffer_bytes) continue;
                const uint8_t m = mask_sheet[src];
                // Mask bits that are set take the sprite; clear bits keep the background.
                buffer[at] = static_cast<uint8_t>((sum & m) | (buffer[at] & ~m));
            }
        }
    }
}

void reference_glyph(std::vector<uint8_t>& buffer, int16_t x, int16_t y, uint8_t ch,
                     uint8_t colour) {
    // The subtraction wraps to a byte, so code 0 becomes 224 and falls beyond the sheet like the
    // codes above 111.
    const int column = static_cast<uint8_t>(ch - 32) * 8;
    if (column + 8 > font_sheet_width) return; // codes past 111 have no glyph
    const int start =
        static_cast<uint16_t>(static_cast<uint16_t>(y) * 320 + static_cast<uint16_t>(x));
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const int src = r * font_sheet_width + column + c;
            const int at = start + r * 320 + c;
            if (at >= back_buffer_bytes) continue;
            // Glyphs are opaque: zero pixels overwrite the background too. The colour is an AND
            // mask on the font byte.
            buffer[at] =
                src < font_sheet_bytes ? static_cast<uint8_t>(font_sheet[src] & colour) : 0;
        }
    }
}

std::vector<uint8_t> patterned() {
    std::vector<uint8_t> b(back_buffer_bytes);
    // Neighbouring bytes differ by 37 and bytes one row apart by 65, modulo 256, so a block drawn
    // a pixel or a row off shows up.
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 37 + i / 320);
    return b;
}

TEST(FrameBufferFastPath, SpritesAndGlyphsDrawAsByteByByte) {
    // 304 is the last x at which a 16-pixel sprite ends within its 320-byte row. From 310 sprites
    // run on into the next row, 400 lies wholly in it, and -3 tests the wrap.
    const int16_t xs[] = {0, 1, 7, 150, 303, 304, 310, 319, -3, 400};
    const int16_t ys[] = {0, 1, 100, 184, 185, 190, 199, 204, -1};
    for (const int16_t x : xs) {
        for (const int16_t y : ys) {
            for (const int sprite : {1, 17, 45}) {
                for (const int offset : {0, 16, 200, 255}) {
                    session::reset_session();
                    std::vector<uint8_t> expected = patterned();
                    // The buffer must be copied before the reference draws into expected, so that
                    // both drawings start from the same bytes.
                    std::memcpy(frame_buffer_state.back_buffer, expected.data(), expected.size());
                    reference_sprite(expected, x, y, static_cast<uint8_t>(sprite),
                                     static_cast<uint8_t>(offset));
                    draw_sprite(x, y, static_cast<uint8_t>(sprite), static_cast<uint8_t>(offset));
                    // Compares the whole buffer, so stray writes outside the block fail as well.
                    ASSERT_EQ(std::memcmp(frame_buffer_state.back_buffer, expected.data(),
                                          expected.size()),
                              0)
                        << "sprite " << sprite << " +" << offset << " at " << x << "," << y;
                }
            }
            // 111 is the last code with a glyph and 112 the first without; 112, 200, 255 and 0
            // must leave the buffer unchanged.
            for (const int ch : {32, 65, 48, 111, 112, 200, 255, 0}) {
                for (const int colour : {1, 8, 255}) {
                    session::reset_session();
                    std::vector<uint8_t> expected = patterned();
                    std::memcpy(frame_buffer_state.back_buffer, expected.data(), expected.size());
                    reference_glyph(expected, x, y, static_cast<uint8_t>(ch),
                                    static_cast<uint8_t>(colour));
                    draw_glyph(x, y, static_cast<uint8_t>(ch), static_cast<uint8_t>(colour));
                    ASSERT_EQ(std::memcmp(frame_buffer_state.back_buffer, expected.data(),
                                          expected.size()),
                              0)
                        << "glyph " << ch << " colour " << colour << " at " << x << "," << y;
                }
            }
        }
    }
}

} // namespace
