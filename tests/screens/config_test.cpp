// The configuration screen and the missing-card screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/program.h"
#include "game/state.h"
#include "gfx/frame_buffer.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "pc/keyboard.h"
#include "pc/vga.h"
#include "screens/harness.h"
#include "screens/screens.h"
#include "sound/blaster.h"
#include "sound/mixer.h"

namespace {

using harness::text_at;

constexpr uint8_t scan_enter = 0x1C;

// Cases fill this by position, so {1, 0, 0, 1} means no card, not muted, psycho off and joystick
// off. The last field counts the other way from the others: 0 is a joystick in use.
struct Flags {
    uint16_t absent, muted, psycho, joystick_off;
};

// Goes after harness::start(), which resets the session; it must also come before the screen is
// run, since the first drawing already shows these values.
void set_flags(const Flags& f) {
    blaster_state.sound_absent = f.absent;
    mixer_state.sound_muted = f.muted;
    game_state.psycho_mode = f.psycho;
    joystick_state.joystick_off = f.joystick_off;
}

// One key every 10 retraces, then Space to close.
void type_keys(const std::vector<uint8_t>& keys) {
    // Nothing is pressed here, only scheduled: {scan_s, scan_a} gives S at retrace 10, A at 20 and
    // the closing Space at 30. An empty list leaves just Space at 10. The gap of 10 lets each key
    // be released, one retrace after its press, before the next one goes down.
    uint32_t at = 10;
    for (uint8_t k : keys) {
        harness::tap(at, k);
        at += 10;
    }
    harness::tap(at, scan_space);
}

class ConfigScreen : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The log is an observer, and start() inside ScreenTest::SetUp() clears the observers, so
        // it is asked for afterwards.
        harness::log_screens();
    }
};

