// Rounds played through the program itself: `glouto --headless --script FILE --trace FILE`,
// read back from the trace, one line per retrace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

// One retrace of the trace, with the fields these tests read.
struct Frame {
    e2e::TraceLine line;

    long num(const char* key) const { return line.num(key); }
    std::string screen() const { return line.str("screen"); }
    long player(size_t i) const { return line.item("player", i); }
    long ghost(size_t g, size_t i) const { return std::stol(line.ghost(g).at(i)); }
    long item(const char* key, size_t i) const { return line.item(key, i); }
    std::string bg() const {
        const std::string name = line.items("bg").at(0);
        return name.size() >= 2 && name.front() == '"' ? name.substr(1, name.size() - 2) : name;
    }
    long bg_remaining() const { return line.item("bg", 1); }
};

// The program run headless with these arguments, and its trace: run[f] is retrace f.
class GameRun {
  public:
    GameRun(const std::string& name, std::vector<std::string> args) {
        const std::string trace = e2e::temp_path(name + ".jsonl");
        args.insert(args.begin(), "--headless");
        args.push_back("--trace");
        args.push_back(trace);
        status_ = e2e::run(args).status;
        for (e2e::TraceLine& line : e2e::read_trace(trace)) frames_.push_back(Frame{line});
    }

    int status() const { return status_; }
    size_t size() const { return frames_.size(); }
    const Frame& operator[](size_t f) const { return frames_.at(f - 1); }

    // The first retrace from `from` on where `test` holds, 0 if none.
    template <class Test> size_t first(Test test, size_t from = 1) const {
        for (size_t f = from; f <= size(); ++f) {
            if (test((*this)[f])) return f;
        }
        return 0;
    }

  private:
    int status_ = -1;
    std::vector<Frame> frames_;
};

std::string script(const char* name) {
    return std::string(GLOUTO_TEST_DATA) + "/" + name;
}

bool in_round(const Frame& f) {
    return f.screen() == "round";
}

// The first round of a game: READY! for one retrace, the intro for 130, then at least 30 more
// and, with a sound card, until the intro tune has played out. The siren is first seen in the
// trace of the frame loop's first retrace.
TEST(RoundEndToEnd, FirstRoundWaitsForTheIntro) {
    struct Case {
        const char* name;
        bool nosound;
    };
    for (const Case c : {Case{"ready_sound", false}, Case{"ready_nosound", true}}) {
        std::vector<std::string> args = {"--frames", "500", "--script",
                                         script("round_start_game.txt")};
        if (c.nosound) args.push_back("--nosound");
        const GameRun run(c.name, args);
        ASSERT_EQ(run.status(), 0) << c.name;
        const size_t ready = run.first(in_round);
        ASSERT_NE(ready, 0u) << c.name;
        const size_t siren = run.first([](const Frame& f) { return f.bg() == "siren"; }, ready);
        ASSERT_NE(siren, 0u) << c.name;
        EXPECT_EQ(run[ready + 1].bg(), "intro_tune") << c.name;
        for (size_t f = ready; f < siren; ++f) {
            EXPECT_EQ(run[f].player(0), 77) << c.name << " retrace " << f;
            EXPECT_EQ(run[f].player(1), 133) << c.name << " retrace " << f;
        }
        if (!c.nosound) {
            // The wait ends at the first poll, 160 retraces on or later, that finds the intro over.
            const size_t intro_over =
                run.first([](const Frame& f) { return f.bg_remaining() == 0; }, ready + 160);
            EXPECT_EQ(siren, intro_over + 1) << c.name;
            EXPECT_GT(siren, ready + 161) << c.name;
        } else {
            EXPECT_EQ(siren, ready + 161) << c.name;
        }
        EXPECT_EQ(run[siren + 1].player(0), 76) << c.name; // moving left at once, 2 in 3 frames
        EXPECT_EQ(run[siren + 2].player(0), 75) << c.name;
        EXPECT_EQ(run[siren + 3].player(0), 75) << c.name;
    }
}

