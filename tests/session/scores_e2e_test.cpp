// The kept games end to end: a window run keeps its game at GAME OVER as the recording of its
// run, the next window run starts MEILLEUR at the best kept score and records it, a replay shows
// that same title, --scores lists them; headless and --no-config runs neither keep nor read them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "failure/child.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;

const std::string data = GLOUTO_TEST_DATA;

// "20240501-120000-50.txt" as --scores shows its date: "2024-05-01 12:00:00".
std::string date_of(const fs::path& kept) {
    const std::string n = kept.filename().string();
    return n.substr(0, 4) + "-" + n.substr(4, 2) + "-" + n.substr(6, 2) + " " + n.substr(9, 2) +
           ":" + n.substr(11, 2) + ":" + n.substr(13, 2);
}

std::string settings_line(const std::string& recording) {
    return recording.substr(0, recording.find('\n'));
}

class KeptScores : public ::testing::Test {
  protected:
    void SetUp() override {
        home = e2e::temp_path("scores-home");
        folder = home + "/data/glouto/scores";
    }
    void TearDown() override { fs::remove_all(home); }

    std::vector<std::string> env(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> e{"XDG_DATA_HOME=" + home + "/data", "BLASTER"};
        e.insert(e.end(), more.begin(), more.end());
        return e;
    }
    e2e::Result window(std::vector<std::string> args) const {
        auto e = env(server.environment());
        return e2e::run(args, e);
    }
    std::vector<fs::path> kept() const {
        std::vector<fs::path> files;
        if (!fs::exists(folder)) return files;
        for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
        return files;
    }
    // The high score of the trace's first and last lines.
    static std::pair<long, long> high(const std::string& trace) {
        const auto lines = e2e::read_trace(trace);
        if (lines.empty()) return {-1, -1};
        return {lines.front().num("high"), lines.back().num("high")};
    }

    failure::XServer server;
    std::string home, folder;
};

TEST_F(KeptScores, AWindowRunKeepsItsGameAndTheNextStartsAtTheBest) {
    ASSERT_TRUE(server.running());
    const std::string record = e2e::temp_path("scores-record.txt");
    // Three lives lost above the ghost house: GAME OVER at retrace 1824.
    auto r = window({"--script", data + "/round_caught_at_the_house.txt", "--frames", "1830",
                     "--record", record});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(kept().size(), 1u);
    const fs::path game = kept().front();
    EXPECT_TRUE(std::regex_match(game.filename().string(), std::regex(R"(\d{8}-\d{6}-50\.txt)")))
        << game;
    // The recording of the run up to its GAME OVER, as --record wrote it, and its end line.
    std::string recorded;
    for (const std::string& line : failure::complete_lines(record)) {
        const auto space = line.find(' ');
        if (line.rfind("settings", 0) == 0 || std::stoul(line.substr(0, space)) <= 1824)
            recorded += line + "\n";
    }
    EXPECT_EQ(e2e::read_file(game), "# GLOUTO kept game: score 50, level 1, retraces 21 to 1824\n" +
                                        recorded + "1824 end\n");
    r = e2e::run({"--verify", game.string()});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              R"({"game":1,"score":50,"level":1,"start":21,"end":1824,"assisted":false})");

    // A better game kept earlier: MEILLEUR starts there, and the recording says so.
    const std::string better = folder + "/20240501-120000-23456.txt";
    e2e::write_file(better, "# GLOUTO kept game: score 23456, level 4, retraces 21 to 30000\n" +
                                e2e::read_file(game).substr(e2e::read_file(game).find('\n') + 1));
    const std::string trace = e2e::temp_path("scores-trace.jsonl");
    r = window({"--frames", "40", "--trace", trace, "--record", record});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(high(trace), std::make_pair(23456L, 23456L));
    EXPECT_EQ(settings_line(e2e::read_file(record)),
              R"(settings card "A220 I5 D1" blaster "A220 I5 D1" best 23456)");
    // A replay shows the same title, wherever it runs and whatever is kept there.
    const std::string replayed = e2e::temp_path("scores-replayed.jsonl");
    r = e2e::run({"--headless", "--play", record, "--trace", replayed, "--frames", "40"},
                 {"XDG_DATA_HOME=" + home + "/elsewhere", "BLASTER"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(e2e::read_file(replayed), e2e::read_file(trace));

    r = e2e::run({"--scores"}, env());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " 1      23456  level  4  2024-05-01 12:00:00      7:08  " + better + "\n" +
                         " 2         50  level  1  " + date_of(game) + "      0:25  " +
                         game.string() + "\n");
}

