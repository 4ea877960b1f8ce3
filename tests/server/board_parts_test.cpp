// The board's parts on their own: reading what the verifier says (anything else is no verdict),
// the best game of a recording, the queue's places and the rate per address.
#include <gtest/gtest.h>

#include <string>

#include "admission.h"
#include "pg_store.h"
#include "text.h"
#include "verifier.h"

namespace {

// The line that must close a verdict. Its settings hold escaped quotes, so a reader that stops at
// the first inner quote fails.
const std::string summary_one =
    R"({"frames":1824,"games":1,"settings":"card \"A220 I5 D1\" blaster none"})"
    "\n";
// Ends at 1824, the frame count of the summary, which also counts this one game.
const std::string game_one =
    R"({"game":1,"score":50,"level":1,"start":21,"end":1824,"assisted":false})"
    "\n";

// One Verdict is used for every call, so the test also shows that a parse replaces the games of
// the one before: one game, then one assisted, then none.
TEST(BoardVerdict, ReadsWhatVerifyWritesAndNothingElse) {
    board::Verdict v;
    ASSERT_TRUE(board::parse_verdict(game_one + summary_one, v));
    ASSERT_EQ(v.games.size(), 1u);
    EXPECT_EQ(v.games[0].score, 50u);
    EXPECT_EQ(v.games[0].end, 1824u);
    EXPECT_FALSE(v.games[0].assisted);
    EXPECT_EQ(v.frames, 1824u);

    const std::string assisted =
        R"({"game":1,"score":50,"level":1,"start":21,"end":1824,"assisted":true})"
        "\n";
    ASSERT_TRUE(board::parse_verdict(assisted + summary_one, v));
    EXPECT_TRUE(v.games[0].assisted);
    // No game at all is still a verdict; refusing such a recording is left to the caller.
    ASSERT_TRUE(board::parse_verdict(R"({"frames":1,"games":0,"settings":"nosound"})"
                                     "\n",
                                     v));
    EXPECT_TRUE(v.games.empty());

    // Near misses, down to a single space before a closing brace: a reader that skips what it does
    // not know would let some through.
    const std::string not_verdicts[] = {
        "",
        summary_one.substr(0, summary_one.size() - 1), // no line end
        game_one,                                      // no summary
        summary_one + game_one,                        // the summary not last
        game_one + game_one + summary_one,             // two games, one counted
        R"({"game":2,"score":50,"level":1,"start":21,"end":1824,"assisted":false})"
        "\n" +
            summary_one, // numbered wrong
        R"({"game":1,"score":50,"level":1,"start":21,"end":1824,"assisted":maybe})"
        "\n" +
            summary_one,
        R"({"game":1,"score":50,"level":1,"start":21,"end":1824,"assisted":false} )"
        "\n" +
            summary_one,
        "glouto: standard input:3: unknown event 'x'\n",
    };
    for (const std::string& text : not_verdicts)
        EXPECT_FALSE(board::parse_verdict(text, v)) << text;
}

TEST(BoardVerdict, TheBestGameIsTheFirstOfTheHighestScore) {
    board::Verdict v;
    EXPECT_EQ(board::best_game(v), nullptr);
    // 2460 comes second and fourth. The answer must be number 2, so a later equal score may not
    // replace the first.
    for (uint32_t score : {50u, 2460u, 900u, 2460u}) {
        board::VerifiedGame g;
        // Taken before the push, so the numbers run from 1.
        g.number = static_cast<uint32_t>(v.games.size() + 1);
        g.score = score;
        v.games.push_back(g);
    }
    ASSERT_NE(board::best_game(v), nullptr);
    EXPECT_EQ(board::best_game(v)->number, 2u);
}

