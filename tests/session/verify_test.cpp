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

} // namespace
