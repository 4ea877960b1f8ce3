// The ghosts in the running program: the demo, a PSYCHO MODE game and the information page,
// read back from the trace (`glouto --headless --script FILE --trace FILE`).
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "ghost_fixture.h"
#include "support/e2e.h"

namespace ghost_test {
namespace {

// One ghost in one trace line: [x, y, direction, fright, eaten, house_wait, personality, speed].
struct Traced {
    long x, y;
    std::string direction;
    long fright, eaten, house_wait, personality, speed;
};

struct Frame {
    std::string screen, bg;
    long death, freeze;
    Traced ghosts[4];
};

std::vector<Frame> run_traced(const std::string& name, const std::string& script_text, int frames) {
    const std::string script = e2e::temp_path(name + ".txt");
    const std::string trace = e2e::temp_path(name + ".jsonl");
    e2e::write_file(script, script_text);
    const auto r = e2e::run(
        {"--headless", "--frames", std::to_string(frames), "--script", script, "--trace", trace});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Frame> out;
    for (const e2e::TraceLine& line : e2e::read_trace(trace)) {
        Frame f;
        f.screen = line.str("screen");
        const std::string bg = line.items("bg").at(0);
        f.bg = bg.size() >= 2 && bg.front() == '"' ? bg.substr(1, bg.size() - 2) : bg;
        f.death = line.item("player", 4);
        f.freeze = line.num("freeze");
        for (size_t g = 0; g < 4; ++g) {
            const auto v = line.ghost(g);
            f.ghosts[g] = {std::stol(v[0]), std::stol(v[1]), v[2],
                           std::stol(v[3]), std::stol(v[4]), std::stol(v[5]),
                           std::stol(v[6]), std::stol(v[7])};
        }
        out.push_back(f);
    }
    return out;
}

// Index of the first frame from `from` on that passes `test`; the size if none.
template <class Test> size_t first(const std::vector<Frame>& run, Test test, size_t from = 0) {
    for (size_t i = from; i < run.size(); ++i) {
        if (test(run[i])) return i;
    }
    return run.size();
}

bool in_house(long x, long y) {
    return x >= 70 && x <= 84 && y >= 61 && y <= 85;
}

bool in_tunnel_zone(const Traced& g) {
    return g.y == 85 && (g.x <= 24 || g.x >= 124);
}

// A frame in which the ghost neither moved nor turned: it rested under the speed rule.
bool rested(const Traced& before, const Traced& after) {
    return before.x == after.x && before.y == after.y && before.direction == after.direction;
}

class GhostsE2E : public GhostTest {
  protected:
    void SetUp() override {
        GhostTest::SetUp();
        positions_ = reachable_positions();
    }

    // Between two traced frames of a screen the ghost moves one pixel at most, or wraps
    // through the tunnel, and stands on the maze's corridors or in the house.
    void expect_sound_moves(const std::vector<Frame>& run, size_t from, size_t to, size_t g) {
        for (size_t i = from + 1; i < to; ++i) {
            const Traced& a = run[i - 1].ghosts[g];
            const Traced& b = run[i].ghosts[g];
            const long step = std::labs(b.x - a.x) + std::labs(b.y - a.y);
            const bool wrapped =
                a.y == 85 && b.y == 85 && ((a.x == 3 && b.x == 150) || (a.x == 150 && b.x == 3));
            ASSERT_TRUE(step <= 1 || wrapped) << "ghost " << g + 1 << " frame " << i;
            const bool on_maze =
                positions_.count({static_cast<int16_t>(b.x), static_cast<int16_t>(b.y)}) != 0;
            ASSERT_TRUE(on_maze || in_house(b.x, b.y))
                << "ghost " << g + 1 << " at " << b.x << "," << b.y << " frame " << i;
            const std::set<std::string> directions{"\"L\"", "\"R\"", "\"U\"", "\"D\"", "\"\""};
            ASSERT_EQ(directions.count(b.direction), 1u) << b.direction;
        }
    }

