// The child processes of the tests: what they are given, what comes back, and the time limit
// that ends a hung child together with whatever it started.
#include "support/process.h"

#include "support/files.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace {

using namespace std::chrono_literals;

constexpr const char* shell = "/bin/sh";

// True once `pid` has ended: no such process, or a zombie its new parent has yet to reap.
bool gone(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        const std::string stat = test_files::read_file("/proc/" + std::to_string(pid) + "/stat");
        const auto paren = stat.rfind(')');
        if (paren == std::string::npos || stat.substr(paren + 2, 1) == "Z") return true;
        usleep(10000);
    }
    return false;
}

TEST(TestProcess, ReportsStatusOutputAndEnvironment) {
    setenv("GLOUTO_TEST_UNSET_ME", "present", 1);
    struct Case {
        const char* what;
        std::string script;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {"exit status and both streams", "echo out; echo err >&2; exit 3", 3, "out\n", "err\n"},
        {"a variable set", "printf %s \"$GLOUTO_TEST_SET\"", 0, "value", ""},
        {"a variable unset", "printf %s \"${GLOUTO_TEST_UNSET_ME-gone}\"", 0, "gone", ""},
        {"stdin is closed", "cat; echo end", 0, "end\n", ""},
        {"a signal", "kill -TERM $$", 128 + SIGTERM, "", ""},
    };
    for (const Case& c : cases) {
        const test_process::Result r = test_process::run(
            shell, {"-c", c.script}, {"GLOUTO_TEST_SET=value", "GLOUTO_TEST_UNSET_ME"}, 10s);
        EXPECT_FALSE(r.timed_out) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
    unsetenv("GLOUTO_TEST_UNSET_ME");
}

TEST(TestProcess, TheTimeLimitKillsTheChildAndWhatItStarted) {
    // The child starts a grandchild in its group and waits for it for ten minutes.
    const test_process::Result r =
        test_process::run(shell, {"-c", "sleep 600 & echo $!; wait"}, {}, 300ms);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.status, test_process::timed_out_status);
    EXPECT_LT(r.seconds, 10.0);
    const pid_t grandchild = static_cast<pid_t>(std::stol(r.out));
    EXPECT_TRUE(gone(grandchild)) << "the grandchild outlived the time limit";
}

TEST(TestProcess, ASignalReachesTheRunningChild) {
    test_process::Process p(shell,
                            {"-c", "trap 'echo caught; exit 5' INT; while :; do sleep 0.01; done"});
    EXPECT_TRUE(p.running());
    for (int i = 0; i < 100 && p.state() != 'S' && p.state() != 'R'; ++i) usleep(10000);
    usleep(100000); // the trap is set
    p.signal(SIGINT);
    ASSERT_TRUE(p.wait(10s));
    EXPECT_EQ(p.status(), 5);
    EXPECT_EQ(p.out(), "caught\n");
    EXPECT_FALSE(p.running());
    EXPECT_EQ(p.state(), '?');
}

} // namespace
