// The board's parts on their own: reading what the verifier says (anything else is no verdict),
// the best game of a recording, the queue's places and the rate per address.
#include <gtest/gtest.h>

#include <string>

#include "admission.h"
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

TEST(BoardText, NamesAndJson) {
    std::string reason;
    for (const char* good : {"a", "Zoé", "李小龍", "<script>", "sixteen chars..."})
        EXPECT_TRUE(board::check_name(good, reason)) << good;
    // Among these are an overlong form of '/', a lone surrogate and a zero-width space after a
    // letter; "seventeen chars.." is one character over the limit.
    for (const char* bad :
         {"", " ", "seventeen chars..", "tab\there", "\xC0\xAF", "\xED\xA0\x80", "a\xE2\x80\x8B"})
        EXPECT_FALSE(board::check_name(bad, reason)) << bad;
    EXPECT_EQ(board::json_string("a\"b\\c\n\x01"), R"("a\"b\\c\u000a\u0001")");
    EXPECT_EQ(board::json_error("no"), "{\"error\":\"no\"}\n");
}

} // namespace
