// Leaving from every screen: SIGINT and SIGTERM, headless, at a chosen retrace of each screen;
// and, in the window back end under Xvfb, SIGINT, SIGTERM and the window's close button. Each
// leaves through the normal exit path: the farewell on stdout, exit status 0, the card shut down
// (nothing reports it left playing) and the WAV file finalised.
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
using failure::expect_finalised_wav;
using failure::expect_normal_exit;
using failure::farewell;

struct ScreenCase {
    const char* screen;
    const char* script; // in tests/data, or "" for none
    std::vector<std::string> args;
    // The retrace to stop at: `after` retraces into the screen, once `from` has passed.
    uint32_t from;
    uint32_t after;
};

// The retrace `c.after` retraces into the first stretch of `c.screen` at or after `c.from`, in a
// run with the case's input; 0 when the screen never shows or does not last that long.
uint32_t find_stop(const ScreenCase& c, std::vector<std::string> args) {
    const std::string trace = e2e::temp_path(std::string(c.screen) + "-find.jsonl");
    args.insert(args.end(), {"--frames", "20000", "--trace", trace});
    if (e2e::run(args).status != 0) return 0;
    const auto lines = e2e::read_trace(trace);
    for (size_t i = c.from > 0 ? c.from - 1 : 0; i < lines.size(); ++i) {
        if (lines[i].str("screen") != c.screen) continue;
        const size_t stop = i + c.after;
        if (stop >= lines.size() || lines[stop].str("screen") != c.screen) return 0;
        return static_cast<uint32_t>(stop + 1);
    }
    return 0;
}

// Headless, the program is stopped at the chosen retrace by a snapshot written to a FIFO that
// nobody opens: it then sleeps in open() and the signal comes while that retrace's screen runs.
// That snapshot is then not written, which the exit status says.
TEST(Leaving, ASignalOnEveryScreenLeavesThroughTheNormalExit) {
    const ScreenCase cases[] = {
        {"startup", "", {}, 1, 4},
        {"title", "", {}, 1, 0},
        {"cast", "", {}, 1, 100},
        {"points", "", {}, 1, 100},
        {"demo", "", {}, 1, 300},
        {"round", "failure_round.txt", {}, 1, 200},
        {"round", "failure_pause.txt", {}, 420, 30}, // paused since retrace 401
        {"game_over", "round_caught_at_the_house.txt", {}, 1, 100},
        {"info", "failure_info.txt", {}, 1, 100},
        {"config", "failure_config.txt", {}, 1, 30},
        {"blaster_missing", "failure_blaster_missing.txt", {"--nosound"}, 1, 30},
        {"joystick", "failure_joystick.txt", {}, 1, 30},
        {"calibration", "failure_calibration.txt", {}, 1, 30},
    };
    for (const ScreenCase& c : cases) {
        std::vector<std::string> args = {"--headless"};
        if (*c.script != '\0') args.insert(args.end(), {"--script", data(c.script)});
        args.insert(args.end(), c.args.begin(), c.args.end());
        const uint32_t stop = find_stop(c, args);
        ASSERT_NE(stop, 0u) << c.screen << " (" << c.script << ") is not reached";
        for (const int sig : {SIGINT, SIGTERM}) {
            const std::string what = std::string(c.screen) + " (" + c.script + "), " +
                                     strsignal(sig) + " at retrace " + std::to_string(stop);
            const std::string fifo = e2e::temp_path("stop.fifo");
            const std::string trace = e2e::temp_path("leave.jsonl");
            const std::string wav = e2e::temp_path("leave.wav");
            for (const std::string& f : {fifo, trace, wav}) unlink(f.c_str());
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            std::vector<std::string> run = args;
            run.insert(run.end(), {"--frames", "1000000", "--trace", trace, "--wav", wav, "--snap",
                                   std::to_string(stop) + ":" + fifo});
            failure::Child child(run);
            // Headless the program never sleeps but there.
            ASSERT_TRUE(failure::eventually([&] { return child.state() == 'S'; }, 20s)) << what;
            child.signal(sig);
            ASSERT_TRUE(child.wait(20s)) << what << ": still running";
            failure::expect_exit_with_snapshot_stopped(child, fifo, what);
            expect_finalised_wav(wav, what);
            const auto lines = e2e::read_trace(trace);
            ASSERT_EQ(lines.size(), stop) << what << ": the program left at that retrace";
            EXPECT_EQ(lines.back().str("screen"), c.screen) << what;
        }
    }
}