// Each case runs the screen from known flags to its closing Space and compares all four flags, so
// a key that changes a setting other than its own fails too. Where a second screen opens, the next
// key closes that one: in "S without a card", A only leaves the missing-card screen. P or J used
// for the same purpose also toggles its setting once the configuration screen is back.
TEST_F(ConfigScreen, TheKeysToggleTheSettings) {
    struct Case {
        const char* name;
        Flags before;
        std::vector<uint8_t> keys;
        Flags after;
        std::vector<std::string> screens_opened;
    } cases[] = {
        {"S mutes", {0, 0, 0, 1}, {scan_s}, {0, 1, 0, 1}, {}},
        {"S twice", {0, 0, 0, 1}, {scan_s, scan_s}, {0, 0, 0, 1}, {}},
        {"S unmutes", {0, 1, 0, 1}, {scan_s}, {0, 0, 0, 1}, {}},
        {"S without a card", {1, 0, 0, 1}, {scan_s, scan_a}, {1, 0, 0, 1}, {"blaster_missing"}},
        {"P", {0, 0, 0, 1}, {scan_p}, {0, 0, 1, 1}, {}},
        {"P twice", {0, 0, 1, 1}, {scan_p, scan_p}, {0, 0, 1, 1}, {}},
        {"J with the joystick on", {0, 0, 0, 0}, {scan_j}, {0, 0, 0, 1}, {}},
        {"J with the joystick off, no stick",
         {0, 0, 0, 1},
         {scan_j, scan_a},
         {0, 0, 0, 1},
         {"joystick"}},
        {"missing card closed with P",
         {1, 0, 0, 1},
         {scan_s, scan_p},
         {1, 0, 1, 1},
         {"blaster_missing"}},
        {"missing card closed with J",
         {1, 0, 0, 0},
         {scan_s, scan_j},
         {1, 0, 0, 1},
         {"blaster_missing"}},
        {"another key", {0, 0, 0, 1}, {scan_a, scan_enter, scan_c}, {0, 0, 0, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::start();
        // start() has just dropped the observer registered in SetUp(); without this call the log
        // would stay empty and the cases that open a screen would fail.
        harness::log_screens();
        set_flags(c.before);
        type_keys(c.keys);
        config_screen();
        EXPECT_EQ(blaster_state.sound_absent, c.after.absent);
        EXPECT_EQ(mixer_state.sound_muted, c.after.muted);
        EXPECT_EQ(game_state.psycho_mode, c.after.psycho);
        EXPECT_EQ(joystick_state.joystick_off, c.after.joystick_off);
        EXPECT_EQ(keys_state.key_word, 0);
        std::vector<std::string> opened;
        for (const auto& run : harness::screen_log()) {
            // The log gains an entry at each change of screen, so "config" can stand both before
            // and after the screen it opened. Leaving it out keeps just the screens opened, in
            // order.
            if (run.name != "config") opened.push_back(run.name);
        }
        EXPECT_EQ(opened, c.screens_opened);
    }
}

// Closing does not leave the program: the Escape word is cleared before the return.
TEST_F(ConfigScreen, SpaceOrEscapeClosesIt) {
    for (uint16_t key : {scan_space, scan_escape}) {
        harness::start();
        // The release is due at retrace 11, which the screen must not reach: it has to return in
        // the pass that sees the key.
        harness::tap(10, static_cast<uint8_t>(key));
        config_screen();
        EXPECT_EQ(harness::retraces(), 10u);
        EXPECT_EQ(keys_state.key_word, 0);
    }
}

TEST_F(ConfigScreen, ReturnsAtOnceWhenAClosingKeystrokeIsAlreadyThere) {
    for (uint16_t word : {key_space_word, key_escape_word}) {
        harness::start();
        // A marker pixel at column 40 of row 3 (3 * 320 + 40). Clearing the buffer to black would
        // turn it to 0, so its survival shows that the screen left before drawing.
        frame_buffer_state.back_buffer[1000] = 77;
        keys_state.key_word = word;
        config_screen();
        EXPECT_EQ(harness::retraces(), 0u);
        EXPECT_EQ(keys_state.key_word, 0);
        EXPECT_EQ(frame_buffer_state.back_buffer[1000], 77) << "nothing is drawn";
    }
}

// A repeat keystroke of a held S does not toggle again once the port has shown S to a poll; a
// repeat already waiting when the wait starts does, since the wait clears scan_code first.
TEST_F(ConfigScreen, HoldingSTogglesByTheRulesOfTheRepeat) {
    // The expected value is the parity of the toggles that count, from unmuted: {10, 20} toggles
    // once, since the second keystroke finds S already seen by a poll; {10, 10} toggles twice and
    // ends at 0; {10, 10, 10} toggles three times and ends at 1.
    struct Case {
        const char* name;
        std::vector<uint32_t> s_keystrokes; // retraces of S keystrokes (press or repeat)
        uint16_t muted_after;
    } cases[] = {
        {"repeat while held", {10, 20}, 1},
        {"repeat already waiting", {10, 10}, 0},
        {"three waiting", {10, 10, 10}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::start();
        // Presses with no release between them act as the repeats of a held key. The release at 30
        // comes after the last of them, so S stays down throughout.
        for (uint32_t r : c.s_keystrokes) harness::press(r, scan_s);
        harness::release(30, scan_s);
        harness::tap(40, scan_space);
        config_screen();
        EXPECT_EQ(mixer_state.sound_muted, c.muted_after);
    }
}

TEST_F(ConfigScreen, TheLabelsAreOrange) {
    harness::tap(10, scan_space);
    config_screen();
    // Entry 3 of the palette, at three bytes an entry: bytes 9, 10 and 11 are red, green and blue,
    // each on the VGA's scale of 0 to 63. Colour 3 is the one the setting labels are drawn in.
    const uint8_t* dac = pc::dac();
    EXPECT_EQ(dac[3 * 3 + 0], 62);
    EXPECT_EQ(dac[3 * 3 + 1], 40);
    EXPECT_EQ(dac[3 * 3 + 2], 0);
}

// The screen is drawn again after every keystroke, so a toggled value shows at once. The first
// pass waits for retrace 1; a key of retrace N is followed by a redraw shown at retrace N + 1.
TEST_F(ConfigScreen, ShowsTheSettingsAndRedrawsAfterAKey) {
    joystick_state.joystick_off = 1;
    // Captures have to be scheduled before the screen runs, because the back buffer is overwritten
    // by later passes. Retraces 11 and 21 are the first pictures after the keys of 10 and 20.
    harness::capture_back_buffer(1);
    harness::capture_back_buffer(11);
    harness::capture_back_buffer(21);
    harness::tap(10, scan_s);
    harness::tap(20, scan_p);
    harness::tap(30, scan_space);
    config_screen();
    const uint8_t* first = harness::captured(1).data();
    EXPECT_TRUE(text_at(first, 0, 8, "CONFIGURATION GLOUTO", 10));
    EXPECT_TRUE(text_at(first, 0, 16, "--------------------", 10));
    EXPECT_TRUE(text_at(first, 0, 170, "PRESSEZ S-SON, J-STICK, P-PSYCHO ON/OFF", 8));
    EXPECT_TRUE(text_at(first, 76, 180, "-- FINI= ESPACE --", 3));
    // Each label is 15 cells wide, so it ends at x 119 and the value starts at 124. Values are
    // padded to five cells, and the blanks are compared as well: anything left of " OFF " under "
    // ON  " would fail.
    EXPECT_TRUE(text_at(first, 0, 48, "SON  ..........", 3));
    EXPECT_TRUE(text_at(first, 124, 48, " ON  ", 9));
    EXPECT_TRUE(text_at(first, 0, 64, "JOYSTICK.......", 3));
    EXPECT_TRUE(text_at(first, 124, 64, " OFF ", 9));
    EXPECT_TRUE(text_at(first, 0, 80, "PSYCHO MODE....", 3));
    EXPECT_TRUE(text_at(first, 124, 80, " OFF ", 9));
    EXPECT_TRUE(text_at(harness::captured(11).data(), 124, 48, " OFF ", 9));
    EXPECT_TRUE(text_at(harness::captured(21).data(), 124, 80, " ON  ", 9));
}

TEST_F(ConfigScreen, WithoutACardTheSoundShowsOffAndSExplainsWhy) {
    // The sound row must read OFF because of this flag alone; the test does not mute anything.
    blaster_state.sound_absent = 1;
    harness::capture_back_buffer(1);
    harness::capture_back_buffer(11);
    harness::capture_back_buffer(21);
    // S at 10 brings up the missing-card screen, captured at 11; A at 20 closes it, and the
    // capture at 21 shows the configuration again. Space at 30 ends the run.
    harness::tap(10, scan_s);
    harness::tap(20, scan_a);
    harness::tap(30, scan_space);
    config_screen();
    EXPECT_TRUE(text_at(harness::captured(1).data(), 124, 48, " OFF ", 9));
    const uint8_t* missing = harness::captured(11).data();
    EXPECT_TRUE(text_at(missing, 10, 8, "-- VARIABLE BLASTER NON TROUVEE    --", 8));
    EXPECT_TRUE(text_at(missing, 10, 32, "SI C'EST UNE COMPATIBLE SB PRO  ", 8));
    EXPECT_TRUE(text_at(missing, 10, 40, "VERIFIE LE SET DU DOS           ", 8));
    EXPECT_TRUE(text_at(missing, 10, 64, "SET BLASTER=A220 I5 D1", 8));
    EXPECT_TRUE(text_at(missing, 10, 80, "WHERE A=PORT, I=INTERRUPT D=DMA", 8));
    EXPECT_TRUE(text_at(missing, 60, 180, "-PRESSEZ UNE TOUCHE", 2));
    // After a key there, the configuration screen is drawn again.
    EXPECT_TRUE(text_at(harness::captured(21).data(), 0, 8, "CONFIGURATION GLOUTO", 10));
}

// The keystroke is used up, but P is still down in the port, as its release at 16 is never
// reached. With prev_scan_code different from scan_code it looks newly pressed to the caller,
// which agrees with the "missing card closed with P" case above, where psycho mode changes.
TEST_F(ConfigScreen, TheMissingCardScreenEndsClearedWithTheClosingKeyInThePort) {
    harness::tap(15, scan_p);
    blaster_missing_screen();
    EXPECT_EQ(harness::retraces(), 15u);
    EXPECT_EQ(keys_state.key_word, 0);
    EXPECT_EQ(keys_state.scan_code, scan_p);
    EXPECT_NE(keys_state.prev_scan_code, scan_p);
    EXPECT_TRUE(harness::black(frame_buffer_state.back_buffer, 0, 0, 320, 200));
}

} // namespace
