// The keys that end the cast and the points screens, and those that do not.
#include <gtest/gtest.h>

#include "input/keys.h"
#include "pc/keyboard.h"
#include "screens/harness.h"
#include "screens/screens.h"

namespace {

struct AttractScreen {
    const char* name;
    void (*run)();
    uint32_t natural_end; // retrace at which the screen returns without a key
};

// The points screen presents once before its first pass, so both see a key of retrace N in the
// poll that follows retrace N.
const AttractScreen attract_screens[] = {
    {"cast", cast_screen, 1188},
    {"points", points_screen, 480},
};

constexpr uint32_t key_retrace = 60;

struct KeyCase {
    const char* name;
    uint8_t make_code;
};

const KeyCase menu_keys[] = {
    {"escape", scan_escape}, {"i", scan_i}, {"j", scan_j}, {"c", scan_c}, {"space", scan_space},
};

const KeyCase other_keys[] = {
    {"a", scan_a}, {"p", scan_p}, {"s", scan_s}, {"right", scan_right}, {"enter", 0x1C},
};

class AttractKeys : public ScreenTest {};

TEST_F(AttractKeys, RunTheirWholeLengthWithoutAKey) {
    for (const AttractScreen& s : attract_screens) {
        SCOPED_TRACE(s.name);
        harness::start();
        s.run();
        EXPECT_EQ(harness::retraces(), s.natural_end);
        EXPECT_EQ(keys_state.key_word, 0);
    }
}

TEST_F(AttractKeys, AMenuKeyEndsTheScreenInTheFrameItIsPolled) {
    for (const AttractScreen& s : attract_screens) {
        for (const KeyCase& k : menu_keys) {
            SCOPED_TRACE(std::string(s.name) + " " + k.name);
            harness::start();
            harness::press(key_retrace, k.make_code);
            s.run();
            EXPECT_EQ(harness::retraces(), key_retrace);
            // The title loop decides from what the last poll left.
            EXPECT_EQ(keys_state.key_word, pc::keystroke_word(k.make_code));
            EXPECT_EQ(keys_state.scan_code, k.make_code);
        }
    }
}

TEST_F(AttractKeys, OtherKeysAreConsumedAndTheScreenGoesOn) {
    for (const AttractScreen& s : attract_screens) {
        for (const KeyCase& k : other_keys) {
            SCOPED_TRACE(std::string(s.name) + " " + k.name);
            harness::start();
            harness::tap(key_retrace, k.make_code);
            s.run();
            EXPECT_EQ(harness::retraces(), s.natural_end);
            EXPECT_EQ(read_key(), 0) << "the poll took the keystroke from the buffer";
        }
    }
}

// Pressed and released between two polls: the keystroke arrives but the port shows the
// release code, so the screen goes on and the keystroke is gone.
TEST_F(AttractKeys, AMenuKeyReleasedBeforeThePollDoesNotCount) {
    for (const AttractScreen& s : attract_screens) {
        SCOPED_TRACE(s.name);
        harness::start();
        harness::press(key_retrace, scan_space);
        harness::release(key_retrace, scan_space);
        s.run();
        EXPECT_EQ(harness::retraces(), s.natural_end);
        EXPECT_EQ(read_key(), 0);
    }
}

// A held menu key counts only together with a keystroke: its repeats stop the screen, the port
// alone does not.
TEST_F(AttractKeys, AHeldKeyWithoutAKeystrokeDoesNotCount) {
    for (const AttractScreen& s : attract_screens) {
        SCOPED_TRACE(s.name);
        harness::start();
        harness::at(key_retrace, [] { pc::key_press(scan_c); });
        harness::at(key_retrace, [] { (void)pc::bios_read_key(); }); // taken by someone else
        s.run();
        EXPECT_EQ(harness::retraces(), s.natural_end);
        EXPECT_EQ(keys_state.scan_code, scan_c);
    }
}

} // namespace