// The pause of the case above really holds at the retrace it stops at: nothing moves.
TEST(Leaving, ThePausedRoundStandsStill) {
    const std::string trace = e2e::temp_path("pause.jsonl");
    ASSERT_EQ(e2e::run({"--headless", "--frames", "460", "--script", data("failure_pause.txt"),
                        "--trace", trace})
                  .status,
              0);
    const auto lines = e2e::read_trace(trace);
    ASSERT_EQ(lines.size(), 460u);
    EXPECT_NE(lines[390].ghost(0), lines[399].ghost(0)) << "the ghosts move before the pause";
    for (size_t i = 405; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].str("screen"), "round");
        EXPECT_EQ(lines[i].ghost(0), lines[404].ghost(0)) << "retrace " << i + 1;
        EXPECT_EQ(lines[i].items("player"), lines[404].items("player")) << "retrace " << i + 1;
    }
}

// The window back end under an X server of the test's own, with an audio device that writes to
// a file: a still screen (configuration) and a moving one (cast), each left by SIGINT, SIGTERM
// and the close button.
TEST(Leaving, TheWindowLeavesOnSignalsAndOnItsCloseButton) {
    const failure::XServer x;
    if (!x.running()) GTEST_SKIP() << "no Xvfb";
    enum class Way { sigint, sigterm, close_button };
    struct Case {
        const char* screen;
        const char* script;
        Way way;
        const char* what;
    } cases[] = {
        {"config", "failure_config.txt", Way::sigint, "config, SIGINT"},
        {"config", "failure_config.txt", Way::sigterm, "config, SIGTERM"},
        {"config", "failure_config.txt", Way::close_button, "config, close button"},
        {"cast", "", Way::sigint, "cast, SIGINT"},
        {"cast", "", Way::sigterm, "cast, SIGTERM"},
        {"cast", "", Way::close_button, "cast, close button"},
    };
    for (const Case& c : cases) {
        const std::string trace = e2e::temp_path("window.jsonl");
        const std::string wav = e2e::temp_path("window.wav");
        unlink(trace.c_str()); // no line of the run before may be taken for this one's
        std::vector<std::string> args = {"--frames", "100000", "--trace", trace, "--wav", wav};
        if (*c.script != '\0') args.insert(args.end(), {"--script", data(c.script)});
        std::vector<std::string> env = x.environment();
        env.insert(env.end(), {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"});
        failure::Child child(args, env);
        // The trace reaches the file in blocks: wait for the screen and a second of it.
        ASSERT_TRUE(failure::eventually(
            [&] {
                size_t seen = 0;
                const auto lines = failure::complete_lines(trace);
                for (const std::string& l : lines) {
                    seen += e2e::TraceLine(l).str("screen") == c.screen ? 1 : 0;
                }
                return seen > 70;
            },
            30s))
            << c.what << ": screen not reached";
        switch (c.way) {
        case Way::sigint: child.signal(SIGINT); break;
        case Way::sigterm: child.signal(SIGTERM); break;
        case Way::close_button:
            ASSERT_TRUE(failure::close_window(x.display(), "GLOUTO")) << c.what << ": no window";
            break;
        }
        ASSERT_TRUE(child.wait(20s)) << c.what << ": still running";
        expect_normal_exit(child, c.what);
        expect_finalised_wav(wav, c.what);
        const auto lines = e2e::read_trace(trace);
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back().str("screen"), c.screen) << c.what << ": left from that screen";
        EXPECT_EQ(lines.back().num("absent"), 0) << c.what << ": the card played";
        EXPECT_LT(lines.back().num("f"), 100000) << c.what;
    }
}

} // namespace
