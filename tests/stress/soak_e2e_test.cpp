// Soak tests: the program fed long streams of random input, in the headless and the window back
// ends. Each must keep its frame count, stay on known screens and leave cleanly with the
// farewell. The streams come from fixed seeds, printed with each test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "session/recordings/script.h"
#include "stress/glouto_run.h"
#include "stress/random_input.h"
#include "support/e2e.h"

namespace {

const std::string farewell = "A plus tard, merci.\n";

// Follows a trace as it is written: frames are numbered 1, 2, 3... with none missing, every
// screen is one the trace may name, and the best score never goes down.
class TraceWatch {
  public:
    void operator()(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        const e2e::TraceLine line(text);
        const long f = line.num("f");
        if (f != frames_ + 1 && faults_.size() < max_faults) {
            faults_.push_back("frame " + std::to_string(f) + " after " + std::to_string(frames_));
        }
        frames_ = f;
        const std::string screen = line.str("screen");
        if (known_screens().count(screen) == 0 && faults_.size() < max_faults) {
            faults_.push_back("unknown screen '" + screen + "' at frame " + std::to_string(f));
        }
        ++per_screen_[screen];
        const long high = line.num("high");
        if (high < high_ && faults_.size() < max_faults) {
            faults_.push_back("best score fell to " + std::to_string(high) + " at frame " +
                              std::to_string(f));
        }
        high_ = std::max(high_, high);
        games_ += screen == "round" && last_screen_ != "round" && line.num("demo") == 0;
        last_screen_ = screen;
    }

    long frames() const { return frames_; }
    const std::vector<std::string>& faults() const { return faults_; }
    const std::map<std::string, long>& per_screen() const { return per_screen_; }
    const std::string& last_screen() const { return last_screen_; }

    std::string summary() const {
        std::string s = std::to_string(frames_) + " frames, " + std::to_string(games_) + " games:";
        for (const auto& [screen, n] : per_screen_) s += " " + screen + " " + std::to_string(n);
        return s;
    }

  private:
    static const std::set<std::string>& known_screens() {
        static const std::set<std::string> names{
            "startup", "title",       "cast",         "points",         "demo",
            "round",   "level_clear", "intermission", "game_over",      "info",
            "config",  "joystick",    "calibration",  "blaster_missing"};
        return names;
    }
    static constexpr size_t max_faults = 10;

    std::mutex mutex_;
    long frames_ = 0;
    long high_ = 0;
    long games_ = 0;
    std::string last_screen_;
    std::map<std::string, long> per_screen_;
    std::vector<std::string> faults_;
};

// Every event of the script reached the game, at its own frame (headless: no other input).
void expect_all_delivered(const std::string& script_path, const std::string& record_path) {
    std::vector<pc::InputEvent> sent, recorded;
    std::string error;
    ASSERT_TRUE(session::read_script_file(script_path, sent, error)) << error;
    ASSERT_TRUE(session::read_script_file(record_path, recorded, error)) << error;
    ASSERT_EQ(recorded.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(session::format_event(recorded[i]), session::format_event(sent[i]))
            << "event " << i;
    }
}

void expect_clean_exit(const stress::Run& r) {
    EXPECT_FALSE(r.timed_out) << "killed after " << r.seconds << " s";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, farewell);
    EXPECT_EQ(r.err, "");
}

// A million frames of every key but Escape, held and tapped, and the stick coming and going.
// Escape is left out here because at the title it ends the program, which would cut the run
// short; the test below sends it.
TEST(HeadlessSoak, AMillionFramesOfRandomInputLeaveCleanly) {
    constexpr uint32_t frames = 1000000;
    stress::ScriptShape shape;
    shape.seed = 20240601;
    shape.last_frame = frames - 5;
    std::printf("seed %u\n", shape.seed);
    RecordProperty("seed", static_cast<int>(shape.seed));
    const std::string script = e2e::temp_path("soak.txt"), record = e2e::temp_path("record.txt");
    e2e::write_file(script, stress::random_script(shape));

    TraceWatch watch;
    const stress::Run r = stress::run_glouto_traced(
        {"--headless", "--frames", std::to_string(frames), "--script", script, "--record", record},
        120 * stress::slowdown(), [&](const std::string& l) { watch(l); });
    std::printf("%.1f s; %s\n", r.seconds, watch.summary().c_str());
    expect_clean_exit(r);
    EXPECT_EQ(watch.frames(), frames);
    EXPECT_TRUE(watch.faults().empty()) << watch.faults().front();
    expect_all_delivered(script, record);
    // The stream really plays: games are started and the menu screens are opened.
    for (const char* screen : {"round", "title", "config", "info"}) {
        EXPECT_GT(watch.per_screen().count(screen), 0u) << screen << " never shown";
    }
    if (!HasFailure()) { // the two files are large; kept only to look into a failure
        std::remove(script.c_str());
        std::remove(record.c_str());
    }
}