    std::set<std::pair<int16_t, int16_t>> positions_;
};

// The attract sequence runs on its own into the demo round at level 0.
TEST_F(GhostsE2E, DemoGhostsLeaveTheHouseOnTime) {
    const auto run = run_traced("demo", "", 2800);
    const size_t start = first(run, [](const Frame& f) { return f.screen == "demo"; });
    const size_t siren = first(
        run, [](const Frame& f) { return f.bg == "siren"; }, start);
    const size_t end = first(
        run, [](const Frame& f) { return f.screen != "demo"; }, start);
    ASSERT_LT(siren, run.size());
    ASSERT_GT(end, siren + 200);
    // The frame that first shows the siren comes before the first ghost update; frame
    // siren + k shows the ghosts after k updates.
    const Traced at_start[4] = {{77, 61, "\"U\"", 0, 0, 0, roamer, 3},
                                {70, 78, "\"U\"", 0, 0, 40, roamer, 2},
                                {77, 80, "\"U\"", 0, 0, 80, roamer, 3},
                                {84, 82, "\"U\"", 0, 0, 160, roamer, 2}};
    for (size_t g = 0; g < 4; ++g) {
        const Traced& t = run[siren].ghosts[g];
        EXPECT_EQ(t.x, at_start[g].x) << g;
        EXPECT_EQ(t.y, at_start[g].y) << g;
        EXPECT_EQ(t.house_wait, at_start[g].house_wait) << g;
        EXPECT_EQ(t.personality, at_start[g].personality) << g;
        EXPECT_EQ(t.speed, at_start[g].speed) << g;
    }
    // Ghost 2, speed 2: 39 bobbing move frames, 7 to the right, 16 up, then free at its 63rd
    // move frame, the 125th update.
    EXPECT_EQ(run[siren + 77].ghosts[1].house_wait, 1);
    EXPECT_EQ(run[siren + 76].ghosts[1].house_wait, 2);
    EXPECT_EQ(run[siren + 124].ghosts[1].house_wait, 1);
    EXPECT_EQ(run[siren + 124].ghosts[1].x, 77);
    EXPECT_EQ(run[siren + 124].ghosts[1].y, 61);
    EXPECT_EQ(run[siren + 125].ghosts[1].house_wait, 0);
    // Ghost 3, speed 3 (two move frames in three): 79 bobbing, 16 up, free at the 96th.
    EXPECT_EQ(run[siren + 142].ghosts[2].house_wait, 1);
    EXPECT_EQ(run[siren + 142].ghosts[2].y, 61);
    EXPECT_EQ(run[siren + 143].ghosts[2].house_wait, 0);
    for (size_t g = 0; g < 4; ++g) expect_sound_moves(run, siren, end, g);
}

// Ghost 1 starts free above the house, far from the tunnel: at speed 3 it rests on every
// third frame; with PSYCHO MODE it never rests.
TEST_F(GhostsE2E, SpeedWithAndWithoutPsychoMode) {
    struct Case {
        const char* name;
        const char* script;
        const char* screen;
        int frames, rests_every;
    };
    const Case cases[] = {
        {"demo", "", "demo", 1800, 3},
        // C on the cast screen opens the configuration, P sets PSYCHO MODE, Space leaves it,
        // Space on the next cast screen starts a game.
        {"psycho", "20 tap c\n60 tap p\n90 tap space\n130 tap space\n", "round", 500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = run_traced(c.name, c.script, c.frames);
        const size_t start = first(run, [&](const Frame& f) { return f.screen == c.screen; });
        const size_t siren = first(
            run, [](const Frame& f) { return f.bg == "siren"; }, start);
        ASSERT_LT(siren + 61, run.size());
        for (size_t k = 1; k <= 60; ++k) {
            const Frame& before = run[siren + k - 1];
            const Frame& after = run[siren + k];
            ASSERT_EQ(after.death, 0);
            ASSERT_EQ(after.freeze, 0);
            ASSERT_EQ(before.ghosts[0].fright, 0);
            ASSERT_FALSE(in_tunnel_zone(before.ghosts[0]));
            const bool expect_rest = c.rests_every != 0 && k % c.rests_every == 0;
            EXPECT_EQ(rested(before.ghosts[0], after.ghosts[0]), expect_rest) << "update " << k;
        }
        expect_sound_moves(run, siren, run.size(), 0);
    }
}

// The information page runs ghosts 3 and 4 through the maze's steering from the house exit,
// at speed 8: they rest on every eighth frame.
TEST_F(GhostsE2E, InformationPageGhosts) {
    const auto run = run_traced("info", "20 tap i\n", 300);
    const size_t start = first(run, [](const Frame& f) { return f.screen == "info"; });
    ASSERT_LT(start + 200, run.size());
    for (size_t g : {2u, 3u}) {
        SCOPED_TRACE(g + 1);
        const Traced& t = run[start].ghosts[g];
        EXPECT_EQ(t.x, 77);
        EXPECT_EQ(t.y, 61);
        EXPECT_EQ(t.house_wait, 0);
        EXPECT_EQ(t.personality, roamer);
        EXPECT_EQ(t.speed, 8);
        for (size_t k = 1; k <= 40; ++k) {
            EXPECT_EQ(rested(run[start + k - 1].ghosts[g], run[start + k].ghosts[g]), k % 8 == 0)
                << "update " << k;
        }
        expect_sound_moves(run, start, run.size(), g);
    }
}

} // namespace
} // namespace ghost_test
