#include "gfx/frame_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "flow/program.h"
#include "gfx/assets.h"
#include "pc/vga.h"
#include "session/run/run.h"

namespace {

class FrameBuffer : public ::testing::Test {
  protected:
    void SetUp() override { session::reset_session(); }
    static uint8_t at(int x, int y) { return frame_buffer_state.back_buffer[y * 320 + x]; }
    // The text of the cells drawn on row y from x, read back through the font.
    static std::string text_at(int x, int y, int cells) {
        std::string s;
        for (int c = 0; c < cells; ++c) {
            bool found = false;
            for (int code = 32; code < 112 && !found; ++code) {
                bool same = true;
                for (int r = 0; r < 8 && same; ++r) {
                    for (int k = 0; k < 8 && same; ++k) {
                        const bool on = font_sheet[r * 640 + (code - 32) * 8 + k] != 0;
                        same = on == (at(x + 8 * c + k, y + r) != 0);
                    }
                }
                if (same) {
                    s += static_cast<char>(code);
                    found = true;
                }
            }
            if (!found) s += '?';
        }
        return s;
    }
};

TEST_F(FrameBuffer, NumbersInBothModes) {
    struct Case {
        uint32_t value;
        uint8_t mode;
        const char* shown;
    } cases[] = {
        {0, 1, "0 "},
        {0, 2, "00000000 "},
        {10000, 2, "00010000 "},
        {123456789, 1, "123456789 "},
        {123456789, 2, "23456789 "},
        {4294967295u, 2, "94967295 "},
        {7, 1, "7 "},
    };
    for (const Case& c : cases) {
        clear_back_buffer();
        draw_number(c.value, 0, 8, c.mode);
        draw_text(c.shown, 0, 100, 8);
        const int width = 8 * static_cast<int>(std::strlen(c.shown));
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 320; ++x) {
                ASSERT_EQ(at(x, 8 + y), x < width ? at(x, 100 + y) : 0)
                    << c.value << " mode " << int(c.mode) << " at " << x;
            }
        }
    }
}

TEST_F(FrameBuffer, NumberModeOtherThanOneOrTwoDrawsNothing) {
    draw_number(12345, 0, 0, 3);
    for (int i = 0; i < 320 * 8; ++i) ASSERT_EQ(frame_buffer_state.back_buffer[i], 0);
}

TEST_F(FrameBuffer, GlyphPaintsItsWholeCell) {
    std::memset(frame_buffer_state.back_buffer, 0x55, sizeof frame_buffer_state.back_buffer);
    draw_glyph(16, 16, ' ', 7);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(at(16 + x, 16 + y), 0);
    EXPECT_EQ(at(24, 16), 0x55);
    draw_glyph(16, 16, '`', 3); // the energizer glyph: 00 3C 7E ...
    EXPECT_EQ(at(16 + 2, 17), 3);
    EXPECT_EQ(at(16 + 0, 17), 0);
}

TEST_F(FrameBuffer, FortyCharactersFillARowWithoutWrapping) {
    draw_text("abbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbc", 0, 50, 1);
    // Row 7 of the corner glyphs 'a' and 'c' has pixels 2 and 4; the 'b's are empty there.
    for (int x = 0; x < 320; ++x) {
        const bool lit = x == 2 || x == 4 || x == 314 || x == 316;
        EXPECT_EQ(at(x, 57), lit ? 1 : 0) << x;
        EXPECT_EQ(at(x, 58), 0) << x; // nothing wrapped to the next row
    }
}

TEST_F(FrameBuffer, TextWrapsOnlyPastTheRightEdge) {
    // A text that reaches x = 328 after a glyph drawn at 320 continues at x 0 one row lower.
    draw_text("ff", 312, 0, 1);
    EXPECT_EQ(at(312 + 2, 0), 1);
    // The second 'f' is drawn at x = 320, which by linear addressing is column 0 of row 1.
    EXPECT_EQ(at(2, 1), 1);
}

TEST_F(FrameBuffer, SpriteOffsetAddsToEveryOpaquePixel) {
    // Sprite 15 is a ghost: pixel values 0, 1, 2 become offset, offset + 1, offset + 2.
    std::memset(frame_buffer_state.back_buffer, 0x77, sizeof frame_buffer_state.back_buffer);
    draw_sprite(40, 40, 15, 16);
    int seen[256] = {};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int i = (y)*720 + 14 * 16 + x;
            const uint8_t v = at(40 + x, 40 + y);
            if (mask_sheet[i] == 0) {
                EXPECT_EQ(v, 0x77);
            } else {
                EXPECT_EQ(v, sprite_sheet[i] + 16);
                ++seen[v];
            }
        }
    }
}

