// The kept games' rules: the ten best stay, a tie ranks after the older game, a file never
// replaces another, what is not a kept game is left alone, and the assisted mark is kept.
#include "session/recordings/scores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "session/recordings/scores_folder.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using session::KeepResult;
using session::KeptGame;

// 2024-05-01 12:00:00 in local time, whatever the zone.
std::time_t noon() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 1;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

class KeptGames : public ::testing::Test {
  protected:
    void SetUp() override { folder = test_files::temp_path("kept") + "/glouto/scores"; }
    void TearDown() override { fs::remove_all(fs::path(folder).parent_path().parent_path()); }

    // Keeps a game of this score, `seconds` after noon; returns what became of it.
    KeepResult keep(uint32_t score, int seconds, bool assisted = false, int speed = 100) {
        KeptGame game;
        game.speed = speed;
        game.score = score;
        game.level = 2;
        game.start = 21;
        game.end = 2000 + static_cast<uint32_t>(seconds);
        game.assisted = assisted;
        const std::string text =
            session::kept_recording(game, "settings nosound\n", "20 press space\n");
        std::string error;
        const KeepResult result = session::keep_game(folder, game, text, noon() + seconds, error);
        EXPECT_EQ(error, "");
        return result;
    }

    std::vector<uint32_t> scores() const {
        std::vector<uint32_t> s;
        for (const KeptGame& g : session::read_kept_games(folder)) s.push_back(g.score);
        return s;
    }

    std::string folder;
};

TEST_F(KeptGames, TheTenBestStayAndTheRestGo) {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(keep(1000 * (i + 1), i), KeepResult::kept);
    EXPECT_EQ(scores(),
              (std::vector<uint32_t>{10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000}));
    EXPECT_EQ(keep(500, 20), KeepResult::not_among_the_best);
    EXPECT_EQ(keep(5500, 21), KeepResult::kept);
    EXPECT_EQ(scores(),
              (std::vector<uint32_t>{10000, 9000, 8000, 7000, 6000, 5500, 5000, 4000, 3000, 2000}));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 10);
}

// Between equal scores the game kept first ranks first: a new game that only ties the tenth
// does not enter, one that ties a better one comes after it.
TEST_F(KeptGames, ATieRanksAfterTheOlderGame) {
    for (int i = 0; i < 10; ++i) keep(100 * (10 - i), i);
    EXPECT_EQ(keep(100, 30), KeepResult::not_among_the_best);
    EXPECT_EQ(keep(500, 31), KeepResult::kept);
    const std::vector<KeptGame> kept = session::read_kept_games(folder);
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_EQ(kept[5].score, 500u);
    EXPECT_EQ(kept[6].score, 500u);
    EXPECT_LT(kept[5].stamp, kept[6].stamp);
    EXPECT_EQ(kept.back().score, 200u);
}

// A second game kept within the same second, with the same score, takes the next second's name.
TEST_F(KeptGames, AFileNeverTakesTheNameOfAnother) {
    EXPECT_EQ(keep(4560, 0), KeepResult::kept);
    EXPECT_EQ(keep(4560, 0), KeepResult::kept);
    const std::vector<KeptGame> kept = session::read_kept_games(folder);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(fs::path(kept[0].file).filename(), "20240501-120000-4560.txt");
    EXPECT_EQ(fs::path(kept[1].file).filename(), "20240501-120001-4560.txt");
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string()[0], '.'); // no temporary file left behind
}

// Only files named and headed as kept games count (the score of the name is the header's, as
// written); the others are neither listed nor removed.
TEST_F(KeptGames, WhatIsNotAKeptGameIsLeftAlone) {
    keep(3000, 0);
    const std::string good = session::read_kept_games(folder).front().file;
    struct Stray {
        const char* name;
        std::string text;
    } strays[] = {
        {"notes.txt", "mine\n"},
        {"20240501-120000-99999.txt", "# GLOUTO kept game: score 99999, level 1, retraces 1 to 2\n"
                                      "settings nosound\n"}, // a kept game, the best
        {"20240501-120002-77777.txt", "# GLOUTO kept game: score 1, level 1, retraces 1 to 2\n"},
        {"20240501-120003-88888.txt", "88888 points\n"},
        {"2024050-120004-66666.txt", "# GLOUTO kept game: score 66666, level 1, retraces 1 to 2\n"},
        {"20240501-120005-55555.txt",
         "# GLOUTO kept game: score 055555, level 1, retraces 1 to 2\n"},
    };
    for (const Stray& s : strays) test_files::write_file(folder + "/" + s.name, s.text);
    fs::create_directory(folder + "/20240501-120006-44444.txt");
    EXPECT_EQ(scores(), (std::vector<uint32_t>{99999, 3000}));
    // What --scores says of those named as kept games.
    const std::string not_header = ": not a kept game: its first line is not the header of a kept "
                                   "game of score ";
    EXPECT_EQ(session::read_kept_folder(folder).not_kept,
              (std::vector<std::string>{
                  folder + "/20240501-120002-77777.txt" + not_header + "77777",
                  folder + "/20240501-120003-88888.txt" + not_header + "88888",
                  folder + "/20240501-120005-55555.txt" + not_header + "55555",
                  folder + "/20240501-120006-44444.txt: not a kept game: it is not a file"}));
    for (int i = 1; i <= 10; ++i) keep(10000 + static_cast<uint32_t>(i), i + 10);
    EXPECT_FALSE(fs::exists(good)); // pushed out by ten better games
    for (const Stray& s : strays) EXPECT_TRUE(fs::exists(folder + "/" + s.name)) << s.name;
}

