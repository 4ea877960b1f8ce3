/*
 * Checks the text form of recorded input in both directions: script lines parsed into events,
 * settings, an end frame and an assisted mark, and events and settings formatted back into lines
 * that must parse to the same values. The tests go through three small helpers that pass the text
 * under the file name "s.txt", which is why that name opens the expected messages. Error cases
 * compare the whole message, so rewording one in the parser means changing it here too. Accepted
 * and refused values mostly sit right at the edge of a range, such as 65535 and 65536.
 */
#include "pc/key_names.h"
#include "session/recordings/script.h"

#include <gtest/gtest.h>

namespace {

using pc::InputEvent;
using Kind = pc::InputEvent::Kind;

// A failed parse is recorded but does not stop the caller, since gtest's ASSERT macros cannot be
// used in a function that returns a value. Callers therefore check the size with ASSERT_EQ, or use
// at(), before they rely on an element.
std::vector<InputEvent> parse_ok(const std::string& text) {
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_TRUE(session::parse_script(text, "s.txt", events, error)) << error;
    return events;
}

// Goes through the overload that returns only events, yet the tests below expect messages about
// settings and end lines from it as well: both overloads must refuse the same texts.
std::string parse_error(const std::string& text) {
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_FALSE(session::parse_script(text, "s.txt", events, error)) << text;
    return error;
}

TEST(InputScript, EveryEventKind) {
    // Comment lines and empty lines give no event, and a second '#' within a comment changes
    // nothing, so the eight lines here give six events.
    const auto e = parse_ok("# a comment\n\n1 press left\n2 release left  # trailing, # all of it\n"
                            "3 stick 400 65535\n4 button down\n5 button up\n6 stick off\n");
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].kind, Kind::press);
    // Keys are held as PC scan codes; 0x4B is the left arrow.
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
    // Three lines give four events: the tap becomes a press at frame 10 and a release at frame 11.
    // Events of one frame stay in the order written, so the press of a follows that of space.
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

// Every name of the format reads as a key whose code writes back as a name of the same code.
TEST(InputScript, EveryKeyNameRoundTrips) {
    std::vector<std::string> names = {
        "escape",    "space",      "enter",       "left",         "right",     "up",
        "down",      "comma",      "period",      "slash",        "semicolon", "minus",
        "equals",    "backspace",  "tab",         "lshift",       "rshift",    "lctrl",
        "rctrl",     "lalt",       "ralt",        "capslock",     "numlock",   "scrolllock",
        "home",      "end",        "pageup",      "pagedown",     "insert",    "delete",
        "backquote", "apostrophe", "leftbracket", "rightbracket", "backslash", "kpperiod",
        "kpplus",    "kpminus",    "kpmultiply",  "kpdivide",     "kpenter",   "lgui",
        "rgui",      "menu"};
    // The names that follow a pattern are generated: a to z, 0 to 9, kp0 to kp9 and f1 to f12.
    for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    for (int n = 0; n <= 9; ++n) names.push_back(std::string("kp").append(std::to_string(n)));
    for (int n = 1; n <= 12; ++n) names.push_back(std::string("f").append(std::to_string(n)));
    for (const std::string& name : names) {
        uint8_t code = 0;
        ASSERT_TRUE(pc::key_from_name(name, code)) << name;
        // Stops the test on a code without a name, as the null pointer would otherwise go into the
        // next call.
        ASSERT_NE(pc::key_name(code), nullptr) << name;
        uint8_t again = 0;
        ASSERT_TRUE(pc::key_from_name(pc::key_name(code), again)) << name;
        // Compares codes and not spellings, because names that share a code come back under a
        // single one of them.
        EXPECT_EQ(again, code) << name;
        InputEvent e;
        e.frame = 7;
        e.key = code;
        const auto back = parse_ok(session::format_event(e) + "\n");
        // at() throws on an empty result, where an index would read past the end.
        EXPECT_EQ(back.at(0).key, code) << name;
    }
    // Keys that show the game the same byte are written under one name.
    EXPECT_STREQ(pc::key_name(0x48), "up");
    EXPECT_STREQ(pc::key_name(0x1D), "lctrl");
}

