// The extra life's sound has the effect channel to itself: a ghost eaten while it plays starts
// no sound of its own. A whole game played to its first extra life, as the autoplayer hunted
// ghosts, with a ghost eaten before and one during that sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

// Retraces at which a ghost became eaten, and the effect channel just before and then.
struct Eaten {
    long frame;
    std::string before, after;
    long before_left, after_left;
};

TEST(ExtraLife, ItsSoundIsNotCutByAnEatenGhost) {
    const std::string trace = e2e::temp_path("extra_life.jsonl");
    const auto r =
        e2e::run({"--headless", "--frames", "7420", "--trace", trace, "--play",
                  std::string(GLOUTO_TEST_DATA) + "/extra_life_silences_eaten_ghost.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = e2e::read_trace(trace);
    ASSERT_EQ(lines.size(), 7420u);
    long extra_life = 0;
    std::vector<Eaten> eaten;
    constexpr size_t scene = 7150; // the eaten ghosts of the scene come after it
    for (size_t i = scene; i < lines.size(); ++i) {
        const e2e::TraceLine &a = lines[i - 1], &b = lines[i];
        if (b.num("lives") == a.num("lives") + 1) extra_life = b.num("f");
        for (size_t g = 0; g < 4; ++g) {
            if (std::stol(a.ghost(g)[4]) == 0 && std::stol(b.ghost(g)[4]) != 0) {
                const auto fx_a = a.items("fx"), fx_b = b.items("fx");
                eaten.push_back(
                    {b.num("f"), fx_a[0], fx_b[0], std::stol(fx_a[1]), std::stol(fx_b[1])});
            }
        }
    }
    ASSERT_EQ(extra_life, 7312);
    EXPECT_EQ(lines[extra_life - 1].items("fx")[0], "\"extra_life_sound\"");
    ASSERT_EQ(eaten.size(), 3u);
    // Before the extra life, each eaten ghost starts its sound, over whatever played.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_LT(eaten[i].frame, extra_life);
        EXPECT_EQ(eaten[i].after, "\"ghost_eaten_sound\"") << eaten[i].frame;
        EXPECT_GT(eaten[i].after_left, eaten[i].before_left) << eaten[i].frame;
    }
    // During its sound, the extra life's sound plays on, not started again.
    EXPECT_EQ(eaten[2].frame, 7377);
    EXPECT_EQ(eaten[2].before, "\"extra_life_sound\"");
    EXPECT_EQ(eaten[2].after, "\"extra_life_sound\"");
    EXPECT_LE(eaten[2].after_left, eaten[2].before_left);
    EXPECT_GT(eaten[2].after_left, 0);
    // And it plays to its end: the next effect is a chomp, once it is over.
    bool ended = false;
    for (long f = eaten[2].frame; f < static_cast<long>(lines.size()); ++f) {
        const auto fx = lines[f].items("fx");
        if (fx[0] != "\"extra_life_sound\"") {
            EXPECT_EQ(fx[0], "\"chomp\"") << f;
            EXPECT_EQ(std::stol(lines[f - 1].items("fx")[1]), 0) << f;
            ended = true;
            break;
        }
    }
    EXPECT_TRUE(ended);
    std::remove(trace.c_str());
}

} // namespace
