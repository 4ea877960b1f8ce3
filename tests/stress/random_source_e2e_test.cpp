// The program's random source runs from its built-in state from the first draw on. (A program
// whose register started all zeros drew nothing but 0: the ghosts of the demo then only ever
// turned right or up and never left the maze's upper right quarter, and every demo was the same.)
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "stress/glouto_run.h"
#include "support/e2e.h"

namespace {

TEST(RandomSource, DemoGhostsTurnEveryWayAndEachDemoDiffers) {
    std::map<std::string, int> turns; // new direction -> count, over the demos
    std::set<long> xs;
    std::vector<std::vector<std::string>> demos; // the ghosts of each demo, frame by frame
    std::string last_screen;
    std::vector<std::string> previous;
    const stress::Run r = stress::run_glouto_traced(
        {"--headless", "--frames", "5400"}, 30 * stress::slowdown(), [&](const std::string& t) {
            const e2e::TraceLine line(t);
            const std::string screen = line.str("screen");
            if (screen != "demo") {
                last_screen = screen;
                previous.clear();
                return;
            }
            if (last_screen != "demo") demos.emplace_back();
            last_screen = screen;
            const std::vector<std::string> ghosts = line.items("ghosts");
            demos.back().push_back(line.items("ghosts").at(0));
            for (size_t i = 0; i < ghosts.size(); ++i) {
                const std::vector<std::string> g = e2e::split_array(ghosts[i]);
                xs.insert(std::stol(g.at(0)));
                if (!previous.empty()) {
                    const std::string before = e2e::split_array(previous[i]).at(2);
                    if (g.at(2) != before) ++turns[g.at(2)];
                }
            }
            previous = ghosts;
        });
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* d : {"\"L\"", "\"R\"", "\"U\"", "\"D\""}) {
        EXPECT_GT(turns[d], 0) << "no ghost ever turned " << d;
    }
    ASSERT_FALSE(xs.empty());
    EXPECT_LT(*xs.begin(), 60) << "the ghosts never reached the left of the maze";
    EXPECT_GT(*xs.rbegin(), 100) << "the ghosts never reached the right of the maze";
    ASSERT_GE(demos.size(), 2u);
    EXPECT_NE(demos[0], demos[1]) << "two demos played the same";
}

} // namespace
