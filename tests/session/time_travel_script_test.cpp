// The lines of a script that travel in time (rewind, save, load) and the end line of a recording:
// how they read, how they write, and every way a script can misuse them.
#include <gtest/gtest.h>

#include "session/recordings/script.h"

namespace {

using session::TimeTravelLine;
using Kind = session::TimeTravelLine::Kind;

// EXPECT_TRUE records a failed parse but lets the helper go on, since gtest's fatal ASSERT macros
// can't be used in a function that returns a value. The caller may then get an incomplete script,
// which is why the tests assert list sizes before indexing.
session::Script parse_ok(const std::string& text) {
    session::Script script;
    std::string error;
    EXPECT_TRUE(session::parse_script(text, "s.txt", script, error)) << error;
    return script;
}

// The reverse of parse_ok: an accepted text counts as the failure, and the text itself is printed
// because there is no error message to show.
std::string parse_error(const std::string& text) {
    session::Script script;
    std::string error;
    EXPECT_FALSE(session::parse_script(text, "s.txt", script, error)) << text;
    return error;
}

TEST(TimeTravelScript, RewindSaveAndLoadStandAtTheirPlaceAmongTheEventsAndWriteBack) {
    const auto s = parse_ok("10 press a\n20 save\n30 rewind 15\n16 press b\n40 load\n41 end\n");
    // Events and travels are kept in separate lists, so `before` ties them together: it counts the
    // events that come ahead of the travel line. Frame 16 is accepted after frame 30 because the
    // rewind to 15 lowered the floor.
    ASSERT_EQ(s.events.size(), 2u);
    ASSERT_EQ(s.travels.size(), 3u);
    EXPECT_EQ(s.travels[0].kind, Kind::save);
    EXPECT_EQ(s.travels[0].before, 1u); // after "10 press a"
    EXPECT_EQ(s.travels[1].kind, Kind::rewind);
    EXPECT_EQ(s.travels[1].to, 15u);
    // Same value as for the save, since no event stands between the two lines; only their order in
    // `travels` tells which comes first.
    EXPECT_EQ(s.travels[1].before, 1u);
    EXPECT_EQ(s.travels[2].kind, Kind::load);
    EXPECT_EQ(s.travels[2].before, 2u); // after "16 press b"
    EXPECT_EQ(s.first_travel_line, 2);
    EXPECT_TRUE(s.has_end);
    EXPECT_EQ(s.end_frame, 41u);
    EXPECT_EQ(session::format_time_travel(s.travels[0]), "20 save");
    EXPECT_EQ(session::format_time_travel(s.travels[1]), "30 rewind 15");
    EXPECT_EQ(session::format_time_travel(s.travels[2]), "40 load");
}

TEST(TimeTravelScript, ATapsReleaseStaysOnItsSideOfATimeTravelLine) {
    // The release of the tap at 10 falls at 11, before the rewind at 11; the press at 6 after the
    // rewind stays after it although its frame is lower.
    const auto s = parse_ok("10 tap a\n11 rewind 5\n6 press b\n");
    // Three events from two event lines: the tap becomes a press at 10 and a release at 11.
    ASSERT_EQ(s.events.size(), 3u);
    EXPECT_EQ(s.events[1].kind, session::InputEvent::Kind::release);
    EXPECT_EQ(s.events[1].frame, 11u);
    ASSERT_EQ(s.travels.size(), 1u);
    EXPECT_EQ(s.travels[0].before, 2u);
    // The events run 10, 11, 6: they keep script order, so code that reads them must not assume
    // ascending frames across a travel line.
    EXPECT_EQ(s.events[2].frame, 6u);
}

TEST(TimeTravelScript, AScriptWithoutThemTravelsNowhere) {
    // Here `end` follows press and release as the name of what is pressed, so it must not be taken
    // for the end line.
    const auto s = parse_ok("1 press end\n2 release end\n");
    EXPECT_EQ(s.first_travel_line, 0);
    EXPECT_TRUE(s.travels.empty());
    EXPECT_FALSE(s.has_end);
    EXPECT_EQ(s.events.size(), 2u);
}

TEST(TimeTravelScript, MisusedLinesNameFileLineAndWhatIsWrong) {
    // Each row pairs a script with its whole error message. After a travel line the next frame
    // must be above the one landed on: with a save at 100 and a load at 200 the floor is 100, so
    // 50 fails. An end may share the last event's frame, as 10 does after a press at 10, but not
    // after a tap at 10, whose release falls at 11.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"200 rewind 300\n", "s.txt:1: rewind 300 at frame 200: a rewind goes back to a retrace "
                             "before its own"},
        {"200 rewind 200\n", "s.txt:1: rewind 200 at frame 200: a rewind goes back to a retrace "
                             "before its own"},
        {"200 rewind 0\n", "s.txt:1: rewind 0: retraces count from 1, the earliest a rewind "
                           "reaches"},
        {"5 press a\n50 load\n", "s.txt:2: load at frame 50: nothing was saved before it"},
        {"200 rewind\n", "s.txt:1: rewind takes the retrace to go back to"},
        {"200 rewind 1 2\n", "s.txt:1: rewind takes the retrace to go back to"},
        {"200 rewind x\n", "s.txt:1: rewind takes the retrace to go back to"},
        {"200 save now\n", "s.txt:1: save takes nothing after it"},
        {"200 load 100\n", "s.txt:1: load takes nothing after it"},
        {"0 save\n", "s.txt:1: frame '0' is not a number from 1 to 4294967295"},
        {"200 rewind 100\n100 press a\n",
         "s.txt:2: frames after the rewind to 100 must come after it"},
        {"200 save\n200 press a\n",
         "s.txt:2: frames after the save at frame 200 must come after it"},
        {"100 save\n200 load\n50 press a\n",
         "s.txt:3: frames after the load of retrace 100 must come after it"},
        {"100 tap a\n100 save\n", "s.txt:2: save at frame 100 comes before the release of a tap at "
                                  "frame 101"},
        {"300 press a\n200 rewind 100\n", "s.txt:2: frames must not decrease"},
        {"10 press a\n10 end\n11 press b\n",
         "s.txt:3: nothing but comments may follow the end line"},
        {"10 press a\n9 end\n", "s.txt:2: the end comes before the last event"},
        {"10 tap a\n10 end\n", "s.txt:2: the end comes before the last event"},
        {"200 rewind 100\n100 end\n", "s.txt:2: the end comes before the last event"},
        {"10 end now\n", "s.txt:1: end takes nothing after it"},
        {"0 end\n", "s.txt:1: frame '0' is not a number from 1 to 4294967295"},
    };
    // Every row fails on this same line, so the script text is printed to tell which one it was;
    // EXPECT_EQ lets the remaining rows run.
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

} // namespace