// MEILLEUR shows eight digits: a kept game of a score past them is not one, however its name
// spells it, and the folder's reading says why.
TEST_F(KeptGames, AScoreTheTitleCannotShowIsNotAKeptGame) {
    const auto kept_file = [this](const std::string& score, int second) {
        const std::string name = "20240501-12000" + std::to_string(second) + "-" + score + ".txt";
        test_files::write_file(folder + "/" + name, "# GLOUTO kept game: score " + score +
                                                        ", level 1, retraces 1 to 2\n"
                                                        "settings nosound\n2 end\n");
        return folder + "/" + name;
    };
    fs::create_directories(folder);
    kept_file("99999999", 0);
    const std::string over = ": not a kept game: its score ";
    const std::string shown = " is more than MEILLEUR shows (at most 99999999)";
    std::vector<std::string> refused;
    int second = 1;
    for (const std::string score :
         {"100000000", "4294967295", "4294967296", "000100000000", "99999999999999999999"}) {
        refused.push_back(kept_file(score, second++) + over + score + shown);
    }
    EXPECT_EQ(scores(), std::vector<uint32_t>{99999999});
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(session::read_kept_folder(folder).not_kept, refused);
}

// The mark says that the run rewound or loaded a state; it survives the folder's reading and
// shows on the game's line, as in every list.
TEST_F(KeptGames, TheAssistedMarkIsKeptAndShown) {
    keep(7000, 0, true);
    keep(6000, 1, false);
    const std::vector<KeptGame> kept = session::read_kept_games(folder);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].assisted);
    EXPECT_FALSE(kept[1].assisted);
    const std::string text = test_files::read_file(kept[0].file);
    EXPECT_EQ(text, "# GLOUTO kept game: score 7000, level 2, retraces 21 to 2000\n"
                    "# assisted\n"
                    "settings nosound\n"
                    "20 press space\n"
                    "2000 end\n");
    EXPECT_EQ(session::kept_game_line(1, kept[0]),
              " 1       7000  level  2  2024-05-01 12:00:00      0:28  " + kept[0].file +
                  "  # assisted");
    EXPECT_EQ(session::kept_game_line(2, kept[1]),
              " 2       6000  level  2  2024-05-01 12:00:01      0:28  " + kept[1].file);
}

// A game played slower is assisted with its speed: the mark names it, in the file and the list.
TEST_F(KeptGames, AGamePlayedSlowerIsMarkedWithItsSpeed) {
    keep(7000, 0, true, 50);
    keep(6000, 1, true, 75);
    const std::vector<KeptGame> kept = session::read_kept_games(folder);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].assisted && kept[1].assisted);
    EXPECT_EQ(kept[0].speed, 50);
    EXPECT_EQ(kept[1].speed, 75);
    EXPECT_EQ(test_files::read_file(kept[0].file),
              "# GLOUTO kept game: score 7000, level 2, retraces 21 to 2000\n"
              "# assisted speed 50\n"
              "settings nosound\n"
              "20 press space\n"
              "2000 end\n");
    EXPECT_EQ(session::kept_game_line(2, kept[1]),
              " 2       6000  level  2  2024-05-01 12:00:01      0:28  " + kept[1].file +
                  "  # assisted speed 75");
}

TEST(KeptGameHeader, ReadsBackOnlyWhatItWrites) {
    KeptGame game;
    game.score = 4294967295u;
    game.level = 65535;
    game.start = 1;
    game.end = 4294967295u;
    const std::string line = session::kept_header(game);
    KeptGame back;
    ASSERT_TRUE(session::parse_kept_header(line, back));
    EXPECT_EQ(back.score, game.score);
    EXPECT_EQ(back.level, game.level);
    EXPECT_EQ(back.end, game.end);
    for (const std::string& other :
         {line + " ", " " + line, std::string("# GLOUTO kept game: score 5, level 1"),
          std::string("# GLOUTO kept game: score -5, level 1, retraces 1 to 2"),
          std::string("# GLOUTO kept game: score 4294967296, level 1, retraces 1 to 2"),
          std::string("# GLOUTO kept game: score +5, level 1, retraces 1 to 2")}) {
        EXPECT_FALSE(session::parse_kept_header(other, back)) << other;
    }
}

// A game of an hour and more shows its hours.
TEST(KeptGameLine, ShowsTheLengthOfTheGame) {
    KeptGame game;
    game.score = 12340;
    game.level = 14;
    game.start = 100;
    game.end = 100 + 70 * (3600 + 62);
    game.stamp = "20240501-235959";
    game.file = "f.txt";
    EXPECT_EQ(session::kept_game_line(10, game),
              "10      12340  level 14  2024-05-01 23:59:59   1:01:02  f.txt");
}

} // namespace