// Caught above the house: from the contact to the next round, 90 + 11 + 13 x 8 = 205 frames;
// three lives lost end in GAME OVER, held 20 + 1 + 190 frames, then the title.
TEST(RoundEndToEnd, LostLivesAndGameOver) {
    const GameRun run("caught",
                      {"--frames", "2200", "--script", script("round_caught_at_the_house.txt")});
    ASSERT_EQ(run.status(), 0);
    size_t from = run.first(in_round);
    ASSERT_NE(from, 0u);
    for (int life = 3; life >= 1; --life) {
        SCOPED_TRACE("lives " + std::to_string(life));
        const size_t caught = run.first([](const Frame& f) { return f.player(4) == 1; }, from);
        ASSERT_NE(caught, 0u);
        const Frame& at = run[caught];
        EXPECT_EQ(at.num("lives"), life);
        EXPECT_EQ(at.bg_remaining(), 0); // the siren stops at the contact
        // The ghosts stand still while the player waits, then the death tune starts.
        for (size_t f = caught; f < caught + 89; ++f) {
            for (size_t g = 0; g < 4; ++g) {
                EXPECT_EQ(run[f].ghost(g, 0), at.ghost(g, 0)) << f;
                EXPECT_EQ(run[f].ghost(g, 1), at.ghost(g, 1)) << f;
            }
            EXPECT_EQ(run[f].player(4), 1) << f;
        }
        EXPECT_NE(run[caught + 88].bg(), "death_tune");
        EXPECT_EQ(run[caught + 89].bg(), "death_tune");
        EXPECT_EQ(run[caught + 89].player(4), 3);
        // Death steps: step 0 for 11 frames, then 13 steps of 8.
        EXPECT_EQ(run[caught + 99].player(3), 0);
        EXPECT_EQ(run[caught + 100].player(3), 1);
        EXPECT_EQ(run[caught + 107].player(3), 1);
        EXPECT_EQ(run[caught + 108].player(3), 2);
        EXPECT_EQ(run[caught + 204].player(3), 14);
        EXPECT_EQ(run[caught + 204].screen(), "round");
        const Frame& next = run[caught + 205];
        if (life > 1) {
            EXPECT_EQ(next.screen(), "round");
            EXPECT_EQ(next.num("lives"), life - 1);
            EXPECT_EQ(next.num("pellets"), at.num("pellets")); // the maze keeps its eaten pellets
            EXPECT_EQ(next.num("score"), at.num("score"));
            EXPECT_EQ(next.player(0), 77);
            EXPECT_EQ(next.player(1), 133);
            EXPECT_EQ(next.player(4), 0);
        } else {
            EXPECT_EQ(next.screen(), "game_over");
            EXPECT_EQ(next.num("result"), 2);
            EXPECT_EQ(run[caught + 205 + 210].screen(), "game_over");
            EXPECT_NE(run[caught + 205 + 211].screen(), "game_over");
        }
        from = caught + 205;
    }
}

// The bottom-left energizer, then ghost 4 eaten as it leaves the house (see the script).
TEST(RoundEndToEnd, EnergizerThenAGhost) {
    const GameRun run("energizer",
                      {"--frames", "1100", "--script", script("round_energizer_and_ghost.txt")});
    ASSERT_EQ(run.status(), 0);
    const size_t energized = run.first([](const Frame& f) { return f.ghost(0, 3) != 0; });
    ASSERT_NE(energized, 0u);
    const Frame& e = run[energized];
    EXPECT_EQ(e.num("score") - run[energized - 1].num("score"), 50);
    EXPECT_EQ(e.player(0), 5); // cell (1, 17), eaten from 3 pixels above
    EXPECT_EQ(e.player(1), 131);
    for (size_t g = 0; g < 4; ++g) EXPECT_EQ(e.ghost(g, 3), 749) << g; // 750, one frame gone
    EXPECT_EQ(e.bg(), "fright_siren");
    EXPECT_EQ(e.item("dac9", 2), 50);

    const size_t eaten = run.first([](const Frame& f) { return f.num("freeze") != 0; }, energized);
    ASSERT_NE(eaten, 0u);
    const Frame& a = run[eaten];
    EXPECT_EQ(a.num("score") - run[eaten - 1].num("score"), 200); // the first ghost of a fright
    EXPECT_EQ(a.num("freeze"), 49);
    EXPECT_EQ(a.num("popup"), 1);
    EXPECT_EQ(a.ghost(3, 4), 1); // ghost 4 is eyes now
    EXPECT_EQ(a.player(1), 61);
    // The freeze: 50 frames with the player still, the fright timers stopped, no siren switch.
    for (size_t f = eaten; f < eaten + 50; ++f) {
        EXPECT_EQ(run[f].player(0), a.player(0)) << f;
        EXPECT_EQ(run[f].ghost(0, 3), a.ghost(0, 3)) << f;
        EXPECT_EQ(run[f].bg(), "fright_siren") << f;
    }
    EXPECT_EQ(run[eaten + 49].num("freeze"), 0);
    EXPECT_LT(run[eaten + 51].ghost(0, 3), a.ghost(0, 3)); // counting down again
    // The popup shows for 99 frames after the last ghost eaten. Ghost 1, roaming back to the
    // exit while still frightened, is eaten there too, for 400, and shows its own popup.
    const size_t next = run.first([](const Frame& f) { return f.num("freeze") == 49; }, eaten + 1);
    size_t last = eaten;
    if (next != 0 && next < eaten + 99) {
        EXPECT_EQ(run[next].num("score") - run[next - 1].num("score"), 400);
        last = next;
    }
    EXPECT_EQ(run[last + 98].num("popup"), 1);
    EXPECT_EQ(run[last + 99].num("popup"), 0);
}

