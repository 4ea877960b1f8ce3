// Leaving while a cleared level pauses or flashes its walls, and while the intermission plays its
// scene or waits for the end of its tune: SIGINT and SIGTERM, headless, at a chosen retrace of
// each. The program leaves through its normal exit path: the farewell on stdout, exit status 0,
// the card shut down (nothing reports it left playing) and the WAV file finalised.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "failure/child.h"
#include "support/e2e.h"

namespace {

using namespace std::chrono_literals;

using failure::data;

struct Case {
    const char* what;
    const char* screen;
    const char* script;
    uint32_t after; // retraces into the screen's first stretch
};

// The retrace `c.after` retraces into the first stretch of `c.screen` when the script plays; 0
// when the screen never shows or does not last that long.
uint32_t find_stop(const Case& c) {
    const std::string trace = e2e::temp_path("find.jsonl");
    if (e2e::run({"--headless", "--frames", "9000", "--play", data(c.script), "--trace", trace})
            .status != 0)
        return 0;
    const auto lines = e2e::read_trace(trace);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].str("screen") != c.screen) continue;
        const size_t stop = i + c.after;
        if (stop >= lines.size() || lines[stop].str("screen") != c.screen) return 0;
        return static_cast<uint32_t>(stop + 1);
    }
    return 0;
}

// The program is stopped at the chosen retrace by a snapshot written to a FIFO that nobody
// opens: it then sleeps in open() and the signal comes while that retrace's screen runs. That
// snapshot is then not written, which the exit status says.
TEST(LeavingLevels, ASignalWhileALevelIsClearedOrTheIntermissionRunsLeavesNormally) {
    const Case cases[] = {
        {"the pause", "level_clear", "clear_one_level.txt", 30},
        {"the wall flash", "level_clear", "clear_one_level.txt", 100},
        {"the scene", "intermission", "clear_two_levels.txt", 300},
        {"the wait for the tune", "intermission", "clear_two_levels.txt", 700},
    };
    for (const Case& c : cases) {
        const uint32_t stop = find_stop(c);
        ASSERT_NE(stop, 0u) << c.what << " is not reached";
        for (const int sig : {SIGINT, SIGTERM}) {
            const std::string what =
                std::string(c.what) + ", " + strsignal(sig) + " at retrace " + std::to_string(stop);
            const std::string fifo = e2e::temp_path("stop.fifo");
            const std::string trace = e2e::temp_path("leave.jsonl");
            const std::string wav = e2e::temp_path("leave.wav");
            for (const std::string& f : {fifo, trace, wav}) unlink(f.c_str());
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            failure::Child child({"--headless", "--frames", "1000000", "--play", data(c.script),
                                  "--trace", trace, "--wav", wav, "--snap",
                                  std::to_string(stop) + ":" + fifo});
            // Headless the program never sleeps but there.
            ASSERT_TRUE(failure::eventually([&] { return child.state() == 'S'; }, 20s)) << what;
            child.signal(sig);
            ASSERT_TRUE(child.wait(20s)) << what << ": still running";
            failure::expect_exit_with_snapshot_stopped(child, fifo, what);
            failure::expect_finalised_wav(wav, what);
            const auto lines = e2e::read_trace(trace);
            ASSERT_EQ(lines.size(), stop) << what << ": the program left at that retrace";
            EXPECT_EQ(lines.back().str("screen"), c.screen) << what;
        }
    }
}

} // namespace
