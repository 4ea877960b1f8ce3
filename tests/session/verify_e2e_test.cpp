// --verify against recorded games whose scores are known: what it says of each game, that the
// trace of the same replay agrees, and that it reads no settings file and keeps no score.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/process.h"

namespace {

const std::string data = GLOUTO_TEST_DATA;
const std::string card = R"("settings":"card \"A220 I5 D1\" blaster \"A220 I5 D1\"")";

std::string game(int n, long score, int level, long start, long end, bool assisted = false) {
    return "{\"game\":" + std::to_string(n) + ",\"score\":" + std::to_string(score) +
           ",\"level\":" + std::to_string(level) + ",\"start\":" + std::to_string(start) +
           ",\"end\":" + std::to_string(end) + ",\"assisted\":" + (assisted ? "true" : "false") +
           "}\n";
}

std::string summary(long frames, int games, const std::string& settings = card) {
    return "{\"frames\":" + std::to_string(frames) + ",\"games\":" + std::to_string(games) + "," +
           settings + "}\n";
}

// The summary of a replay that stopped with a game still in progress.
std::string summary_unfinished(long frames, int games) {
    return "{\"frames\":" + std::to_string(frames) + ",\"games\":" + std::to_string(games) +
           ",\"unfinished\":1," + card + "}\n";
}

// The events of a script up to a retrace, its comments left out.
std::string events_up_to(const std::string& file, long last) {
    std::string kept;
    const std::string text = e2e::read_file(file);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && line[0] != '#' && std::stol(line) <= last) kept += line + "\n";
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return kept;
}

std::string with_lines(const std::string& file, const std::string& before,
                       const std::string& after) {
    static int made = 0;
    const std::string path = e2e::temp_path("verify-recording-" + std::to_string(++made) + ".txt");
    e2e::write_file(path, before + e2e::read_file(file) + after);
    return path;
}

e2e::Result verify(const std::string& file, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"--verify", file};
    args.insert(args.end(), more.begin(), more.end());
    return e2e::run(args, {"BLASTER"});
}