TEST_F(FrameBuffer, SpriteCarryCrossesIntoTheNextPixelOfItsGroup) {
    // With an offset that pushes a byte past 255 the sum carries into the next pixel, as the
    // four-pixel arithmetic does. Find an opaque pixel of value 2 in sprite 15 followed by an
    // opaque neighbour within its group.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 15; ++x) {
            const int i = y * 720 + 14 * 16 + x;
            if ((x % 4) == 3 || mask_sheet[i] == 0 || mask_sheet[i + 1] == 0 ||
                sprite_sheet[i] != 2)
                continue;
            clear_back_buffer();
            draw_sprite(0, 0, 15, 254); // 2 + 254 = 256: byte 0, carry 1 into the next pixel
            EXPECT_EQ(at(x, y), 0);
            EXPECT_EQ(at(x + 1, y), static_cast<uint8_t>(sprite_sheet[i + 1] + 254 + 1));
            return;
        }
    }
    GTEST_SKIP() << "sprite 15 has no pair of opaque pixels to show the carry";
}

TEST_F(FrameBuffer, SaveThenRestoreLeavesTheBufferUnchanged) {
    for (int i = 0; i < back_buffer_bytes; ++i)
        frame_buffer_state.back_buffer[i] = static_cast<uint8_t>(i * 7);
    uint8_t before[back_buffer_bytes];
    std::memcpy(before, frame_buffer_state.back_buffer, sizeof before);
    save_background(100, 50, 3);
    draw_sprite(100, 50, 1, 0);
    restore_background(100, 50, 3);
    EXPECT_EQ(std::memcmp(before, frame_buffer_state.back_buffer, sizeof before), 0);
}

TEST_F(FrameBuffer, BlankSlotPaintsABlackSquare) {
    clear_back_buffer();
    save_background(0, 0, 9);
    std::memset(frame_buffer_state.back_buffer, 5, sizeof frame_buffer_state.back_buffer);
    restore_background(188, 64, 9);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(at(188 + x, 64 + y), 0);
    EXPECT_EQ(at(187, 64), 5);
    EXPECT_EQ(at(204, 64), 5);
}

TEST_F(FrameBuffer, SlotsAreSixteenColumnsOfTheStrip) {
    std::memset(frame_buffer_state.back_buffer, 9, 16);
    save_background(0, 0, 20);
    EXPECT_EQ(frame_buffer_state.save_strip[19 * 16], 9);
    EXPECT_EQ(frame_buffer_state.save_strip[19 * 16 + 15], 9);
    EXPECT_EQ(frame_buffer_state.save_strip[18 * 16 + 15], 0);
}

TEST_F(FrameBuffer, BlitImageSkipsOneSourceBytePerRow) {
    uint8_t image[3 * 4];
    for (int i = 0; i < 12; ++i) image[i] = static_cast<uint8_t>(i + 1);
    blit_image(10, 10, 3, 3, image);
    EXPECT_EQ(at(10, 10), 1);
    EXPECT_EQ(at(12, 10), 3);
    EXPECT_EQ(at(13, 10), 0); // byte 4 is never drawn
    EXPECT_EQ(at(10, 11), 5);
    EXPECT_EQ(at(12, 12), 11);
}

TEST_F(FrameBuffer, BigSpriteIsOpaque) {
    std::memset(frame_buffer_state.back_buffer, 0x33, sizeof frame_buffer_state.back_buffer);
    draw_big_sprite(100, 77, 1);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) EXPECT_EQ(at(100 + x, 77 + y), big_sprite_sheet[y * 96 + x]);
}

// Where a primitive may write: its blocks, addressed linearly from y * 320 + x computed in 16-bit
// arithmetic and going down 320 bytes a row, as far as they lie inside `back_buffer`; and a slot
// of the strip. Every other byte of both buffers keeps its value.
struct Writable {
    std::vector<bool> back = std::vector<bool>(back_buffer_bytes);
    std::vector<bool> strip = std::vector<bool>(save_strip_bytes);

    void block(int16_t x, int16_t y, int width, int height) {
        const int start =
            static_cast<uint16_t>(static_cast<uint16_t>(y) * 320 + static_cast<uint16_t>(x));
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                if (start + r * 320 + c < back_buffer_bytes) back[start + r * 320 + c] = true;
            }
        }
    }
    void slot(uint8_t s) {
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) strip[r * 320 + (s - 1) * 16 + c] = true;
        }
    }
    // The cells of a text of `length` characters from (x, y): 8 pixels on, and past x 320 back to
    // x 0 one cell row down, the positions wrapping at 16 bits.
    void text(int16_t x, int16_t y, int length) {
        for (int k = 0; k < length; ++k) {
            block(x, y, 8, 8);
            x = static_cast<int16_t>(x + 8);
            if (x > 320) {
                x = 0;
                y = static_cast<int16_t>(y + 8);
            }
        }
    }
};