// --db names PostgreSQL by a libpq URI's scheme, and a URI is never shown with its password.
TEST(BoardDatabase, APostgresUriIsKnownByItsSchemeAndShownWithoutItsPassword) {
    const struct {
        const char* database;
        bool postgres;
        const char* shown;
    } cases[] = {
        {"postgresql://u:secret@db.example/glouto", true, "postgresql://u:***@db.example/glouto"},
        {"postgres://u:secret@10.0.0.10:5433/g?sslmode=require", true,
         "postgres://u:***@10.0.0.10:5433/g?sslmode=require"},
        {"postgresql://u@db/glouto", true, "postgresql://u@db/glouto"},
        {"postgresql:///glouto?host=/run/x&user=glouto", true,
         "postgresql:///glouto?host=/run/x&user=glouto"},
        {"postgresql://db/glouto?options=a@b", true, "postgresql://db/glouto?options=a@b"},
        {"board.sqlite", false, "board.sqlite"},
        {"./postgresql://x", false, "./postgresql://x"},
        {"/var/lib/postgresql/board.sqlite", false, "/var/lib/postgresql/board.sqlite"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(board::is_postgres_uri(c.database), c.postgres) << c.database;
        if (c.postgres) {
            EXPECT_EQ(board::shown_uri(c.database), c.shown);
        }
    }
}

// Two workers and one waiting place admit three; the fourth is refused. A place comes back in two
// ways: by leave() without any work, or by start() and then finish().
TEST(BoardQueue, HoldsWorkersAndWaitingAndNoMore) {
    board::Queue q(2, 1);
    EXPECT_TRUE(q.enter());
    EXPECT_TRUE(q.enter());
    EXPECT_TRUE(q.enter());
    EXPECT_FALSE(q.enter());
    q.leave();
    EXPECT_TRUE(q.enter());
    q.start();
    q.finish();
    EXPECT_TRUE(q.enter());
    EXPECT_FALSE(q.enter());
    // Asked while the queue is full; at least one second, so that nobody is told to return at
    // once.
    EXPECT_GE(q.retry_after(), 1);
}

// The fourth call within the minute is refused for the first address only. A limit of 0 means
// none.
TEST(BoardRate, EachAddressHasItsOwnMinute) {
    board::RateLimit rate(3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rate.allow("10.0.0.1")) << i;
    EXPECT_FALSE(rate.allow("10.0.0.1"));
    EXPECT_TRUE(rate.allow("10.0.0.2"));
    board::RateLimit none(0);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(none.allow("10.0.0.1"));
}

// Every kind of character a name may not hold, and the names beside them it may be.
TEST(BoardText, ANameShowsSomethingAndHoldsNothingHidden) {
    const std::string taken = "";
    const std::string length = "a name is 1 to 16 printable characters";
    const std::string hidden = "the name holds a character that does not print";
    const std::string spaces = "a name has spaces only between visible characters";
    const std::string mark = "an accent or mark of a name goes on a visible character";
    const std::string not_utf8 = "the name is not UTF-8 text";
    std::string sixteen_e, sixteen_han;
    for (int i = 0; i < 16; ++i) {
        sixteen_e += "\xC3\xA9";       // é, two bytes
        sixteen_han += "\xE6\x9D\x8E"; // 李, three bytes
    }
    struct Case {
        const char* what;
        std::string name, reason; // reason empty: taken
    } cases[] = {
        {"one letter", "a", taken},
        {"a precomposed accent", "Zo\xC3\xA9", taken},
        {"an accent that combines", "Zoe\xCC\x81", taken},
        {"an enclosing keycap on a digit", "1\xE2\x83\xA3", taken},
        {"a space between", "A B", taken},
        {"spaces between", "A  B", taken},
        {"a no-break space between",
         "A\xC2\xA0"
         "B",
         taken},
        {"an ideographic space between", "\xE6\x9D\x8E\xE3\x80\x80\xE5\xB0\x8F", taken},
        {"CJK", "\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x8D", taken},
        {"Hangul syllables", "\xED\x95\x9C\xEA\xB8\x80", taken},
        {"markup is text", "<script>", taken},
        {"an emoji", "\xF0\x9F\x91\x8D", taken},
        {"an emoji with its skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", taken},
        {"a flag of two regional indicators", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", taken},
        {"sixteen characters", "sixteen chars...", taken},
        {"sixteen characters of two bytes", sixteen_e, taken},
        {"sixteen characters of three bytes", sixteen_han, taken},

        {"nothing", "", length},
        {"seventeen characters", "seventeen chars..", length},
        {"seventeen characters of two bytes", sixteen_e + "\xC3\xA9", length},
        {"a space only", " ", length},
        {"no-break spaces only", "\xC2\xA0\xC2\xA0", length},
        {"an ideographic space only", "\xE3\x80\x80", length},
        {"en quad and hair space", "\xE2\x80\x80\xE2\x80\x8A", length},

        {"a space first", " A", spaces},
        {"a space last", "A ", spaces},
        {"a no-break space last", "A\xC2\xA0", spaces},
        {"an ideographic space first",
         "\xE3\x80\x80"
         "A",
         spaces},
        {"a mark first",
         "\xCC\x81"
         "A",
         mark},
        {"a mark on a space", "A \xCC\x81", mark},

        {"a control character",
         "a\x01"
         "b",
         hidden},
        {"a tab", "tab\there", hidden},
        {"DEL",
         "a\x7F"
         "b",
         hidden},
        {"a C1 control",
         "a\xC2\x85"
         "b",
         hidden},
        {"a soft hyphen (format)",
         "a\xC2\xAD"
         "b",
         hidden},
        {"the combining grapheme joiner",
         "a\xCD\x8F"
         "b",
         hidden},
        {"the Arabic letter mark",
         "a\xD8\x9C"
         "b",
         hidden},
        {"the Hangul choseong filler", "\xE1\x85\x9F", hidden},
        {"the Hangul jungseong filler", "a\xE1\x85\xA0", hidden},
        {"the Mongolian vowel separator",
         "a\xE1\xA0\x8E"
         "b",
         hidden},
        {"a Mongolian variation selector", "a\xE1\xA0\x8B", hidden},
        {"a zero-width space",
         "a\xE2\x80\x8B"
         "b",
         hidden},
        {"a zero-width joiner between emoji", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",
         hidden},
        {"a direction override",
         "a\xE2\x80\xAE"
         "b",
         hidden},
        {"the line separator",
         "a\xE2\x80\xA8"
         "b",
         hidden},
        {"the word joiner",
         "a\xE2\x81\xA0"
         "b",
         hidden},
        {"the braille blank",
         "a\xE2\xA0\x80"
         "b",
         hidden},
        {"the Hangul filler", "\xE3\x85\xA4", hidden},
        {"the Hangul filler between letters",
         "a\xE3\x85\xA4"
         "b",
         hidden},
        {"private use", "a\xEE\x80\x80", hidden},
        {"private use of plane 15", "a\xF3\xB0\x80\x80", hidden},
        {"the emoji presentation selector", "\xE2\x9D\xA4\xEF\xB8\x8F", hidden},
        {"a variation selector of plane 14", "a\xF3\xA0\x84\x80", hidden},
        {"the byte order mark",
         "\xEF\xBB\xBF"
         "a",
         hidden},
        {"the halfwidth Hangul filler", "a\xEF\xBE\xA0", hidden},
        {"an interlinear annotation anchor",
         "a\xEF\xBF\xB9"
         "b",
         hidden},
        {"a language tag", "a\xF3\xA0\x80\x81", hidden},
        {"unassigned", "a\xCD\xB8", hidden},
        {"a noncharacter", "a\xEF\xB7\x90", hidden},

        {"an overlong form", "\xC0\xAF", not_utf8},
        {"a surrogate", "\xED\xA0\x80", not_utf8},
        {"past U+10FFFF", "\xF4\x90\x80\x80", not_utf8},
        {"a lone byte", "a\xFF", not_utf8},
        {"a character cut short", "a\xE2\x82", not_utf8},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(board::check_name(c.name, reason), c.reason.empty()) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
}

// What goes into JSON is UTF-8 whatever came in, and a cut falls between characters.
TEST(BoardText, JsonIsAlwaysUtf8AndCutBetweenCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string a32(32, 'a');
    struct Case {
        const char* what;
        std::string text, string, excerpt;
    } cases[] = {
        {"quotes, backslashes and controls", "a\"b\\c\n\x01\x7F", R"("a\"b\\c\u000a\u0001\u007f")",
         R"("a\"b\\c\u000a\u0001\u007f")"},
        {"UTF-8 as it is", "Zo\xC3\xA9 \xF0\x9F\x91\x8D", "\"Zo\xC3\xA9 \xF0\x9F\x91\x8D\"",
         "\"Zo\xC3\xA9 \xF0\x9F\x91\x8D\""},
        {"a C1 control and the line separator", "\xC2\x85\xE2\x80\xA8", R"("\u0085\u2028")",
         R"("\u0085\u2028")"},
        {"a byte that is no character", "\xFF", "\"" + fffd + "\"", "\"" + fffd + "\""},
        {"a character cut short: each byte", "a\xE2\x82", "\"a" + fffd + fffd + "\"",
         "\"a" + fffd + fffd + "\""},
        {"a surrogate: each byte", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\"",
         "\"" + fffd + fffd + fffd + "\""},
        {"32 characters: not cut", a32, "\"" + a32 + "\"", "\"" + a32 + "\""},
        {"33 characters: cut after 32", a32 + "b", "\"" + a32 + "b\"", "\"" + a32 + "\"..."},
        {"cut after a character of four bytes",
         a32.substr(1) + "\xF0\x9F\x91\x8D"
                         "b",
         "\"" + a32.substr(1) +
             "\xF0\x9F\x91\x8D"
             "b\"",
         "\"" + a32.substr(1) + "\xF0\x9F\x91\x8D\"..."},
        {"cut after an escape", a32.substr(1) + "\"b", "\"" + a32.substr(1) + "\\\"b\"",
         "\"" + a32.substr(1) + "\\\"\"..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board::json_string(c.text), c.string) << c.what;
        EXPECT_EQ(board::json_excerpt(c.text), c.excerpt) << c.what;
    }
    EXPECT_EQ(board::json_error("no"), "{\"error\":\"no\"}\n");
}

TEST(BoardText, TheFirstLineThatIsNotUtf8) {
    EXPECT_EQ(board::first_line_not_utf8(""), 0u);
    EXPECT_EQ(board::first_line_not_utf8("20 tap space\n# Zo\xC3\xA9\n"), 0u);
    EXPECT_EQ(board::first_line_not_utf8("\xFF"), 1u);
    EXPECT_EQ(board::first_line_not_utf8("20 tap space\n\n# caf\xE9\n\xFF\n"), 3u);
    EXPECT_EQ(board::first_line_not_utf8("a\n# cut short \xE2\x82"), 2u);
}

} // namespace