// A window run that went back in time keeps its game as the straight line it ended on, marked
// assisted: the rewind's trip is cut out of the kept recording as out of --record's.
TEST_F(KeptScores, AGameThatWentBackInTimeIsKeptAssistedAsItsStraightLine) {
    ASSERT_TRUE(server.running());
    const std::string straight = e2e::read_file(data + "/round_caught_at_the_house.txt");
    std::string events; // every line of the script after its comments: its events, in order
    for (size_t at = 0; at < straight.size();) {
        const size_t end = straight.find('\n', at);
        const std::string line = straight.substr(at, end - at);
        if (!line.empty() && line[0] != '#') events += line + "\n";
        at = end == std::string::npos ? straight.size() : end + 1;
    }
    // The first death (retraces 499 to 588) is lived twice: back at 700 to 400, the same keys
    // again from there.
    std::string before, after;
    for (size_t at = 0; at < events.size();) {
        const size_t end = events.find('\n', at);
        const std::string line = events.substr(at, end - at + 1);
        const unsigned long frame = std::stoul(line);
        if (frame <= 700) before += line;
        if (frame > 400) after += line;
        at = end + 1;
    }
    const std::string script = e2e::temp_path("scores-trip.txt");
    e2e::write_file(script, before + "700 rewind 400\n" + after);
    const std::string record = e2e::temp_path("scores-record.txt");
    auto r = window({"--script", script, "--frames", "1830", "--record", record});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(kept().size(), 1u);
    // --record's says so where the run went back; the kept recording says so at its top.
    std::string recorded;
    int marks = 0;
    for (const std::string& line : failure::complete_lines(record)) {
        const auto space = line.find(' ');
        if (line == "# assisted")
            ++marks;
        else if (line.rfind("settings", 0) == 0 || std::stoul(line.substr(0, space)) <= 1824)
            recorded += line + "\n";
    }
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(e2e::read_file(kept().front()),
              "# GLOUTO kept game: score 50, level 1, retraces 21 to 1824\n# assisted\n" +
                  recorded + "1824 end\n");
    r = e2e::run({"--verify", kept().front().string()});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              R"({"game":1,"score":50,"level":1,"start":21,"end":1824,"assisted":true})");
}