TEST(RoundEndToEnd, EscapeQuitsOnRelease) {
    const GameRun run("quit", {"--frames", "600", "--script", script("round_quit.txt")});
    ASSERT_EQ(run.status(), 0);
    for (size_t f = 400; f <= 450; ++f) {
        EXPECT_EQ(run[f].screen(), "round") << f; // held, nothing happens
        EXPECT_EQ(run[f].num("result"), 0) << f;
    }
    EXPECT_NE(run[451].screen(), "round");
    EXPECT_EQ(run[451].num("result"), 1);
    EXPECT_EQ(run.first([](const Frame& f) { return f.screen() == "game_over"; }), 0u);
    EXPECT_EQ(run.first(in_round, 451), 0u);
}

// P tapped at 400 pauses; P again keeps the pause; x at 500 ends it. Nothing moves meanwhile,
// the energizers blink on.
TEST(RoundEndToEnd, PauseUntilAnotherKey) {
    const GameRun run("pause", {"--frames", "560", "--script", script("round_pause.txt")});
    ASSERT_EQ(run.status(), 0);
    const Frame& p = run[401];
    bool dark = false, lit = false;
    for (size_t f = 401; f <= 500; ++f) {
        EXPECT_EQ(run[f].screen(), "round");
        for (size_t g = 0; g < 4; ++g) {
            EXPECT_EQ(run[f].ghost(g, 0), p.ghost(g, 0)) << f;
            EXPECT_EQ(run[f].ghost(g, 1), p.ghost(g, 1)) << f;
        }
        EXPECT_EQ(run[f].item("fruit", 0), p.item("fruit", 0)) << f;
        dark = dark || run[f].item("dac3", 0) == 0;
        lit = lit || run[f].item("dac3", 0) == 62;
    }
    EXPECT_TRUE(dark && lit);
    EXPECT_LT(run[502].item("fruit", 0), p.item("fruit", 0)); // under way again
}

// The demo of the attract sequence: READY! and its 30 frames, then 1000 frames without the
// player; Space is not pressed, so the title loop goes on afterwards.
TEST(RoundEndToEnd, DemoLastsAThousandFrames) {
    const GameRun run("demo", {"--frames", "6000"});
    ASSERT_EQ(run.status(), 0);
    const size_t start = run.first([](const Frame& f) { return f.screen() == "demo"; });
    ASSERT_NE(start, 0u);
    const size_t end = run.first([](const Frame& f) { return f.screen() != "demo"; }, start);
    ASSERT_NE(end, 0u);
    EXPECT_EQ(end - start, 1u + 30 + 1000);
    for (size_t f = start; f < end; ++f) {
        EXPECT_EQ(run[f].player(0), 77) << f;
        EXPECT_EQ(run[f].player(1), 133) << f;
        EXPECT_EQ(run[f].item("fruit", 0), 1280) << f; // the fruit never comes
        EXPECT_EQ(run[f].num("score"), 0) << f;
    }
    EXPECT_EQ(run[start + 31].bg(), "siren");
    EXPECT_EQ(run[end - 1].num("result"), 0);
}

} // namespace