// Escape too: from whichever screen it comes, the program either goes on or leaves through its
// normal exit path. Runs follow each other, each with its own seed, until together they have
// played their frames; some of them must have been left by Escape.
TEST(HeadlessSoak, RandomInputWithEscapeAlwaysLeavesCleanly) {
    constexpr uint32_t total_frames = 200000, frames_per_run = 20000;
    constexpr uint32_t first_seed = 7001;
    long played = 0;
    int runs = 0, left_early = 0;
    std::map<std::string, int> left_from;
    for (uint32_t seed = first_seed; played < total_frames && runs < 500; ++seed, ++runs) {
        stress::ScriptShape shape;
        shape.seed = seed;
        shape.last_frame = frames_per_run;
        shape.escape = true;
        const std::string script = e2e::temp_path("escape.txt");
        e2e::write_file(script, stress::random_script(shape));
        TraceWatch watch;
        const stress::Run r = stress::run_glouto_traced(
            {"--headless", "--frames", std::to_string(frames_per_run), "--script", script},
            30 * stress::slowdown(), [&](const std::string& l) { watch(l); });
        SCOPED_TRACE("seed " + std::to_string(seed));
        expect_clean_exit(r);
        EXPECT_TRUE(watch.faults().empty()) << watch.faults().front();
        if (HasFailure()) break;
        played += watch.frames();
        if (watch.frames() < frames_per_run) {
            ++left_early;
            ++left_from[watch.last_screen()];
        }
    }
    std::printf("seeds %u.. : %d runs, %ld frames, %d left by Escape (", first_seed, runs, played,
                left_early);
    for (const auto& [screen, n] : left_from) std::printf(" %s %d", screen.c_str(), n);
    std::printf(" )\n");
    EXPECT_GE(played, static_cast<long>(total_frames));
    EXPECT_GT(left_early, 0);
    // Escape ends the program only from the title and its attract sequence.
    for (const auto& [screen, n] : left_from) {
        EXPECT_TRUE(screen == "title" || screen == "cast" || screen == "points" ||
                    screen == "demo" || screen == "startup")
            << "left from " << screen;
    }
}

// The window back end on a private X server, with a dummy audio device: random keys for a few
// thousand frames, paced in real time, and the same clean exit.
TEST(WindowSoak, RandomInputOnXvfbLeavesCleanly) {
    if (!stress::xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    constexpr uint32_t frames = 3000;
    stress::ScriptShape shape;
    shape.seed = 424242;
    shape.last_frame = frames - 5;
    shape.mean_gap = 6;
    std::printf("seed %u\n", shape.seed);
    const std::string script = e2e::temp_path("window.txt");
    e2e::write_file(script, stress::random_script(shape));
    TraceWatch watch;
    const stress::Run r = stress::run_glouto_traced(
        {"--frames", std::to_string(frames), "--script", script}, 120,
        [&](const std::string& l) { watch(l); }, true);
    if (r.status == 77) GTEST_SKIP() << r.err;
    std::printf("%.1f s; %s\n", r.seconds, watch.summary().c_str());
    expect_clean_exit(r);
    EXPECT_EQ(watch.frames(), frames);
    EXPECT_TRUE(watch.faults().empty()) << watch.faults().front();
    // Paced at 70 frames a second: not run as fast as it can.
    EXPECT_GT(r.seconds, frames / 70.0 * 0.9);
}

} // namespace
