/*
 * Checks two views of the same key events: the scan code last seen at the port and the queue of
 * keystroke words. Tests feed events in with pc::key_press and pc::key_release, then call
 * poll_keyboard(), which refreshes keys_state with the latest code and takes one word from the
 * queue. Events between two polls therefore overwrite each other in the first view but not in the
 * second. The session is reset before each test, so the queue starts empty.
 */
#include "input/keys.h"

#include <gtest/gtest.h>

#include "flow/program.h"
#include "pc/keyboard.h"
#include "session/run/run.h"

namespace {

class Keys : public ::testing::Test {
  protected:
    void SetUp() override { session::reset_session(); }
};

TEST_F(Keys, NoKeystrokeReadsZeroWithoutWaiting) {
    EXPECT_EQ(read_key(), 0);
    poll_keyboard();
    EXPECT_EQ(keys_state.key_word, 0);
}

// The high byte is the make code and the low byte the character: 0x1E61 is key 0x1E with 'a'.
// Arrows and function keys have a low byte of 0.
TEST_F(Keys, KeystrokeWords) {
    struct Case {
        uint8_t code;
        uint16_t word;
    } cases[] = {{0x01, 0x011B}, {0x39, 0x3920}, {0x1E, 0x1E61}, {0x33, 0x332C},
                 {0x48, 0x4800}, {0x4D, 0x4D00}, {0x1C, 0x1C0D}, {0x3B, 0x3B00}};
    for (const Case& c : cases) EXPECT_EQ(pc::keystroke_word(c.code), c.word) << int(c.code);
}

TEST_F(Keys, HeldNewPressAndRelease) {
    pc::key_press(0x4D);
    poll_keyboard();
    EXPECT_TRUE(key_held(scan_right));
    EXPECT_TRUE(key_new_press(scan_right));
    poll_keyboard(); // no new event: the port still shows the make code
    EXPECT_TRUE(key_held(scan_right));
    EXPECT_FALSE(key_new_press(scan_right));
    pc::key_release(0x4D);
    poll_keyboard();
    EXPECT_EQ(keys_state.scan_code, 0xCD);
    EXPECT_TRUE(key_released(scan_right));
}

TEST_F(Keys, OnlyTheLatestEventIsVisible) {
    pc::key_press(0x4B);
    pc::key_press(0x39);
    pc::key_release(0x39);
    poll_keyboard();
    EXPECT_EQ(keys_state.scan_code, 0xB9);
    EXPECT_FALSE(key_held(scan_left));
    EXPECT_EQ(keys_state.key_word, 0x4B00); // the keystrokes stay queued, oldest first
    poll_keyboard();
    EXPECT_EQ(keys_state.key_word, 0x3920);
}

// Only bit 0x80, the release bit, is ignored. 0x1F contains all the bits of 0x19 and must still be
// refused.
TEST_F(Keys, PauseMaskMatchesPressAndRelease) {
    for (uint16_t code : {uint16_t{0x19}, uint16_t{0x99}}) {
        keys_state.scan_code = code;
        EXPECT_TRUE(pause_key_down()) << code;
    }
    for (uint16_t code : {uint16_t{0x1F}, uint16_t{0x1A}, uint16_t{0x18}}) {
        keys_state.scan_code = code;
        EXPECT_FALSE(pause_key_down()) << code;
    }
}

TEST_F(Keys, BufferHoldsFifteenKeystrokes) {
    for (int i = 0; i < 20; ++i) pc::key_press(0x1E);
    int count = 0;
    while (read_key() != 0) ++count;
    EXPECT_EQ(count, 15);
}

} // namespace