// A code no key has a name for still writes as a line that reads back as that code, so that
// recording can never fail on a key.
TEST(InputScript, EveryCodeFormatsAndReadsBack) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int code = 0; code < 256; ++code) {
        for (const Kind kind : {Kind::press, Kind::release}) {
            InputEvent e;
            e.frame = 3;
            e.kind = kind;
            e.key = static_cast<uint8_t>(code);
            // No line end is added here, so this also requires that a last line without one is
            // read.
            const auto back = parse_ok(session::format_event(e));
            ASSERT_EQ(back.size(), 1u) << code;
            EXPECT_EQ(back[0].key, code);
            EXPECT_EQ(back[0].kind, kind);
        }
    }
}

TEST(InputScript, MalformedLinesNameFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"1 press nokey\n", "s.txt:1: unknown key 'nokey'"},
        {"\n\n5 jump a\n", "s.txt:3: unknown event 'jump'"},
        {"x press a\n", "s.txt:1: frame 'x' is not a number from 1 to 4294967295"},
        {"0 press a\n", "s.txt:1: frame '0' is not a number from 1 to 4294967295"},
        {"-3 press a\n", "s.txt:1: frame '-3' is not a number from 1 to 4294967295"},
        {"4294967296 press a\n",
         "s.txt:1: frame '4294967296' is not a number from 1 to 4294967295"},
        {"99999999999 press a\n",
         "s.txt:1: frame '99999999999' is not a number from 1 to 4294967295"},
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
    // No line has been read, so the message has no line number; it ends with the system's own text
    // for a missing file.
    EXPECT_FALSE(session::read_script_file("/nonexistent/glouto.txt", events, error));
    EXPECT_EQ(error, "/nonexistent/glouto.txt: cannot be read (No such file or directory)");
}

session::Script parse_settings_ok(const std::string& text) {
    session::Script script;
    std::string error;
    EXPECT_TRUE(session::parse_script(text, "s.txt", script, error)) << error;
    return script;
}

TEST(InputScript, SettingsLineForms) {
    auto s = parse_settings_ok("# recorded\nsettings nosound\n5 press a\n");
    EXPECT_TRUE(s.has_settings);
    EXPECT_TRUE(s.settings.nosound);
    EXPECT_EQ(s.events.size(), 1u);

    // The port is read as hexadecimal, A240 giving 0x240. The BLASTER text is kept as written and
    // may differ from the card's settings.
    s = parse_settings_ok("settings card \"A240 I7 D3\" blaster \"A220 I5 D1 T6\"  # c\n");
    EXPECT_FALSE(s.settings.nosound);
    EXPECT_EQ(s.settings.card.port, 0x240);
    EXPECT_EQ(s.settings.card.irq, 7);
    EXPECT_EQ(s.settings.card.dma, 3);
    EXPECT_TRUE(s.settings.has_blaster);
    EXPECT_EQ(s.settings.blaster, "A220 I5 D1 T6");

    // The word none, without quotes, means that BLASTER was not set, which differs from a value
    // set to an empty text.
    s = parse_settings_ok("settings card \"A220 I5 D1\" blaster none\n");
    EXPECT_FALSE(s.settings.has_blaster);

    s = parse_settings_ok("1 press a\n");
    EXPECT_FALSE(s.has_settings);
}

// Whatever BLASTER held, the settings line writes it so that it reads back the same.
TEST(InputScript, SettingsLineRoundTripsAnyBlasterValue) {
    // An empty value must come back as set. The others hold what could break the line: quotes, a
    // '#', a backslash, a line end, and bytes outside printable ASCII.
    const std::string values[] = {"", "A220 I5 D1", "say \"hi\" # not a comment \\ end",
                                  "tab\tnew\nline\x01\xff"};
    for (const std::string& value : values) {
        session::RunSettings settings;
        settings.card = {true, 0x260, 10, 0};
        settings.has_blaster = true;
        settings.blaster = value;
        const std::string line = session::format_settings(settings);
        // A raw line end in the value would split the settings over two script lines, so it has to
        // be written as an escape.
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        const auto back = parse_settings_ok(line + "\n");
        EXPECT_TRUE(session::same_settings(back.settings, settings)) << line;
        EXPECT_EQ(back.settings.blaster, value) << line;
    }
    session::RunSettings none;
    none.nosound = true;
    EXPECT_EQ(session::format_settings(none), "settings nosound");
}

constexpr const char* settings_forms =
    "s.txt:1: settings takes 'nosound', or card \"SETTINGS\" blaster \"TEXT\" or none, then best "
    "N or nothing";

