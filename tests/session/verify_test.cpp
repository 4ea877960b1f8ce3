// The lines of --verify, quoted as the board quotes its answers.
#include <gtest/gtest.h>

#include "session/recordings/verify.h"

namespace {

// The settings words of a recording are printable ASCII (the settings line escapes every other
// byte), which both quoters left as it is; whatever else reaches the summary is quoted as the
// board's answers are: valid UTF-8, DEL and other controls escaped.
TEST(VerifyLines, TheSummaryIsQuotedAsTheBoardQuotes) {
    struct Case {
        const char* what;
        std::string settings, quoted;
    } cases[] = {
        {"a settings line's words", R"(card "A220 I5 D1" blaster "\x7F")",
         R"("card \"A220 I5 D1\" blaster \"\\x7F\"")"},
        {"a control and DEL", "a\x01\x7F", R"("a\u0001\u007f")"},
        {"a byte that is not UTF-8", "\xFF", "\"\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session::verified_summary_line(5, 0, 0, c.settings),
                  R"({"frames":5,"games":0,"settings":)" + c.quoted + "}")
            << c.what;
    }
}

// A recording played slower says its speed after the settings, where a board that reads the
// summary's beginning and its end still reads it.
TEST(VerifyLines, TheSummaryNamesASlowerSpeed) {
    EXPECT_EQ(session::verified_summary_line(5, 1, 0, "nosound", 50),
              R"({"frames":5,"games":1,"settings":"nosound","assist":"speed 50"})");
    EXPECT_EQ(session::verified_summary_line(5, 1, 0, "nosound", 100),
              R"({"frames":5,"games":1,"settings":"nosound"})");
}

// The mark alone (time travel) and with a speed; any other text after it is no mark.
TEST(AssistedLine, ReadsBackWhatItWrites) {
    struct Case {
        const char* line;
        bool mark;
        int speed;
    } cases[] = {
        {"# assisted", true, 100},
        {"# assisted speed 50", true, 50},
        {"# assisted speed 75", true, 75},
        {"# assisted speed 100", false, 0},
        {"# assisted speed 60", false, 0},
        {"# assisted speed", false, 0},
        {"# assisted speed 50x", false, 0},
        {"# assistedly", false, 0},
        {"# assist", false, 0},
    };
    for (const Case& c : cases) {
        int speed = 0;
        EXPECT_EQ(session::parse_assisted_line(c.line, speed), c.mark) << c.line;
        if (c.mark) {
            EXPECT_EQ(speed, c.speed) << c.line;
        }
    }
    EXPECT_EQ(session::assisted_line(100), "# assisted");
    EXPECT_EQ(session::assisted_line(50), "# assisted speed 50");
}

} // namespace
