// The joystick: the port read, detection, the three-step calibration and the wanted direction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/program.h"
#include "gfx/frame_buffer.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "pc/gameport.h"
#include "pc/ports.h"
#include "screens/harness.h"
#include "screens/screens.h"

namespace {

using harness::text_at;

// One raw port reading per axis. The fields are unsigned because counts up to 65535 occur; 40000
// in a signed 16-bit field would read as -25536.
struct Counts {
    uint16_t x, y;
};

class Joystick : public ScreenTest {};

// With no stick attached the read fails, and 11 and 22 stand as markers: finding them afterwards
// shows that a failed read writes neither axis. Interrupts must be enabled again after a failed
// read as well as a successful one.
TEST_F(Joystick, AReadStoresTheCountsOnlyWhenAStickAnswers) {
    joystick_state.joy_x = 11;
    joystick_state.joy_y = 22;
    EXPECT_FALSE(read_joystick());
    EXPECT_EQ(joystick_state.joy_x, 11);
    EXPECT_EQ(joystick_state.joy_y, 22);
    EXPECT_TRUE(pc::interrupts_enabled());
    pc::gameport_attach(1234, 40000);
    EXPECT_TRUE(read_joystick());
    EXPECT_EQ(joystick_state.joy_x, 1234);
    EXPECT_EQ(joystick_state.joy_y, 40000);
    EXPECT_TRUE(pc::interrupts_enabled());
}

// Stick positions held for the three steps; each step ends with a press and a release.
struct Calibration {
    Counts right, left, centre;
};

// The first position is attached at once, so that detection finds a stick; the other two are
// scheduled. Each move comes after one step's release and before the next step's press (7, 10, 12
// and 14, 20, 22), so no step samples its neighbour's position. Call it before joystick_screen(),
// which runs through the scheduled frames.
void script_calibration(const Calibration& c) {
    pc::gameport_attach(c.right.x, c.right.y);
    harness::button(5, true);
    harness::button(7, false);
    harness::stick(10, c.left.x, c.left.y);
    harness::button(12, true);
    harness::button(14, false);
    harness::stick(20, c.centre.x, c.centre.y);
    harness::button(22, true);
    harness::button(24, false);
    harness::tap(40, scan_a); // closes a message, if one is shown
}

// A band's width is a fifth of the travel from left to right, and the centre is stored as a band
// number: (400 - 100) / 5 = 60 and 250 / 60 = 4. In the wide case the travel of 50000 must not be
// taken as a signed 16-bit number, which would give -15536 instead of a width of 10000. With a
// horizontal width of -60 and no vertical travel, the vertical width expected is 60, without the
// sign.
TEST_F(Joystick, TheCalibrationSetsTheBandsFromRightLeftAndCentre) {
    struct Case {
        const char* name;
        Calibration positions;
        uint16_t off;
        int16_t scale_x, scale_y;
        uint16_t centre_x, centre_y;
    } cases[] = {
        // The vertical travel of a left-right move is under 5 counts: the vertical width is
        // then the horizontal one.
        {"right 400, left 100", {{400, 200}, {100, 200}, {250, 200}}, 0, 60, 60, 4, 3},
        {"both axes moved", {{400, 300}, {100, 100}, {250, 200}}, 0, 60, 40, 4, 5},
        {"vertical travel under 5", {{400, 204}, {100, 200}, {250, 200}}, 0, 60, 60, 4, 3},
        // Left above right: a negative width acts as a huge unsigned divisor, band 0.
        {"left count above the right", {{100, 200}, {400, 200}, {250, 200}}, 0, -60, 60, 0, 3},
        {"negative vertical width", {{400, 100}, {100, 300}, {250, 200}}, 0, 60, -40, 4, 0},
        // Readings more than 32767 counts apart (the full travel of this machine's stick).
        {"wide counts", {{60000, 30000}, {10000, 30000}, {35000, 30000}}, 0, 10000, 10000, 3, 3},
        {"full travel", {{65535, 32768}, {1, 32768}, {32768, 32768}}, 0, 13106, 13106, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case afresh, so that frames count from zero again and the fixed frame
        // numbers of the script hold for every row.
        harness::start();
        script_calibration(c.positions);
        joystick_screen();
        EXPECT_EQ(joystick_state.joystick_off, c.off);
        EXPECT_EQ(joystick_state.joy_scale_x, c.scale_x);
        EXPECT_EQ(joystick_state.joy_scale_y, c.scale_y);
        EXPECT_EQ(joystick_state.joy_centre_x, c.centre_x);
        EXPECT_EQ(joystick_state.joy_centre_y, c.centre_y);
        EXPECT_EQ(joystick_state.joy_last_x, c.centre_x);
        EXPECT_EQ(joystick_state.joy_last_y, c.centre_y);
        EXPECT_EQ(harness::retraces(), 24u) << "it ends when the third release is seen";
        // The calibration is over at frame 24, before the tap at 40, so no keystroke may be left
        // for whatever runs next.
        EXPECT_EQ(keys_state.key_word, 0);
    }
}

// Right and left under 5 counts apart give no horizontal width: the bands cannot be told apart,
// so the calibration ends with a message and the joystick off.
TEST_F(Joystick, TooLittleHorizontalTravelEndsTheCalibrationOff) {
    harness::log_screens();
    // The horizontal travel is 104 - 100 = 4, and 4 / 5 gives a width of 0. The vertical travel of
    // 200 would be enough but does not save the calibration.
    script_calibration({{104, 300}, {100, 100}, {250, 200}});
    joystick_screen();
    EXPECT_EQ(joystick_state.joystick_off, 1);
    EXPECT_EQ(joystick_state.joy_scale_x, 0);
    EXPECT_EQ(harness::retraces(), 40u) << "the message waits for a key";
    EXPECT_EQ(keys_state.key_word, 0);
}

TEST_F(Joystick, TooLittleTravelShowsWhy) {
    script_calibration({{100, 300}, {100, 100}, {250, 200}});
    // Frame 30 lies between the last release at 24 and the key at 40 that closes the message, so
    // the message is on the screen then.
    harness::capture_back_buffer(30);
    joystick_screen();
    EXPECT_TRUE(text_at(harness::captured(30).data(), 0, 80,
                        "        CALIBRATION IMPOSSIBLE          ", 10));
}

// Escape in any step abandons the calibration with the joystick off; what was computed stays.
TEST_F(Joystick, EscapeInAStepLeavesTheJoystickOff) {
    // The Escape frames fall inside the three steps, which end at 7, 14 and 24. The width needs
    // both the right and the left reading, so it is still 0 in the first two steps and already 60,
    // from (400 - 100) / 5, in the third.
    struct Case {
        const char* name;
        uint32_t escape_at;
        int16_t scale_x;
    } cases[] = {{"first step", 3, 0}, {"second step", 9, 0}, {"third step", 18, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::start();
        // Cleared first, so that the 1 expected below can only have been set by the abandoned
        // calibration.
        joystick_state.joystick_off = 0;
        script_calibration({{400, 200}, {100, 200}, {250, 200}});
        harness::tap(c.escape_at, scan_escape);
        joystick_screen();
        EXPECT_EQ(joystick_state.joystick_off, 1);
        EXPECT_EQ(joystick_state.joy_scale_x, c.scale_x);
        EXPECT_EQ(keys_state.key_word, 0);
        // The step reads the Escape keystroke before the next frame.
        EXPECT_EQ(harness::retraces(), c.escape_at);
    }
}

// The button goes down at frame 5 but the wait returns at 50, on the release. If the press alone
// ended a step, one long press could run through the following steps too.
TEST_F(Joystick, AStepEndsOnlyWhenTheButtonIsReleased) {
    pc::gameport_attach(300, 300);
    harness::button(5, true);
    harness::button(50, false);
    EXPECT_TRUE(calibration_wait());
    EXPECT_EQ(harness::retraces(), 50u);
}

TEST_F(Joystick, AStepShowsTheCountsAtTheNextFrame) {
    pc::gameport_attach(400, 40000);
    harness::capture_back_buffer(2);
    harness::button(3, true);
    harness::button(4, false);
    EXPECT_TRUE(calibration_wait());
    const uint8_t* p = harness::captured(2).data();
    EXPECT_TRUE(text_at(p, 240, 160, "400 ", 8));
    EXPECT_TRUE(text_at(p, 240, 170, "40000 ", 8)); // not as a negative 16-bit value
}

TEST_F(Joystick, TheCalibrationScreen) {
    script_calibration({{400, 200}, {100, 200}, {250, 200}});
    // Frames 1, 8 and 15 each come one frame after a step begins: the start, the release at 7 and
    // the release at 14. Each capture therefore holds that step's own prompt.
    harness::capture_back_buffer(1);
    harness::capture_back_buffer(8);
    harness::capture_back_buffer(15);
    joystick_screen();
    const uint8_t* first = harness::captured(1).data();
    EXPECT_TRUE(text_at(first, 72, 24, "CALIBRATION MANETTE ", 8));
    EXPECT_TRUE(text_at(first, 0, 182, "ECHAP = FIN  ", 2));
    EXPECT_TRUE(text_at(first, 180, 160, "X POS =", 8));
    EXPECT_TRUE(text_at(first, 180, 170, "Y POS =", 8));
    EXPECT_TRUE(text_at(first, 0, 80, "     BOUGEZ LA MANETTE A DROITE       ", 2));
    EXPECT_TRUE(text_at(first, 0, 88, "             ET FEU                   ", 2));
    EXPECT_TRUE(
        text_at(harness::captured(8).data(), 0, 80, "        BOUGER LA MANETTE A GAUCHE    ", 2));
    EXPECT_TRUE(
        text_at(harness::captured(8).data(), 0, 88, "             ET FEU                   ", 2));
    EXPECT_TRUE(text_at(harness::captured(15).data(), 0, 80,
                        "            CENTREZ MANETTE             ", 2));
}

// Nothing is attached, so the screen stops at its message until the key at frame 30 and the
// calibration is never entered. The flag is cleared beforehand to show that the screen itself
// switches the joystick off.
TEST_F(Joystick, NoStickShowsAMessageAndLeavesItOff) {
    harness::log_screens();
    joystick_state.joystick_off = 0;
    harness::capture_back_buffer(5);
    harness::tap(30, scan_a);
    joystick_screen();
    EXPECT_EQ(joystick_state.joystick_off, 1);
    EXPECT_EQ(harness::retraces(), 30u);
    EXPECT_EQ(keys_state.key_word, 0);
    ASSERT_FALSE(harness::screen_log().empty());
    EXPECT_EQ(harness::screen_log().front().name, "joystick");
    EXPECT_FALSE(harness::screen_seen("calibration"));
    const uint8_t* p = harness::captured(5).data();
    EXPECT_TRUE(text_at(p, 0, 80, "        PAS DE MANETTE DETECTEE       ", 10));
    EXPECT_TRUE(text_at(p, 0, 108, "         -PRESSEZ UNE TOUCHE--        ", 2));
}

// A calibrated stick: right 400, left 100, centre 250 on both axes.
class JoystickDirection : public ScreenTest {
  protected:
    // Puts the calibration result in directly: 300 / 5 = 60 for the width and 250 / 60 = 4 for the
    // centre. The last bands equal the centre, so a first reading of 250 counts as no change.
    void SetUp() override {
        ScreenTest::SetUp();
        joystick_state.joystick_off = 0;
        joystick_state.joy_scale_x = 60;
        joystick_state.joy_scale_y = 60;
        joystick_state.joy_centre_x = joystick_state.joy_last_x = 4;
        joystick_state.joy_centre_y = joystick_state.joy_last_y = 4;
        joystick_state.joystick_wanted = dir_none;
    }

    // The wanted direction after each stick position in turn.
    std::string run(const std::vector<Counts>& positions) {
        std::string wanted;
        for (const Counts& c : positions) {
            // The new counts replace the old ones before each read, while the last bands and the
            // wanted direction carry over from one position to the next, and from one run() to
            // another in the same test.
            pc::gameport_attach(c.x, c.y);
            joystick_direction();
            wanted += joystick_state.joystick_wanted;
        }
        return wanted;
    }
};

// A count divided by 60 gives its band, compared with the centre band 4: 300 is band 5, right, and
// 190 is band 3, left. Coming back to the centre keeps the direction already wanted, hence the
// second L. That also holds for 299, which is band 4 and still leaves R. Low vertical counts mean
// up: 100 is band 1.
TEST_F(JoystickDirection, ChangesOnlyWhenTheStickEntersAnotherBand) {
    struct Case {
        const char* name;
        std::vector<Counts> positions;
        std::string wanted;
    } cases[] = {
        {"right, left, back to the centre", {{300, 250}, {190, 250}, {250, 250}}, "RLL"},
        {"within one band", {{300, 250}, {310, 250}, {299, 250}}, "RRR"},
        {"up and down", {{250, 100}, {250, 250}, {250, 400}}, "UUD"},
        {"both bands change: the vertical wins", {{310, 310}, {190, 190}}, "DU"},
        {"a band change on the same side", {{300, 250}, {360, 250}, {190, 250}}, "RRL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp once for the whole test, so each row calls it again to lose the
        // bands and direction of the row before.
        SetUp();
        EXPECT_EQ(run(c.positions), c.wanted);
    }
}

// As an unsigned 16-bit divisor -60 is 65476, so even 60000 / 65476 is 0. Band 0 is also the
// centre and the last band here, so no direction is ever wanted.
TEST_F(JoystickDirection, ANegativeWidthPutsEveryCountInBandZero) {
    joystick_state.joy_scale_x = -60;
    joystick_state.joy_centre_x = joystick_state.joy_last_x = 0;
    EXPECT_EQ(run({{300, 250}, {10, 250}, {60000, 250}, {190, 250}}), "    ");
}

// The stick stands at 400, yet joy_x keeps its 250: the port is not read at all while the joystick
// is off.
TEST_F(JoystickDirection, TheStickOffIsNotRead) {
    joystick_state.joystick_off = 1;
    joystick_state.joy_x = 250;
    EXPECT_EQ(run({{400, 250}}), " ");
    EXPECT_EQ(joystick_state.joy_x, 250);
}

// A failed read leaves the last counts in use: no band changes.
TEST_F(JoystickDirection, ALostStickKeepsTheLastCounts) {
    EXPECT_EQ(run({{300, 250}}), "R");
    pc::gameport_detach();
    joystick_direction();
    EXPECT_EQ(joystick_state.joystick_wanted, dir_right);
    EXPECT_EQ(joystick_state.joy_x, 300);
}

// Never calibrated (widths 0) but switched on: no division, nothing wanted.
TEST_F(JoystickDirection, WidthsOfZeroAreLeftOut) {
    joystick_state.joy_scale_x = 0;
    joystick_state.joy_scale_y = 0;
    EXPECT_EQ(run({{300, 250}, {10, 10}}), "  ");
    // With only the vertical width set, that axis works alone: 10 / 60 is band 0, above the last
    // band 4, so up is wanted. The horizontal axis is still left out.
    joystick_state.joy_scale_y = 60;
    EXPECT_EQ(run({{300, 10}}), "U");
}

} // namespace