// Fills both buffers with a pattern, makes the call, and counts the bytes that changed where the
// call may not write. The strip lies next to the back buffer in memory in the usual layout, so
// it also guards that buffer's edge in a build without the sanitizers.
void expect_writes_only(const Writable& allowed, const std::function<void()>& call,
                        const std::string& what) {
    std::vector<uint8_t> back(back_buffer_bytes), strip(save_strip_bytes);
    for (int i = 0; i < back_buffer_bytes; ++i)
        back[i] = frame_buffer_state.back_buffer[i] = static_cast<uint8_t>(i * 7 + 1);
    for (int i = 0; i < save_strip_bytes; ++i)
        strip[i] = frame_buffer_state.save_strip[i] = static_cast<uint8_t>(i * 13 + 5);
    call();
    int stray_back = 0, stray_strip = 0, first_back = -1, first_strip = -1;
    for (int i = 0; i < back_buffer_bytes; ++i) {
        if (allowed.back[i] || frame_buffer_state.back_buffer[i] == back[i]) continue;
        if (stray_back++ == 0) first_back = i;
    }
    for (int i = 0; i < save_strip_bytes; ++i) {
        if (allowed.strip[i] || frame_buffer_state.save_strip[i] == strip[i]) continue;
        if (stray_strip++ == 0) first_strip = i;
    }
    EXPECT_EQ(stray_back, 0) << what << ": the back buffer changed outside the block, first at "
                             << first_back;
    EXPECT_EQ(stray_strip, 0) << what << ": the strip changed outside the slot, first at "
                              << first_strip;
}

// The primitives never write outside their buffers, whatever their arguments: each changes no
// byte of either buffer outside what it draws (the sanitizer build also catches any write past
// the buffers' ends).
TEST_F(FrameBuffer, HostileArgumentsStayInsideTheBuffers) {
    const int16_t places[][2] = {{-32768, -32768}, {319, 199}, {32767, 32767}, {-5, 0},
                                 {0, 195},         {310, 190}, {-1, -1}};
    for (const auto& p : places) {
        const int16_t x = p[0], y = p[1];
        const std::string at = " at (" + std::to_string(x) + ", " + std::to_string(y) + ") ";
        for (uint8_t n : {uint8_t{0}, uint8_t{1}, uint8_t{45}, uint8_t{46}, uint8_t{255}}) {
            const std::string with = at + std::to_string(n);
            Writable sprite, slot, block, big, glyph;
            if (n >= 1 && n <= 45) sprite.block(x, y, 16, 16);
            if (n >= 1 && n <= 20) slot.slot(n);
            if (n >= 1 && n <= 20) block.block(x, y, 16, 16);
            if (n >= 1 && n <= 3) big.block(x, y, 32, 32);
            if (n >= 32 && n <= 111) glyph.block(x, y, 8, 8);
            expect_writes_only(
                sprite, [&] { draw_sprite(x, y, n, 200); }, "draw_sprite" + with);
            expect_writes_only(
                slot, [&] { save_background(x, y, n); }, "save_background" + with);
            expect_writes_only(
                block, [&] { restore_background(x, y, n); }, "restore_background" + with);
            expect_writes_only(
                big, [&] { draw_big_sprite(x, y, n); }, "draw_big_sprite" + with);
            expect_writes_only(
                glyph, [&] { draw_glyph(x, y, n, 255); }, "draw_glyph" + with);
        }
        Writable number, image;
        number.text(x, y, 10); // the lowest nine digits and a space
        image.block(x, y, 133, 51);
        expect_writes_only(
            number, [&] { draw_number(4294967295u, x, y, 1); }, "draw_number" + at);
        expect_writes_only(
            image, [&] { blit_image(x, y, 133, 51, title_image); }, "blit_image" + at);
    }
}

TEST_F(FrameBuffer, BlockCrossingTheRightEdgeContinuesOnTheNextRows) {
    clear_back_buffer();
    save_background(0, 0, 1); // black
    std::memset(frame_buffer_state.back_buffer, 4, sizeof frame_buffer_state.back_buffer);
    restore_background(312, 10, 1);
    EXPECT_EQ(at(319, 10), 0);
    EXPECT_EQ(at(0, 11), 0); // columns 8..15 of row 0 of the block land on row 11
    EXPECT_EQ(at(7, 11), 0);
    EXPECT_EQ(at(8, 11), 4);
}

TEST_F(FrameBuffer, PresentCopiesToVideoMemory) {
    frame_buffer_state.back_buffer[12345] = 77;
    present_frame();
    EXPECT_EQ(pc::video_memory()[12345], 77);
}

} // namespace
