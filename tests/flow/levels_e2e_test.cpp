// Cleared levels played through the program itself: the scripts clear_one_level.txt,
// clear_two_levels.txt and clear_fourteen_levels.txt (made by tools/autoplay) replayed with `glouto
// --headless --play FILE
// --trace FILE`, read back from the trace, one line per retrace.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "ghosts/level_rows.h"
#include "support/e2e.h"

namespace {

constexpr long all_pellets = 178;
constexpr size_t pause_retraces = 70;
constexpr size_t flash_retraces = 160;
constexpr size_t flash_half = 20;
constexpr size_t level_clear_retraces = pause_retraces + flash_retraces;
constexpr size_t scene_frames = 631; // the intermission's frame loop, after its first retrace

const std::vector<long> walls_at_start = {7, 7, 45};
const std::vector<long> walls_flash = {0, 40, 40};
const std::vector<long> walls_after = {0, 0, 53};

struct Game {
    const char* script;
    size_t frames;   // the run: the script's game and 100 retraces of the round after it
    size_t levels;   // levels it clears
    int mute_at = 0; // when not 0: the S key tapped at this retrace, in the round of level 1
};

constexpr Game one_level{"clear_one_level.txt", 3843, 1};
constexpr Game two_levels{"clear_two_levels.txt", 8438, 2};
constexpr Game fourteen_levels{"clear_fourteen_levels.txt", 50073, 14};

// A stretch of retraces [first, last] showing one screen.
struct Stretch {
    std::string screen;
    size_t first, last;
    size_t length() const { return last - first + 1; }
};

std::string script_path(const char* name) {
    return std::string(GLOUTO_TEST_DATA) + "/" + name;
}

// The script with the S key tapped at retrace `at` (which mutes the sound), in frame order.
std::string with_mute_tap(const std::string& text, int at) {
    std::istringstream in(text);
    std::string out;
    bool added = false;
    for (std::string line; std::getline(in, line);) {
        const bool event = !line.empty() && line[0] >= '0' && line[0] <= '9';
        if (event && !added && std::stoi(line) > at) {
            out += std::to_string(at) + " press s\n" + std::to_string(at + 1) + " release s\n";
            added = true;
        }
        out += line + "\n";
    }
    return out;
}

// The program run headless on a game's script, and its trace: run[f] is retrace f.
class GameRun {
  public:
    explicit GameRun(const Game& game) {
        const std::string name = std::string(game.script) + (game.mute_at != 0 ? "-muted" : "");
        std::string play = script_path(game.script);
        if (game.mute_at != 0) {
            play = e2e::temp_path(name);
            e2e::write_file(play,
                            with_mute_tap(e2e::read_file(script_path(game.script)), game.mute_at));
        }
        const std::string trace = e2e::temp_path(name + ".jsonl");
        const auto r = e2e::run({"--headless", "--frames", std::to_string(game.frames), "--play",
                                 play, "--trace", trace});
        status_ = r.status;
        lines_ = e2e::read_trace(trace);
        for (size_t f = 1; f <= lines_.size(); ++f) {
            const std::string screen = (*this)[f].str("screen");
            if (stretches_.empty() || stretches_.back().screen != screen) {
                stretches_.push_back({screen, f, f});
            } else {
                stretches_.back().last = f;
            }
        }
    }

    int status() const { return status_; }
    size_t size() const { return lines_.size(); }
    const e2e::TraceLine& operator[](size_t f) const { return lines_.at(f - 1); }
    const std::vector<Stretch>& stretches() const { return stretches_; }
    std::vector<Stretch> stretches_of(const std::string& screen) const {
        std::vector<Stretch> found;
        for (const Stretch& s : stretches_) {
            if (s.screen == screen) found.push_back(s);
        }
        return found;
    }
    // The stretch that follows the one beginning at `first`; an empty one at the end of the run.
    Stretch after(const Stretch& s) const {
        for (size_t i = 0; i + 1 < stretches_.size(); ++i) {
            if (stretches_[i].first == s.first) return stretches_[i + 1];
        }
        return {"", 0, 0};
    }

