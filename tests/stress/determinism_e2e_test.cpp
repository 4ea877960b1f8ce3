// Determinism: a run is a pure function of its input events and their frames. The same script
// played twice headless gives the same trace; a session recorded in the window back end (real
// time, on a private X server) played back headless gives the same trace, line for line.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "session/recordings/script.h"
#include "stress/glouto_run.h"
#include "stress/random_input.h"
#include "support/e2e.h"

namespace {

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    for (const e2e::TraceLine& l : e2e::read_trace(path)) lines.push_back(l.text());
    return lines;
}

// Compares two traces line by line and names the first line that differs.
void expect_same_trace(const std::string& a_path, const std::string& b_path, size_t frames) {
    const std::vector<std::string> a = lines_of(a_path), b = lines_of(b_path);
    ASSERT_EQ(a.size(), frames);
    ASSERT_EQ(b.size(), frames);
    for (size_t i = 0; i < frames; ++i) {
        ASSERT_EQ(a[i], b[i]) << "traces part at line " << i + 1;
    }
}

TEST(Determinism, OneScriptTwiceHeadlessGivesOneTrace) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
    } cases[] = {
        {"card", {}}, {"no card", {"--nosound"}}, {"card at 240", {"--card", "A240 I7 D3"}}};
    stress::ScriptShape shape;
    shape.seed = 90210;
    shape.last_frame = 30000;
    std::printf("seed %u\n", shape.seed);
    const std::string script = e2e::temp_path("script.txt");
    e2e::write_file(script, stress::random_script(shape));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> traces;
        for (const char* name : {"t1.jsonl", "t2.jsonl"}) {
            traces.push_back(e2e::temp_path(name));
            std::vector<std::string> args{"--headless", "--frames", "30000",      "--script",
                                          script,       "--trace",  traces.back()};
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            const stress::Run r = stress::run_glouto(args, 60 * stress::slowdown());
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(r.out, "A plus tard, merci.\n");
        }
        const size_t frames = lines_of(traces[0]).size();
        EXPECT_GT(frames, 100u);
        expect_same_trace(traces[0], traces[1], frames);
    }
}

// What a run went through, as its trace shows: the screens, the samples started on either
// channel, and the states the configuration screen toggles.
struct Coverage {
    std::set<std::string> screens, samples;
    std::set<long> muted, psycho, joystick_off;
};

Coverage coverage_of(const std::vector<e2e::TraceLine>& trace) {
    Coverage c;
    for (const e2e::TraceLine& line : trace) {
        c.screens.insert(line.str("screen"));
        for (const char* channel : {"bg", "fx"}) c.samples.insert(line.items(channel).at(0));
        c.muted.insert(line.num("muted"));
        c.psycho.insert(line.num("psycho"));
        c.joystick_off.insert(line.num("joy_off"));
    }
    return c;
}

// The window run gets a dummy audio device, so the virtual card answers there just as it does
// headless: the comparison covers the sound card's interrupts and channels too. Without an audio
// device the window back end would run with no card, and the traces would rightly differ.
// The window runs in real time, so the input is dense: some 460 events in 20 seconds take the
// game through every screen that reads input, both states of each setting of the configuration
// screen and the sounds of a round, as the trace must show.
TEST(Determinism, WindowRecordingPlaysBackHeadlessToTheSameTrace) {
    if (!stress::xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    constexpr uint32_t frames = 1400;
    stress::ScriptShape shape;
    shape.seed = 18;
    shape.last_frame = frames - 5;
    shape.mean_gap = 2;
    std::printf("seed %u\n", shape.seed);
    const std::string script = e2e::temp_path("script.txt"), record = e2e::temp_path("rec.txt");
    const std::string window_trace = e2e::temp_path("window.jsonl");
    const std::string headless_trace = e2e::temp_path("headless.jsonl");
    e2e::write_file(script, stress::random_script(shape));

    const stress::Run window =
        stress::run_glouto_on_xvfb({"--frames", std::to_string(frames), "--script", script,
                                    "--record", record, "--trace", window_trace},
                                   frames / 70.0 * 2 + 60);
    if (window.status == 77) GTEST_SKIP() << window.err;
    ASSERT_FALSE(window.timed_out);
    ASSERT_EQ(window.status, 0) << window.err;
    ASSERT_EQ(window.out, "A plus tard, merci.\n");
    const stress::Run headless =
        stress::run_glouto({"--headless", "--frames", std::to_string(frames), "--play", record,
                            "--trace", headless_trace},
                           60 * stress::slowdown());
    ASSERT_EQ(headless.status, 0) << headless.err;
    ASSERT_EQ(headless.out, "A plus tard, merci.\n");
    // The card was there in both runs.
    const std::vector<e2e::TraceLine> trace = e2e::read_trace(window_trace);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().num("absent"), 0);
    EXPECT_GT(trace.back().num("irq"), 0);
    expect_same_trace(window_trace, headless_trace, frames);

    const Coverage seen = coverage_of(trace);
    for (const char* screen : {"title", "cast", "config", "info", "calibration", "round"})
        EXPECT_EQ(seen.screens.count(screen), 1u) << screen;
    for (const char* sample :
         {"\"intro_tune\"", "\"siren\"", "\"death_tune\"", "\"chomp\"", "\"info_sound\""})
        EXPECT_EQ(seen.samples.count(sample), 1u) << sample;
    const std::set<long> both = {0, 1};
    EXPECT_EQ(seen.muted, both);
    EXPECT_EQ(seen.psycho, both);
    EXPECT_EQ(seen.joystick_off, both);
    // Every scripted event reached the game in the window at its frame, and was recorded.
    std::vector<pc::InputEvent> scripted, recorded;
    std::string error;
    ASSERT_TRUE(session::read_script_file(script, scripted, error)) << error;
    ASSERT_TRUE(session::read_script_file(record, recorded, error)) << error;
    ASSERT_EQ(recorded.size(), scripted.size());
    for (size_t i = 0; i < scripted.size(); ++i)
        ASSERT_EQ(session::format_event(recorded[i]), session::format_event(scripted[i])) << i;
}

} // namespace