// A game played on from another's recording (--continue) is kept assisted, and verified so: its
// recording does not show where the player's own play began.
TEST_F(KeptScores, AGamePlayedOnFromAnothersRecordingIsKeptAssisted) {
    ASSERT_TRUE(server.running());
    const std::string straight = e2e::read_file(data + "/round_caught_at_the_house.txt");
    // Its events up to 400, then the run left; the rest are the player's.
    const size_t cut = straight.find("402 press up");
    const std::string half = e2e::temp_path("scores-half.txt");
    const std::string rest = e2e::temp_path("scores-rest.txt");
    e2e::write_file(half, straight.substr(0, cut) + "400 end\n");
    e2e::write_file(rest, straight.substr(cut));
    auto r = window({"--continue", half, "--script", rest, "--frames", "1830"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(kept().size(), 1u);
    const std::string game = e2e::read_file(kept().front());
    EXPECT_EQ(game.substr(0, game.find("\nsettings ")),
              "# GLOUTO kept game: score 50, level 1, retraces 21 to 1824\n# assisted");
    r = e2e::run({"--verify", kept().front().string()});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              R"({"game":1,"score":50,"level":1,"start":21,"end":1824,"assisted":true})");
}

// Gone back before the GAME OVER and played through it the same way, the run has ended the same
// game twice: it is kept once, as it was first kept (before any time travel: not assisted).
TEST_F(KeptScores, AGameOverReachedAgainTheSameWayIsKeptOnce) {
    ASSERT_TRUE(server.running());
    const std::string straight = e2e::read_file(data + "/round_caught_at_the_house.txt");
    const std::string script = e2e::temp_path("scores-again.txt");
    // Its last key at 1602 and its GAME OVER at 1824: back from 1830 to 1750, and on.
    e2e::write_file(script, straight + "1830 rewind 1750\n");
    const auto r = window({"--script", script, "--frames", "1910"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(kept().size(), 1u);
    EXPECT_NE(e2e::read_file(kept().front()).find("retraces 21 to 1824\nsettings "),
              std::string::npos)
        << e2e::read_file(kept().front());
}

// A file's settings line sets the run it starts, its best with it: a window run that keeps games
// and plays a kept game's file on (or takes it as its script) starts at that file's best, not at
// the best kept here, and records it so.
TEST_F(KeptScores, AFileStartsTheRunAtItsOwnBest) {
    ASSERT_TRUE(server.running());
    fs::create_directories(folder);
    e2e::write_file(folder + "/20240501-120000-23456.txt",
                    "# GLOUTO kept game: score 23456, level 4, retraces 21 to 30000\n"
                    "settings card \"A220 I5 D1\" blaster \"A220 I5 D1\" best 23456\n"
                    "20 tap space\n30000 end\n");
    const std::string own = e2e::temp_path("scores-own-best.txt");
    const std::string own_settings =
        R"(settings card "A220 I5 D1" blaster "A220 I5 D1" best 15000)";
    e2e::write_file(own, "# GLOUTO kept game: score 15000, level 3, retraces 21 to 30\n" +
                             own_settings + "\n20 tap space\n30 end\n");
    const std::string trace = e2e::temp_path("scores-trace.jsonl");
    const std::string record = e2e::temp_path("scores-record.txt");
    for (const char* option : {"--continue", "--script"}) {
        const auto r =
            window({option, own, "--frames", "60", "--trace", trace, "--record", record});
        ASSERT_EQ(r.status, 0) << option << ": " << r.err;
        EXPECT_EQ(high(trace), std::make_pair(15000L, 15000L)) << option;
        EXPECT_EQ(settings_line(e2e::read_file(record)), own_settings) << option;
    }
}

// Runs that keep no score read none either: MEILLEUR starts at 10000 and nothing is kept.
TEST_F(KeptScores, HeadlessAndNoConfigRunsNeitherKeepNorRead) {
    ASSERT_TRUE(server.running());
    fs::create_directories(folder);
    const std::string best = folder + "/20240501-120000-23456.txt";
    e2e::write_file(best, "# GLOUTO kept game: score 23456, level 4, retraces 21 to 30000\n"
                          "settings nosound\n20 tap space\n30000 end\n");
    const std::string script = data + "/round_caught_at_the_house.txt";
    const std::string trace = e2e::temp_path("scores-trace.jsonl");
    const std::string record = e2e::temp_path("scores-record.txt");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool window;
    } cases[] = {
        {"headless", {"--headless", "--script", script, "--frames", "1830"}, false},
        {"--no-config", {"--no-config", "--frames", "40"}, true},
        {"a replay in the window",
         {"--play", data + "/round_caught_at_the_house.txt", "--frames", "40"},
         true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--trace", trace, "--record", record});
        const auto r = c.window ? window(args) : e2e::run(args, env());
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(high(trace), std::make_pair(10000L, 10000L)) << c.what;
        EXPECT_EQ(settings_line(e2e::read_file(record)),
                  R"(settings card "A220 I5 D1" blaster "A220 I5 D1")")
            << c.what;
        EXPECT_EQ(kept(), std::vector<fs::path>{best}) << c.what;
    }
}

// A starting best past MEILLEUR's eight digits would show other digits than the run had: a
// recording that says so is malformed, a kept game of such a score is none, and --scores says so.
TEST_F(KeptScores, ABestTheTitleCannotShowIsRefused) {
    const std::string recording = e2e::temp_path("scores-best.txt");
    const std::string trace = e2e::temp_path("scores-best.jsonl");
    const auto with_best = [&recording](const std::string& best) {
        e2e::write_file(recording, "settings nosound best " + best + "\n20 tap space\n40 end\n");
    };
    with_best("99999999");
    auto r = e2e::run({"--headless", "--play", recording, "--trace", trace});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(high(trace), std::make_pair(99999999L, 99999999L));
    r = e2e::run({"--verify", recording});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string best : {"100000000", "4294967295", "4294967296"}) {
        with_best(best);
        const std::string line = "glouto: " + recording + ":1: best '" + best +
                                 "' is not a score from 10000 to 99999999\n";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--headless", "--play", recording, "--frames", "50"},
              std::vector<std::string>{"--headless", "--script", recording, "--frames", "50"},
              std::vector<std::string>{"--verify", recording}}) {
            r = e2e::run(args);
            EXPECT_EQ(r.status, 2) << best << " " << args[1];
            EXPECT_EQ(r.err, line) << args[1];
            EXPECT_EQ(r.out, "") << args[1];
        }
    }

    fs::create_directories(folder);
    const std::string shown = folder + "/20240501-120000-99999999.txt";
    const std::string over = folder + "/20240501-120001-100000000.txt";
    e2e::write_file(shown, "# GLOUTO kept game: score 99999999, level 9, retraces 21 to 30000\n"
                           "settings nosound\n20 tap space\n30000 end\n");
    e2e::write_file(over, "# GLOUTO kept game: score 100000000, level 9, retraces 21 to 30000\n"
                          "settings nosound\n20 tap space\n30000 end\n");
    r = e2e::run({"--scores"}, env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, " 1   99999999  level  9  2024-05-01 12:00:00      7:08  " + shown + "\n");
    EXPECT_EQ(r.err, "glouto: " + over +
                         ": not a kept game: its score 100000000 is more than MEILLEUR shows (at "
                         "most 99999999)\n");
}