TEST(InputScript, MalformedSettingsLines) {
    // A line of the wrong shape gets the general message, while one of the right shape with a bad
    // part gets a message about that part: A220 without quotes is the first case, "A999 I5 D1" in
    // quotes the second.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"1 press a\nsettings nosound\n", "s.txt:2: settings must be the first event line"},
        {"settings nosound\nsettings nosound\n", "s.txt:2: settings must be the first event line"},
        {"settings\n", settings_forms},
        {"settings card A220 blaster none\n", settings_forms},
        {"settings card \"A220 I5 D1\" blaster\n", settings_forms},
        {"settings card \"A999 I5 D1\" blaster none\n",
         "s.txt:1: card 'A999 I5 D1' is not card settings like \"A220 I5 D1\""},
        {"settings card \"A220 I5 D1\" blaster \"open\n",
         "s.txt:1: a quoted text has no closing quote"},
        {"settings card \"A220 I5 D1\" blaster \"\\q\"\n",
         "s.txt:1: a quoted text holds an unknown escape (\\\", \\\\ or \\xNN)"},
        {"settings card \"A220 I5 D1\"x blaster none\n",
         "s.txt:1: a quoted text must be followed by a space"},
        {"settings card \"A220 I5 D1\" blaster \"a\\x00b\"\n",
         "s.txt:1: a BLASTER value holds no zero byte"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

// The best score MEILLEUR starts at ends the settings line of either form; a line without it
// starts at 10000, and 10000 is what a recording made with the usual start never writes. It is at
// most what MEILLEUR's eight digits show.
TEST(InputScript, SettingsLineCarriesTheStartingBest) {
    auto s = parse_settings_ok("settings nosound best 23456\n");
    EXPECT_TRUE(s.settings.nosound);
    EXPECT_EQ(s.settings.best, 23456u);
    s = parse_settings_ok("settings card \"A220 I5 D1\" blaster none best 99999999 # c\n");
    EXPECT_EQ(s.settings.best, 99999999u);
    EXPECT_FALSE(s.settings.has_blaster);
    // Inside the quotes, "best 5" is part of the BLASTER text, so the starting best keeps its
    // default.
    s = parse_settings_ok("settings card \"A220 I5 D1\" blaster \"best 5\"\n");
    EXPECT_EQ(s.settings.best, session::default_starting_best);
    EXPECT_EQ(s.settings.blaster, "best 5");

    session::RunSettings settings;
    settings.nosound = true;
    EXPECT_EQ(session::format_settings(settings), "settings nosound");
    settings.best = 15000;
    EXPECT_EQ(session::format_settings(settings), "settings nosound best 15000");
    session::RunSettings card;
    card.card = {true, 0x220, 5, 1};
    card.best = 99990;
    EXPECT_EQ(session::format_settings(card),
              "settings card \"A220 I5 D1\" blaster none best 99990");
    EXPECT_TRUE(
        session::same_settings(parse_settings_ok(session::format_settings(card)).settings, card));
    // A difference of one in the best alone must make two settings unequal.
    session::RunSettings other = card;
    other.best = 99991;
    EXPECT_FALSE(session::same_settings(card, other));

    // 9999 and 100000000 lie just outside the range. 4294967296 would become 0 if cut to 32 bits,
    // and the longest number does not fit 64 bits either. The last is in range but refused for its
    // quotes.
    for (const char* refused :
         {"9999", "100000000", "4294967295", "4294967296", "99999999999999999999", "\"12000\""}) {
        std::string shown = refused;
        // The message shows the quoted value without its quotes: seven characters become the five
        // of 12000.
        if (shown.front() == '"') shown = shown.substr(1, shown.size() - 2);
        EXPECT_EQ(parse_error("settings nosound best " + std::string(refused) + "\n"),
                  "s.txt:1: best '" + shown + "' is not a score from 10000 to 99999999")
            << refused;
    }
    EXPECT_EQ(parse_error("settings nosound best\n"), settings_forms);
    EXPECT_EQ(parse_error("settings nosound best 12000 more\n"), settings_forms);
    EXPECT_EQ(parse_error("settings best 12000\n"), settings_forms);
}

// "<frame> end" is the retrace at which the recorded run left: after every event, and last.
TEST(InputScript, EndLineClosesTheRecording) {
    auto s = parse_settings_ok("5 tap a\n9 press b\n12 end  # left\n\n# after\n");
    EXPECT_TRUE(s.has_end);
    EXPECT_EQ(s.end_frame, 12u);
    EXPECT_EQ(s.events.size(), 3u);
    // The tap at 6 releases at 7, and an end in the same frame as the last event is accepted.
    s = parse_settings_ok("settings nosound\n6 tap a\n7 end\n");
    EXPECT_EQ(s.end_frame, 7u);
    // Here end is the name of a key, after press, and closes nothing.
    s = parse_settings_ok("5 press end\n");
    EXPECT_FALSE(s.has_end);

    // A tap at 5 releases at 6, so an end at 5 comes too early although both lines name the same
    // frame. A settings line after the end is refused for its position as settings, not for
    // following the end.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"3 end\n4 press a\n", "s.txt:2: nothing but comments may follow the end line"},
        {"3 end\n4 end\n", "s.txt:2: nothing but comments may follow the end line"},
        {"5 press a\n4 end\n", "s.txt:2: the end comes before the last event"},
        {"5 tap a\n5 end\n", "s.txt:2: the end comes before the last event"},
        {"5 end now\n", "s.txt:1: end takes nothing after it"},
        {"0 end\n", "s.txt:1: frame '0' is not a number from 1 to 4294967295"},
        {"3 end\nsettings nosound\n", "s.txt:2: settings must be the first event line"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

// A recording whose run rewound or loaded a state holds the line "# assisted"; a comment that
// only begins the same way is a comment.
TEST(InputScript, AssistedMarkIsALineOfItsOwn) {
    // Spaces around the mark and a carriage return after it are ignored, but the space after '#'
    // is required, and a comment behind an event does not count.
    struct Case {
        const char* text;
        bool assisted;
    } cases[] = {
        {"# assisted\n5 tap a\n", true},
        {"settings nosound\n5 tap a\n  # assisted \r\n9 end\n", true},
        {"5 tap a # assisted\n", false},
        {"# assisted by a friend\n", false},
        {"#assisted\n", false},
        {"5 tap a\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_settings_ok(c.text).assisted, c.assisted) << c.text;
}

// A byte order mark, which some editors write at the start of a text file, is read as nothing
// there, whatever the first line holds; anywhere else it is a byte like any other.
TEST(InputScript, AByteOrderMarkAtTheStartIsReadAsNothing) {
    // The mark is joined to the texts at run time: written in one literal, "\xBF5" would take the
    // 5 into the hexadecimal escape.
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        size_t events;
        bool settings;
    } cases[] = {
        {mark + "5 press a\n", 1, false},
        {mark + "settings nosound\r\n5 tap a\r\n", 2, true},
        {mark + "# recorded\n5 press a\n", 1, false},
        {mark + "\n5 press a\n", 1, false},
        {mark, 0, false},
    };
    for (const Case& c : cases) {
        const auto script = parse_settings_ok(c.text);
        EXPECT_EQ(script.events.size(), c.events) << c.text;
        EXPECT_EQ(script.has_settings, c.settings) << c.text;
    }
    EXPECT_EQ(parse_error("5 press a\n" + mark + "6 press b\n"),
              "s.txt:2: frame '\\xEF\\xBB\\xBF6' is not a number from 1 to 4294967295");
    // Only one mark is skipped; the second becomes part of the frame's text, shown as escapes in
    // the message.
    EXPECT_EQ(parse_error(mark + mark + "5 press a\n"),
              "s.txt:1: frame '\\xEF\\xBB\\xBF5' is not a number from 1 to 4294967295");
}

// Scripts are read as a stream: an endless file without a line end is refused at its first
// overlong stretch instead of being taken into memory whole.
TEST(InputScript, OverlongLinesAreRefusedWhileReading) {
    std::vector<InputEvent> events;
    std::string error;
    // /dev/zero gives zero bytes without end and no line end, so this call returns only because
    // the reader stops at the limit.
    EXPECT_FALSE(session::read_script_file("/dev/zero", events, error));
    EXPECT_EQ(error, "/dev/zero:1: line longer than 4096 bytes");
    // Nine characters, 4086 spaces and the '#' make exactly 4096 bytes, the line end not counted.
    // One more space in front makes 4097, which is refused even though the excess is blank.
    const std::string longest = "1 press a" + std::string(4096 - 10, ' ') + "#\n";
    EXPECT_EQ(parse_ok(longest).size(), 1u);
    EXPECT_EQ(parse_error(" " + longest), "s.txt:1: line longer than 4096 bytes");
}

} // namespace