    std::vector<long> dac1(size_t f) const { return numbers((*this)[f].items("dac1")); }
    std::string bg_name(size_t f) const { return unquote((*this)[f].items("bg").at(0)); }
    long bg_remaining(size_t f) const { return (*this)[f].item("bg", 1); }
    long bg_loop(size_t f) const { return (*this)[f].item("bg", 2); }
    // What moves in a round: the player and the four ghosts.
    std::string bodies(size_t f) const {
        return (*this)[f].items("player").at(0) + "," + (*this)[f].items("player").at(1) + "," +
               (*this)[f].items("ghosts").at(0) + (*this)[f].items("ghosts").at(1) +
               (*this)[f].items("ghosts").at(2) + (*this)[f].items("ghosts").at(3);
    }

  private:
    static std::vector<long> numbers(const std::vector<std::string>& items) {
        std::vector<long> v;
        for (const std::string& i : items) v.push_back(std::stol(i));
        return v;
    }
    static std::string unquote(const std::string& s) {
        return s.size() >= 2 && s.front() == '"' ? s.substr(1, s.size() - 2) : s;
    }

    int status_ = -1;
    std::vector<e2e::TraceLine> lines_;
    std::vector<Stretch> stretches_;
};

const GameRun& run_of(const Game& game) {
    if (game.script == fourteen_levels.script) {
        static const GameRun fourteen(fourteen_levels);
        return fourteen;
    }
    static const GameRun one(one_level), two(two_levels);
    return game.script == one_level.script ? one : two;
}

std::vector<std::string> screens_in_order(const GameRun& run) {
    std::vector<std::string> names;
    for (const Stretch& s : run.stretches()) names.push_back(s.screen);
    return names;
}

// Each script starts a game from the cast screen and clears its levels without losing a life;
// the run ends 100 retraces into the round after them.
TEST(LevelsEndToEnd, EachScriptClearsItsLevels) {
    struct Case {
        const Game& game;
        std::vector<std::string> screens;
    } cases[] = {
        {one_level, {"startup", "title", "cast", "title", "round", "level_clear", "round"}},
        {two_levels,
         {"startup", "title", "cast", "title", "round", "level_clear", "round", "level_clear",
          "intermission", "round"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game.script);
        const GameRun& run = run_of(c.game);
        ASSERT_EQ(run.status(), 0);
        ASSERT_EQ(run.size(), c.game.frames);
        EXPECT_EQ(screens_in_order(run), c.screens);
        EXPECT_EQ(run.stretches_of("level_clear").size(), c.game.levels);
        const Stretch last = run.stretches().back();
        EXPECT_EQ(last.length(), 100u);
        EXPECT_EQ(run[last.first].num("level"), static_cast<long>(c.game.levels));
        for (size_t f = run.stretches_of("round").front().first; f <= run.size(); ++f)
            ASSERT_EQ(run[f].num("lives"), 3) << "retrace " << f;
    }
}

// A cleared level: the round ends at the frame after the 178th item; then 70 retraces of pause
// with nothing moving and the background channel stopped, then 160 retraces of wall flash, DAC
// entry 1 (0, 40, 40) and (0, 0, 53) in turn for 20 retraces each, ending at (0, 0, 53).
TEST(LevelsEndToEnd, ALevelClearPausesThenFlashesTheWalls) {
    const GameRun& run = run_of(two_levels);
    ASSERT_EQ(run.status(), 0);
    const auto clears = run.stretches_of("level_clear");
    ASSERT_EQ(clears.size(), 2u);
    for (size_t level = 0; level < clears.size(); ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const Stretch& c = clears[level];
        ASSERT_EQ(c.length(), level_clear_retraces);
        const size_t before = c.first - 1;
        EXPECT_EQ(run[before].str("screen"), "round");
        EXPECT_EQ(run[before].num("pellets"), all_pellets);
        EXPECT_LT(run[before - 1].num("pellets"), all_pellets) << "cleared at the next frame";
        EXPECT_EQ(run.dac1(before), level == 0 ? walls_at_start : walls_after);
        for (size_t f = c.first; f <= c.last; ++f) {
            const size_t k = f - c.first;
            EXPECT_EQ(run[f].num("result"), 3) << f;
            EXPECT_EQ(run[f].num("pellets"), all_pellets) << f;
            EXPECT_EQ(run[f].num("level"), static_cast<long>(level)) << f;
            EXPECT_EQ(run.bg_remaining(f), 0) << f;
            EXPECT_EQ(run.bg_loop(f), 0) << f;
            EXPECT_EQ(run.bodies(f), run.bodies(before)) << f;
            if (k < pause_retraces) {
                EXPECT_EQ(run.dac1(f), run.dac1(before)) << f;
            } else {
                const bool flash_on = (k - pause_retraces) / flash_half % 2 == 0;
                EXPECT_EQ(run.dac1(f), flash_on ? walls_flash : walls_after) << f;
            }
        }
    }
}

// After a cleared level the next round has the maze refilled and the next level: no pellet
// eaten, the player at its start, the score and lives kept; and all 178 items are there again
// to be eaten.
TEST(LevelsEndToEnd, TheNextRoundHasAFullMazeAndTheNextLevel) {
    for (const Game* game : {&one_level, &two_levels}) {
        SCOPED_TRACE(game->script);
        const GameRun& run = run_of(*game);
        ASSERT_EQ(run.status(), 0);
        size_t level = 0;
        for (const Stretch& round : run.stretches_of("round")) {
            if (run[round.first].num("level") == 0) continue;
            ++level;
            SCOPED_TRACE("level " + std::to_string(level));
            const size_t clear = run.stretches_of("level_clear").at(level - 1).first;
            EXPECT_EQ(run[round.first].num("level"), static_cast<long>(level));
            EXPECT_EQ(run[round.first].num("score"), run[clear].num("score"));
            EXPECT_EQ(run[round.first].num("lives"), run[clear].num("lives"));
            EXPECT_EQ(run[round.first].items("player").at(0), "77");
            EXPECT_EQ(run[round.first].items("player").at(1), "133");
            EXPECT_EQ(run[round.first].num("pellets"), 0);
            for (size_t f = round.first + 1; f <= round.last; ++f) {
                EXPECT_EQ(run[f].num("level"), static_cast<long>(level)) << f;
                EXPECT_GE(run[f].num("pellets"), run[f - 1].num("pellets")) << f;
            }
            EXPECT_EQ(run[round.first].num("result"), 0);
            if (level < game->levels) {
                EXPECT_EQ(run[round.last].num("pellets"), all_pellets);
            }
        }
        EXPECT_EQ(level, game->levels);
    }
}

// The intermission plays once in the game, right after the second cleared level, never after
// the first.
TEST(LevelsEndToEnd, TheIntermissionFollowsTheSecondClearedLevelOnly) {
    struct Case {
        const Game& game;
        size_t intermissions;
    } cases[] = {{one_level, 0}, {two_levels, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game.script);
        const GameRun& run = run_of(c.game);
        ASSERT_EQ(run.status(), 0);
        const auto scenes = run.stretches_of("intermission");
        EXPECT_EQ(scenes.size(), c.intermissions);
        const auto clears = run.stretches_of("level_clear");
        ASSERT_FALSE(clears.empty());
        EXPECT_EQ(run.after(clears[0]).screen, "round");
        if (c.intermissions == 1) {
            ASSERT_EQ(clears.size(), 2u);
            EXPECT_EQ(scenes[0].first, clears[1].last + 1);
            EXPECT_EQ(run.after(scenes[0]).screen, "round");
        }
    }
}

// The intermission: its first retrace, then 631 frames of the scene with the tune looping (a
// pass ends during the scene and the tune goes on), then the wait for the end of the pass that
// plays: it ends at the first retrace from there whose count, read as a signed 16-bit number, is
// no longer above 0 (the reload of the next pass). The channel is then stopped. Muted, the tune
// stands still at its reload value and the wait takes no time.
TEST(LevelsEndToEnd, TheIntermissionWaitsForTheEndOfItsTunesPass) {
    const GameRun& run = run_of(two_levels);
    ASSERT_EQ(run.status(), 0);
    ASSERT_EQ(run.stretches_of("intermission").size(), 1u);
    const Stretch scene = run.stretches_of("intermission")[0];
    const size_t scene_end = scene.first + scene_frames;
    EXPECT_NE(run.bg_name(scene.first), "intermission_tune");
    bool passed_a_pass = false;
    for (size_t f = scene.first + 1; f <= scene.last; ++f) {
        EXPECT_EQ(run.bg_name(f), "intermission_tune") << f;
        EXPECT_EQ(run.bg_loop(f), 1) << f;
        if (f > scene.first + 1 && f <= scene_end && run.bg_remaining(f) > run.bg_remaining(f - 1))
            passed_a_pass = true;
    }
    EXPECT_TRUE(passed_a_pass) << "the tune loops during the scene";
    auto pass_playing = [&](size_t f) { return static_cast<int16_t>(run.bg_remaining(f)) > 0; };
    ASSERT_GE(scene.last, scene_end);
    for (size_t f = scene_end; f < scene.last; ++f) EXPECT_TRUE(pass_playing(f)) << f;
    EXPECT_FALSE(pass_playing(scene.last));
    EXPECT_GT(scene.last, scene_end) << "with sound the scene ends within a pass";
    const size_t next = scene.last + 1;
    EXPECT_EQ(run[next].str("screen"), "round");
    EXPECT_EQ(run.bg_name(next), "intermission_tune");
    EXPECT_EQ(run.bg_remaining(next), 0);
    EXPECT_EQ(run.bg_loop(next), 0);

    // The same game with the sound muted in the round of level 1.
    const size_t level_1 = run.stretches_of("round")[1].first;
    Game muted = two_levels;
    muted.mute_at = static_cast<int>(level_1 + 200);
    const GameRun quiet(muted);
    ASSERT_EQ(quiet.status(), 0);
    ASSERT_EQ(quiet[level_1 + 200].num("muted"), 0);
    ASSERT_EQ(quiet[level_1 + 201].num("muted"), 1); // the tap is polled after its retrace
    ASSERT_EQ(quiet.stretches_of("intermission").size(), 1u);
    const Stretch quiet_scene = quiet.stretches_of("intermission")[0];
    EXPECT_EQ(quiet_scene.first, scene.first) << "the same game up to the scene";
    for (size_t f = 1; f < scene.first; ++f) ASSERT_EQ(quiet.bodies(f), run.bodies(f)) << f;
    EXPECT_EQ(quiet_scene.length(), 1 + scene_frames);
    EXPECT_EQ(quiet.bg_remaining(quiet_scene.last + 1), 0);
    EXPECT_EQ(quiet.bg_loop(quiet_scene.last + 1), 0);
}

// The walls keep the colour the flash leaves them in for the rest of the run: through the
// round after it, the intermission and the next rounds, changed only by the next flash.
TEST(LevelsEndToEnd, TheWallsStayAsTheFlashLeftThem) {
    const GameRun& run = run_of(two_levels);
    ASSERT_EQ(run.status(), 0);
    const auto clears = run.stretches_of("level_clear");
    ASSERT_EQ(clears.size(), 2u);
    const size_t second_flash = clears[1].first + pause_retraces;
    for (size_t f = clears[0].last + 1; f <= run.size(); ++f) {
        if (f >= second_flash && f <= clears[1].last) continue;
        ASSERT_EQ(run.dac1(f), walls_after) << "retrace " << f;
    }
    for (size_t f = 1; f < clears[0].first + pause_retraces; ++f)
        ASSERT_EQ(run.dac1(f), walls_at_start) << "retrace " << f;
}

// Fourteen levels in a row, without losing a life: the game's course at its key points (the
// retrace each level is cleared at and the score then), and the screens in their order, the
// intermission after the second level only, the last 100 retraces in the round of level 14.
TEST(LevelsEndToEnd, FourteenLevelsAreClearedOneAfterTheOther) {
    struct Clear {
        size_t first;
        long score;
    };
    const Clear clears[14] = {{3514, 2540},   {7355, 4680},   {11335, 7620},  {14790, 9960},
                              {18707, 12700}, {22928, 16040}, {26061, 18380}, {29542, 20520},
                              {32892, 22460}, {35992, 25000}, {38699, 26940}, {42136, 29480},
                              {45773, 31820}, {49744, 33960}};
    const GameRun& run = run_of(fourteen_levels);
    ASSERT_EQ(run.status(), 0);
    ASSERT_EQ(run.size(), fourteen_levels.frames);
    std::vector<std::string> screens = {"startup", "title", "cast", "title", "round"};
    for (int level = 0; level < 14; ++level) {
        screens.insert(screens.end(), {"level_clear", "round"});
        if (level == 1) screens.insert(screens.end() - 1, "intermission");
    }
    EXPECT_EQ(screens_in_order(run), screens);
    const auto found = run.stretches_of("level_clear");
    ASSERT_EQ(found.size(), 14u);
    for (size_t level = 0; level < 14; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        EXPECT_EQ(found[level].first, clears[level].first);
        EXPECT_EQ(found[level].length(), level_clear_retraces);
        EXPECT_EQ(run[found[level].first].num("level"), static_cast<long>(level));
        EXPECT_EQ(run[found[level].first].num("score"), clears[level].score);
        EXPECT_EQ(run[found[level].first].num("pellets"), all_pellets);
    }
    const Stretch last = run.stretches().back();
    EXPECT_EQ(last.length(), 100u);
    for (size_t f = last.first; f <= last.last; ++f) ASSERT_EQ(run[f].num("level"), 14) << f;
}

// Through the fourteen levels every ghost has the personality and speed of its level's row at
// every retrace of a round, and every energizer frightens for its level's time (the trace shows
// it one frame on). Every level from 0 to 13 has an energizer eaten; level 14 takes the last row.
TEST(LevelsEndToEnd, EachLevelsGhostsTakeTheirRowAndTheirFrightTime) {
    const GameRun& run = run_of(fourteen_levels);
    ASSERT_EQ(run.status(), 0);
    std::vector<long> levels_frightened;
    for (const Stretch& round : run.stretches_of("round")) {
        const long level = run[round.first].num("level");
        const level_rows::Row& row = level_rows::of_level(level);
        long fright_before[4] = {};
        for (size_t f = round.first; f <= round.last; ++f) {
            const auto ghosts = run[f].items("ghosts");
            for (size_t g = 0; g < 4; ++g) {
                const auto ghost = e2e::split_array(ghosts.at(g));
                ASSERT_EQ(std::stol(ghost.at(6)), row.personality[g])
                    << "level " << level << " retrace " << f << " ghost " << g + 1;
                ASSERT_EQ(std::stol(ghost.at(7)), row.speed[g])
                    << "level " << level << " retrace " << f << " ghost " << g + 1;
                const long fright = std::stol(ghost.at(3));
                const bool frightened_now = f > round.first && fright > fright_before[g];
                fright_before[g] = fright;
                if (!frightened_now) continue;
                ASSERT_EQ(fright, level_rows::fright_of_level(level) - 1)
                    << "level " << level << " retrace " << f << " ghost " << g + 1;
                if (levels_frightened.empty() || levels_frightened.back() != level)
                    levels_frightened.push_back(level);
            }
        }
    }
    EXPECT_EQ(levels_frightened, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(run[run.size()].num("level"), 14);
}

// The extra lives of the fourteen levels: one as the score reaches 10000, one at 30000 (in the
// retrace the score gets there, or the next when a ghost eaten there scored it), and no other.
TEST(LevelsEndToEnd, ExtraLivesComeAtTenAndThirtyThousand) {
    const GameRun& run = run_of(fourteen_levels);
    ASSERT_EQ(run.status(), 0);
    const auto earned = [](long score) { return 3L + (score >= 10000) + (score >= 30000); };
    const size_t start = run.stretches_of("round").front().first;
    for (size_t f = start + 1; f <= run.size(); ++f) {
        const long lives = run[f].num("lives");
        const long now = earned(run[f].num("score")), before = earned(run[f - 1].num("score"));
        ASSERT_TRUE(lives == now || lives == before)
            << "retrace " << f << ": " << lives << " lives at score " << run[f].num("score");
    }
    EXPECT_EQ(run[run.size()].num("lives"), 5);
}

} // namespace
