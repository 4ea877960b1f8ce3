/*
 * Checks the text format of input scripts in both directions: lines parsed into events, and events
 * formatted back into lines. Two helpers wrap the parser, one expecting success and returning the
 * events, the other expecting failure and returning the message. The name passed to the parser
 * serves only as the prefix of its error messages, so no file is needed except in the test of the
 * unreadable one.
 */
#include "machine/input_script.h"

#include <gtest/gtest.h>

namespace {

using machine::InputEvent;
using Kind = machine::InputEvent::Kind;

// A failed parse is reported as a test failure but does not stop the caller, so callers check the
// size before they index the result.
std::vector<InputEvent> parse_ok(const std::string& text) {
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_TRUE(machine::parse_script(text, "s.txt", events, error)) << error;
    return events;
}

std::string parse_error(const std::string& text) {
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_FALSE(machine::parse_script(text, "s.txt", events, error)) << text;
    return error;
}

TEST(InputScript, EveryEventKind) {
    // Comment lines, blank lines and trailing comments yield no event, so eight lines give six
    // events. 65535 is the highest stick count accepted.
    const auto e = parse_ok("# a comment\n\n1 press left\n2 release left  # trailing\n"
                            "3 stick 400 65535\n4 button down\n5 button up\n6 stick off\n");
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].kind, Kind::press);
    EXPECT_EQ(e[0].key, 0x4B);
    EXPECT_EQ(e[1].kind, Kind::release);
    EXPECT_EQ(e[2].kind, Kind::stick);
    EXPECT_EQ(e[2].x, 400);
    EXPECT_EQ(e[2].y, 65535);
    EXPECT_TRUE(e[3].down);
    EXPECT_FALSE(e[4].down);
    EXPECT_EQ(e[5].kind, Kind::stick_off);
}

TEST(InputScript, TapIsAPressAndAReleaseOneFrameLater) {
    // The tap expands to a press at 10 and a release at 11. The release can't be stored right
    // behind its press, because the events must stay in frame order for the line "10 press a" that
    // follows.
    const auto e = parse_ok("10 tap space\n10 press a\n11 press b\n");
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].frame, 10u);
    EXPECT_EQ(e[0].key, 0x39);
    EXPECT_EQ(e[1].frame, 10u);
    EXPECT_EQ(e[1].key, 0x1E);
    // The tap's release keeps its place behind the lines of frame 10, before those of 11.
    EXPECT_EQ(e[2].frame, 11u);
    EXPECT_EQ(e[2].kind, Kind::release);
    EXPECT_EQ(e[2].key, 0x39);
    EXPECT_EQ(e[3].key, 0x30);
}

TEST(InputScript, EveryKeyNameRoundTrips) {
    const char* names[] = {"escape", "space", "enter", "left", "right", "up", "down",
                           "comma", "period", "slash", "semicolon", "minus", "equals",
                           "backspace", "tab", "f1", "f10", "a", "z", "0", "9"};
    for (const char* name : names) {
        uint8_t code = 0;
        ASSERT_TRUE(machine::key_from_name(name, code)) << name;
        EXPECT_STREQ(machine::key_name(code), name);
        InputEvent e;
        // Frames start at 1, so the event needs a valid one to be read back. The kind keeps its
        // default; only the key is compared.
        e.frame = 7;
        e.key = code;
        const auto back = parse_ok(machine::format_event(e) + "\n");
        EXPECT_EQ(back.at(0).key, code);
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        uint8_t code = 0;
        EXPECT_TRUE(machine::key_from_name(std::string(1, c), code)) << c;
    }
}

TEST(InputScript, MalformedLinesNameFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"1 press nokey\n", "s.txt:1: unknown key 'nokey'"},
        {"\n\n5 jump a\n", "s.txt:3: unknown event 'jump'"},
        {"x press a\n", "s.txt:1: frame must be a number from 1 up"},
        {"0 press a\n", "s.txt:1: frame must be a number from 1 up"},
        {"-3 press a\n", "s.txt:1: frame must be a number from 1 up"},
        {"99999999999 press a\n", "s.txt:1: frame must be a number from 1 up"},
        {"5 press\n", "s.txt:1: press takes one key name"},
        {"5 press a b\n", "s.txt:1: press takes one key name"},
        {"5\n", "s.txt:1: missing event after the frame"},
        {"5 stick 0 10\n", "s.txt:1: stick takes two counts from 1 to 65535, or 'off'"},
        {"5 stick 10 65536\n", "s.txt:1: stick takes two counts from 1 to 65535, or 'off'"},
        {"5 stick 10\n", "s.txt:1: stick takes two counts from 1 to 65535, or 'off'"},
        {"5 button sideways\n", "s.txt:1: button takes 'down' or 'up'"},
        {"5 press a\n4 press b\n", "s.txt:2: frames must not decrease"},
        {"4294967295 tap a\n", "s.txt:1: tap at the last frame has no frame to release in"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

TEST(InputScript, UnreadableFile) {
    std::vector<InputEvent> events;
    std::string error;
    // The message carries the path without a line number, since no line was reached.
    EXPECT_FALSE(machine::read_script_file("/nonexistent/glouto.txt", events, error));
    EXPECT_EQ(error, "/nonexistent/glouto.txt: cannot be read");
}

} // namespace