// Games that end at several levels, runs that left with their game in progress (the game did not
// end; without an end line it plays on), two games in one run, a game given up, the settings
// line and the assisted mark.
TEST(Verify, SaysEachGameThatEndedInTheRecording) {
    const std::string two_levels = data + "/clear_two_levels.txt";
    const std::string caught = data + "/round_caught_at_the_house.txt";
    const std::string nothing = e2e::temp_path("verify-nothing.txt");
    e2e::write_file(nothing, "");
    const std::string mid_game = e2e::temp_path("verify-mid-game.txt");
    e2e::write_file(mid_game, events_up_to(caught, 400));
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> more;
        std::string out;
    } cases[] = {
        {"two levels cleared, GAME OVER in the third: the end of its input plays on",
         two_levels,
         {},
         game(1, 4730, 3, 21, 10531) + summary(10531, 1)},
        {"the run left during the intermission: its game did not end",
         with_lines(two_levels, "", "8000 end\n"),
         {},
         summary_unfinished(8000, 0)},
        {"the run left in the first round: its game did not end",
         with_lines(mid_game, "", "400 end\n"),
         {},
         summary_unfinished(400, 0)},
        {"without an end line, the game in progress at the last event plays on",
         mid_game,
         {},
         game(1, 150, 1, 21, 2808) + summary(2808, 1)},
        {"the run left at its GAME OVER, as a kept game's recording ends",
         with_lines(caught, "", "1824 end\n"),
         {},
         game(1, 50, 1, 21, 1824) + summary(1824, 1)},
        {"a game with its extra life, in the second level",
         data + "/extra_life_silences_eaten_ghost.txt",
         {},
         game(1, 11060, 2, 21, 10728) + summary(10728, 1)},
        {"two games in one run",
         data + "/verify_two_games.txt",
         {},
         game(1, 50, 1, 21, 1824) + game(2, 2460, 1, 3001, 8804) + summary(8804, 2)},
        {"a game given up with Escape has no GAME OVER",
         data + "/round_energizer_and_ghost.txt",
         {},
         summary(1001, 0)},
        {"the run left while GAME OVER showed",
         with_lines(caught, "", "1900 end\n"),
         {},
         game(1, 50, 1, 21, 1824) + summary(1900, 1)},
        {"--frames stops the replay before the GAME OVER: the verdict covers all it replayed",
         two_levels,
         {"--frames", "9000"},
         summary_unfinished(9000, 0)},
        {"--frames stops the replay after the recording's end, at the title: its end counts",
         with_lines(caught, "", "1900 end\n"),
         {"--frames", "1901"},
         game(1, 50, 1, 21, 1824) + summary(1900, 1)},
        {"the settings line: no card (so a game of another pace), a starting best",
         with_lines(caught, "settings nosound best 23456\n", ""),
         {},
         game(1, 50, 1, 21, 1594) + summary(1602, 1, R"("settings":"nosound best 23456")")},
        {"the assisted mark",
         with_lines(caught, "# assisted\n", ""),
         {},
         game(1, 50, 1, 21, 1824, true) + summary(1824, 1)},
        {"the assisted mark of a game played at half speed, and one of time travel too",
         with_lines(caught, "# assisted speed 50\n# assisted\n", ""),
         {},
         game(1, 50, 1, 21, 1824, true) +
             summary(1824, 1, std::string(card) + R"(,"assist":"speed 50")")},
        {"a BLASTER of a backslash, a quote, control bytes and bytes past ASCII (UTF-8 or not): "
         "the settings stay JSON, in ASCII",
         with_lines(nothing,
                    "settings card \"A220 I5 D1\" blaster \"A220 I5 D1 \\\\ \\\" \xC3\xA9 \xFF "
                    "\x7F \x01 \\x02\"\n",
                    "30 end\n"),
         {},
         summary(30, 0,
                 R"("settings":"card \"A220 I5 D1\" blaster \"A220 I5 D1 \\\\ \\\" \\xC3\\xA9 )"
                 R"(\\xFF \\x7F \\x01 \\x02\"")")},
    };
    for (const Case& c : cases) {
        const auto r = verify(c.file, c.more);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

// The game verify says ended is the one the trace of the same replay shows: its GAME OVER on
// screen at that retrace, with that score, at that level (the trace counts levels from 0).
TEST(Verify, AgreesWithTheTraceOfTheSameReplay) {
    const std::string trace = e2e::temp_path("verify-trace.jsonl");
    const auto r = e2e::run({"--headless", "--play", data + "/clear_two_levels.txt", "--frames",
                             "10531", "--trace", trace},
                            {"BLASTER"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = e2e::read_trace(trace);
    ASSERT_EQ(lines.size(), 10531u);
    EXPECT_EQ(lines.back().str("screen"), "game_over");
    EXPECT_EQ(lines.back().num("score"), 4730);
    EXPECT_EQ(lines.back().num("level"), 2);
    EXPECT_EQ(lines.back().num("lives"), 1);     // the last life, lost: the GAME OVER text shows
    EXPECT_EQ(lines[20].str("screen"), "title"); // retrace 21: Space was taken, the game begins
    EXPECT_EQ(lines[21].str("screen"), "round");
}

// A board gives the recording on standard input, in a process that may open no file.
TEST(Verify, ReadsStandardInput) {
    const std::string file = data + "/round_caught_at_the_house.txt";
    const auto r =
        test_process::run("/bin/sh", {"-c", "exec \"$0\" --verify - < \"$1\"", GLOUTO_BINARY, file},
                          {"BLASTER"}, test_process::limit(std::chrono::seconds(60)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, game(1, 50, 1, 21, 1824) + summary(1824, 1));
}

// A malformed recording: one line naming the file and the line, exit 2, nothing on stdout.
TEST(Verify, RefusesWhatIsNotARecording) {
    const std::string bad = e2e::temp_path("verify-bad.txt");
    e2e::write_file(bad, "20 tap space\n30 wobble left\n");
    const std::string after_end = e2e::temp_path("verify-after-end.txt");
    e2e::write_file(after_end, "20 tap space\n30 end\n40 tap space\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--verify", bad}, "glouto: " + bad + ":2: unknown event 'wobble'\n"},
        {{"--verify", after_end},
         "glouto: " + after_end + ":3: nothing but comments may follow the end line\n"},
        {{"--verify", "/nonexistent/game.txt"},
         "glouto: /nonexistent/game.txt: cannot be read (No such file or directory)\n"},
        {{"--verify", bad, "--trace", "t.jsonl"},
         "glouto: option --verify takes no other option but --frames, --headless and "
         "--no-config\n"},
        {{"--verify", bad, "--nosound"},
         "glouto: option --verify takes no other option but --frames, --headless and "
         "--no-config\n"},
        {{"--verify"}, "glouto: option --verify needs a value\n"},
    };
    for (const Case& c : cases) {
        const auto r = e2e::run(c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// A settings file that would warn, or move the card, is not read; no score is kept.
TEST(Verify, ReadsNoSettingsFileAndKeepsNoScore) {
    const std::string home = e2e::temp_path("verify-home");
    std::filesystem::create_directories(home + "/config/glouto");
    e2e::write_file(home + "/config/glouto/glouto.conf", "card = A240 I7 D3\nbad line\n");
    const auto r = e2e::run(
        {"--verify", data + "/round_caught_at_the_house.txt"},
        {"BLASTER", "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, game(1, 50, 1, 21, 1824) + summary(1824, 1));
    EXPECT_FALSE(std::filesystem::exists(home + "/data"));
    std::filesystem::remove_all(home);
}

} // namespace