// A scores folder that is there but cannot be read is not an empty one: one line, exit 1. (Root
// reads any folder, so the unreadable one is tried as a user whom permissions bind.)
TEST_F(KeptScores, ScoresSaysWhenTheFolderCannotBeRead) {
    fs::create_directories(fs::path(folder).parent_path());
    const std::string prefix = "glouto: " + folder + ": the scores folder cannot be read (";
    e2e::write_file(folder, "not a folder\n");
    auto r = e2e::run({"--scores"}, env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, prefix + "Not a directory)\n");
    EXPECT_EQ(r.out, "");
    fs::remove(folder);
    fs::create_symlink(home + "/nowhere", folder);
    r = e2e::run({"--scores"}, env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, prefix + "a symbolic link that leads nowhere)\n");
    EXPECT_EQ(r.out, "");
    fs::remove(folder);

    const std::string data_home = home + "/closed";
    const std::string closed = data_home + "/glouto/scores";
    fs::create_directories(closed);
    for (fs::path p = closed; p != fs::path(home); p = p.parent_path()) e2e::hand_over(p);
    fs::permissions(closed, fs::perms::none);
    const std::string own_data_home = std::getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", data_home.c_str(), 1); // for the unprivileged run, which takes ours
    r = e2e::run_unprivileged({"--scores"});
    setenv("XDG_DATA_HOME", own_data_home.c_str(), 1);
    fs::permissions(closed, fs::perms::owner_all);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "glouto: " + closed + ": the scores folder cannot be read (Permission denied)\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(KeptScores, ScoresSaysWhenNothingIsKeptAndTakesNoOtherOption) {
    auto r = e2e::run({"--scores"}, env());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "no game kept yet in " + folder + "\n");
    r = e2e::run({"--scores", "--headless"}, env());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "glouto: option --scores takes no other option\n");
    r = e2e::run({"--scores"}, {"XDG_DATA_HOME", "HOME"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "glouto: no scores folder: neither XDG_DATA_HOME nor HOME names one\n");
}

} // namespace
