// SIGINT and SIGTERM leave the program through its normal exit path from whichever screen is
// running: the farewell, status 0, and the trace and the recording complete up to the end.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "machine/input_script.h"
#include "stress/process.h"
#include "support/e2e.h"

namespace {

struct Case {
    const char* name;
    const char* script; // input that brings the program to the screen
    const char* screen; // the screen that must be running when the signal comes
    long from_frame;    // and not before this frame
    int signal;
    // The screens that pass by on their own run in the window back end, paced in real time, so
    // that the signal still finds them; those that wait for a key run headless.
    bool window;
};

const Case cases[] = {
    {"paused round", "20 tap space\n400 press p\n", "round", 450, SIGINT, false},
    {"configuration", "20 tap c\n", "config", 40, SIGTERM, false},
    {"information", "20 tap i\n", "info", 40, SIGINT, false},
    {"calibration", "1 stick 400 200\n20 tap j\n", "calibration", 60, SIGTERM, false},
    {"attract, window", "", "cast", 100, SIGTERM, true},
    {"round in play, window", "20 tap space\n330 press left\n", "round", 400, SIGINT, true},
};

TEST(Signals, LeaveCleanlyFromEveryScreen) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.window && !stress::xvfb_installed()) continue;
        const std::string script = e2e::temp_path("signal.txt");
        const std::string record = e2e::temp_path("signal_record.txt");
        e2e::write_file(script, c.script);
        std::string last, last_game_screen;
        std::vector<std::string> args{"--frames", "4000000000", "--script",
                                      script,     "--record",   record};
        if (!c.window) args.insert(args.begin(), "--headless");
        const stress::Run r = stress::run_glouto_signalled(
            args, 60 * stress::slowdown(),
            [&](const std::string& text) {
                const e2e::TraceLine line(text);
                return line.str("screen") == c.screen && line.num("f") >= c.from_frame;
            },
            c.signal,
            [&](const std::string& text) {
                last = text;
                const std::string screen = e2e::TraceLine(text).str("screen");
                if (screen != "startup") last_game_screen = screen;
            },
            c.window);
        EXPECT_FALSE(r.timed_out) << "the signal did not end the program";
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "A plus tard, merci.");
        EXPECT_EQ(r.err, "");
        // The trace ends with a whole line, written on the screen the signal came to.
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(last.back(), '}') << last;
        EXPECT_EQ(last_game_screen, c.screen);
        // Every event of the script reached the game before the signal, and all of them are in
        // the recording.
        std::vector<machine::InputEvent> sent, recorded;
        std::string error;
        ASSERT_TRUE(machine::parse_script(c.script, "script", sent, error)) << error;
        ASSERT_TRUE(machine::read_script_file(record, recorded, error)) << error;
        ASSERT_EQ(recorded.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(machine::format_event(recorded[i]), machine::format_event(sent[i]));
        }
    }
}

} // namespace
