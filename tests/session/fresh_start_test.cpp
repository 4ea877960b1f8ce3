// The program as a fresh process starts from the same state as the program run in-process after
// reset_program_state: the same input gives the same trace and the same sound, line for line and
// byte for byte. (The first attract cycle takes in a demo round, whose ghosts turn by chance.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/program.h"
#include "session/run/run.h"
#include "support/e2e.h"

namespace {

constexpr const char* frames = "3000";

TEST(FreshStart, TheProcessAndAProgramRunInProcessAgree) {
    const std::string process_trace = e2e::temp_path("process.jsonl");
    const std::string process_wav = e2e::temp_path("process.wav");
    ASSERT_EQ(
        e2e::run({"--headless", "--frames", frames, "--trace", process_trace, "--wav", process_wav})
            .status,
        0);

    const std::string inside_trace = e2e::temp_path("inside.jsonl");
    const std::string inside_wav = e2e::temp_path("inside.wav");
    session::reset_session();
    const std::vector<const char*> argv = {"glouto", "--headless",      "--frames",
                                           frames,   "--trace",         inside_trace.c_str(),
                                           "--wav",  inside_wav.c_str()};
    testing::internal::CaptureStdout(); // the farewell
    const int status =
        session::run_program(static_cast<int>(argv.size()), argv.data(), glouto_main);
    testing::internal::GetCapturedStdout();
    session::reset_session();
    ASSERT_EQ(status, 0);

    const auto process = e2e::read_trace(process_trace);
    const auto inside = e2e::read_trace(inside_trace);
    ASSERT_EQ(process.size(), inside.size());
    bool demo_seen = false;
    for (size_t i = 0; i < process.size(); ++i) {
        ASSERT_EQ(process[i].text(), inside[i].text()) << "retrace " << i + 1;
        demo_seen = demo_seen || process[i].str("screen") == "demo";
    }
    EXPECT_TRUE(demo_seen);
    EXPECT_TRUE(e2e::read_file(process_wav) == e2e::read_file(inside_wav)) << "the sound differs";
}

} // namespace
