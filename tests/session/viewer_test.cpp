// Watching a replay. What each command asks for, at the start, in the middle and at the end of a
// replay, paused or not; and whole replays watched in-process with commands at chosen retraces:
// however the viewer goes back and forth, the trace it leaves is the straight replay's, and a
// take-over's recording replays to the very run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "flow/program.h"
#include "pc/clock.h"
#include "session/recordings/input_feed.h"
#include "session/recordings/script.h"
#include "session/run/run.h"
#include "session/travel/time_travel.h"
#include "session/travel/viewer.h"
#include "support/e2e.h"

namespace {

using session::viewer::Command;
using session::viewer::Request;
using session::viewer::Viewer;

TEST(Viewer, EachCommandGoesWhereItSaysWithinTheReplay) {
    constexpr uint32_t end = 10000;
    struct Case {
        const char* what;
        bool paused;
        uint32_t now;
        Request request;
        uint32_t to; // 0: stays
        bool paused_after;
    } cases[] = {
        {"Space pauses", false, 500, {Command::pause}, 0, true},
        {"Space plays on", true, 500, {Command::pause}, 0, false},
        {"Space at the end plays again", true, end, {Command::pause}, 1, false},
        {"Left steps back while paused", true, 500, {Command::back}, 499, true},
        {"Right steps on while paused", true, 500, {Command::forward}, 501, true},
        {"Left jumps 5 s back", false, 500, {Command::back}, 150, false},
        {"Right jumps 5 s on", false, 500, {Command::forward}, 850, false},
        {"no step before the first retrace", true, 1, {Command::back}, 0, true},
        {"a jump back stops at the first", false, 100, {Command::back}, 1, false},
        {"no step past the end", true, end, {Command::forward}, 0, true},
        {"a jump stops at the end", false, end - 100, {Command::forward}, end, false},
        {"PageUp jumps 60 s back", false, 5000, {Command::back_far}, 800, false},
        {"PageDown jumps 60 s on", true, 5000, {Command::forward_far}, 9200, true},
        {"Home goes to the start", false, 5000, {Command::start}, 1, false},
        {"the scrub bar goes where it is set", false, 5000, {Command::go_to, 1234}, 1234, false},
        {"the scrub bar stops at the end", false, 5000, {Command::go_to, end + 5}, end, false},
        {"the scrub bar at retrace 0 goes to 1", false, 5000, {Command::go_to, 0}, 1, false},
    };
    for (const Case& c : cases) {
        Viewer v{true, c.paused, session::viewer::normal_speed, end};
        const auto move = session::viewer::apply(v, c.request, c.now);
        EXPECT_EQ(move.to, c.to) << c.what;
        EXPECT_EQ(v.paused, c.paused_after) << c.what;
        EXPECT_FALSE(move.take_over) << c.what;
        EXPECT_FALSE(move.leave) << c.what;
    }
    Viewer v{true, false, session::viewer::normal_speed, end};
    const auto taken = session::viewer::apply(v, {Command::take_over}, 77);
    EXPECT_TRUE(taken.take_over);
    EXPECT_FALSE(taken.leave);
    const auto left = session::viewer::apply(v, {Command::leave}, 77);
    EXPECT_TRUE(left.leave);
    EXPECT_FALSE(left.take_over);
    EXPECT_EQ(left.to, 0u);
}

// It waits paused and at the replay's last retrace, not one before it nor one after; while it
// waits, the window goes at the game's pace whatever the speed, so that its keys answer at once.
TEST(Viewer, ItWaitsPausedAndAtTheEndAtTheGamesPace) {
    constexpr uint32_t end = 3000;
    constexpr int eighth = 0, twice = 4, sixteen = session::viewer::speed_count - 1;
    struct Case {
        const char* what;
        bool paused;
        int speed;
        uint32_t now;
        bool holds;
        int pace_eighths;
    } cases[] = {
        {"playing at 1/8x, a retrace before the end", false, eighth, end - 1, false, 1},
        {"playing at 16x, at the end", false, sixteen, end, true, 8},
        {"paused at 1/8x", true, eighth, 500, true, 8},
        {"paused at 16x", true, sixteen, 500, true, 8},
        {"playing at 2x", false, twice, 500, false, 16},
        {"paused at the first retrace", true, session::viewer::normal_speed, 1, true, 8},
    };
    for (const Case& c : cases) {
        const Viewer v{true, c.paused, c.speed, end};
        EXPECT_EQ(session::viewer::holds(v, c.now), c.holds) << c.what;
        EXPECT_EQ(session::viewer::pace_eighths(v, c.now), c.pace_eighths) << c.what;
    }
    EXPECT_FALSE(session::viewer::holds(Viewer{false, true, twice, end}, end)) << "not watching";
}

TEST(Viewer, SpeedsGoFromAnEighthToSixteenTimesAndStopThere) {
    Viewer v{true, false, session::viewer::normal_speed, 100};
    std::vector<std::string> seen;
    for (int i = 0; i < 6; ++i) {
        session::viewer::apply(v, {Command::slower}, 50);
        seen.push_back(session::viewer::speed_text(session::viewer::speed_eighths[v.speed]));
    }
    for (int i = 0; i < 9; ++i) {
        session::viewer::apply(v, {Command::faster}, 50);
        seen.push_back(session::viewer::speed_text(session::viewer::speed_eighths[v.speed]));
    }
    const std::vector<std::string> expected = {"1/2x", "1/4x", "1/8x", "1/8x", "1/8x",
                                               "1/8x", "1/4x", "1/2x", "1x",   "2x",
                                               "4x",   "8x",   "16x",  "16x",  "16x"};
    EXPECT_EQ(seen, expected);
}

// The page hands a viewer's key as its place in the window's key table, which its back end reads
// as a WatchKey, and the run takes the command of that key from the viewer's table: both tables
// and the keys must stand in one order.
TEST(ViewerKeys, BothTablesHoldEveryKeyInTheWindowsOrder) {
    using host::window::watch_key_bindings;
    using session::viewer::key_commands;
    constexpr size_t keys = static_cast<size_t>(host::window::WatchKey::scrub) + 1;
    ASSERT_EQ(std::size(key_commands), keys);
    ASSERT_EQ(std::size(watch_key_bindings), keys);
    for (size_t i = 0; i < keys; ++i) {
        EXPECT_EQ(static_cast<size_t>(key_commands[i].key), i) << watch_key_bindings[i].name;
        EXPECT_EQ(static_cast<size_t>(watch_key_bindings[i].key), i) << watch_key_bindings[i].name;
    }
}

// A name, a key's place or a character that stood for two of the viewer's keys would press the
// first one only; the page reads each list space-separated.
TEST(ViewerKeys, NoNamePlaceOrCharacterStandsForTwoKeys) {
    std::set<std::string> names, desktop, page;
    const auto take = [&page](std::set<std::string>& seen, const auto& list, const char* key) {
        for (const char* name : list) {
            if (name == nullptr) continue;
            EXPECT_TRUE(seen.insert(name).second) << name << ", again for " << key;
            if (&seen == &page) {
                EXPECT_EQ(std::string(name).find(' '), std::string::npos) << name;
            }
        }
    };
    for (const auto& b : host::window::watch_key_bindings) {
        EXPECT_TRUE(names.insert(b.name).second) << b.name;
        take(desktop, b.desktop_places, b.name);
        take(desktop, b.desktop_characters, b.name);
        take(page, b.page_places, b.name);
        take(page, b.page_characters, b.name);
    }
}

TEST(ViewerKeys, EachPressAsksItsCommandAndOnlyTheScrubBarARetrace) {
    for (const auto& k : session::viewer::key_commands) {
        const Request r = session::viewer::request_of({k.key, 1234});
        EXPECT_EQ(r.command, k.command) << static_cast<int>(k.key);
        EXPECT_EQ(r.retrace, k.command == Command::go_to ? 1234u : 0u) << static_cast<int>(k.key);
    }
    EXPECT_EQ(session::viewer::request_of({host::window::WatchKey::enter, 0}).command,
              Command::take_over);
    EXPECT_EQ(session::viewer::request_of({host::window::WatchKey::scrub, 77}).retrace, 77u);
}

TEST(Viewer, TheTitleSaysTimeRetraceSpeedAndWhetherItWaits) {
    Viewer v{true, false, session::viewer::normal_speed, 70 * 754 + 35};
    EXPECT_EQ(session::viewer::status_text(v, 4207), "01:00.1 / 12:34.5 - retrace 4207 - 1x");
    v.paused = true;
    v.speed = 0;
    EXPECT_EQ(session::viewer::status_text(v, 1), "00:00.0 / 12:34.5 - retrace 1 - 1/8x - paused");
    EXPECT_EQ(session::viewer::status_text(v, v.end),
              "12:34.5 / 12:34.5 - retrace 52815 - 1/8x - end (Space plays again)");
    EXPECT_EQ(session::viewer::time_text(70u * 3600 * 2), "120:00.0"); // two hours
}

// ---- watched in-process

struct Step {
    uint32_t at; // the retrace at which the viewer is asked
    Request request;
};

struct Watching {
    std::vector<Step> steps;
    size_t next = 0;
    std::vector<uint32_t> asked_at; // where the run stood when each step was taken
};
Watching watching;
uint32_t taken_over_at; // 0 until the viewer is asked to take over

bool next_step(Request& request) {
    if (watching.next >= watching.steps.size()) return false;
    const Step& s = watching.steps[watching.next];
    if (pc::retrace_count() < s.at) return false;
    watching.asked_at.push_back(pc::retrace_count());
    request = s.request;
    if (request.command == Command::take_over) taken_over_at = pc::retrace_count();
    ++watching.next;
    return true;
}

// The player's keys after taking over, as the window would give them.
void play_after_taking_over(uint32_t retrace) {
    if (taken_over_at == 0 || retrace != taken_over_at + 40) return;
    for (const pc::InputEvent::Kind kind :
         {pc::InputEvent::Kind::press, pc::InputEvent::Kind::release}) {
        pc::InputEvent e;
        e.frame = retrace;
        e.kind = kind;
        e.key = 0x4B; // left
        session::deliver(e);
    }
}

// The retraces at which the audio device was handed a block.
std::vector<uint32_t> heard_at;
void hear(const uint8_t*, int) {
    heard_at.push_back(pc::retrace_count());
}

int run_in_process(std::vector<std::string> args) {
    std::vector<const char*> argv{"glouto"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::fflush(stdout);
    const int console = dup(STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    const int status =
        session::run_program(static_cast<int>(argv.size()), argv.data(), glouto_main);
    std::fflush(stdout);
    dup2(console, STDOUT_FILENO);
    close(console);
    close(null_fd);
    return status;
}

class WatchedReplay : public ::testing::Test {
  protected:
    void SetUp() override {
        recording = e2e::temp_path("watched-recording.txt");
        straight = e2e::temp_path("watched-straight.jsonl");
        watched = e2e::temp_path("watched.jsonl");
        session::reset_session();
        ASSERT_EQ(run_in_process({"--headless", "--frames", "3000", "--script",
                                  std::string(GLOUTO_TEST_DATA) + "/clear_one_level.txt",
                                  "--record", recording}),
                  0);
        session::reset_session();
        ASSERT_EQ(run_in_process({"--headless", "--play", recording, "--trace", straight}), 0);
    }
    void TearDown() override {
        session::reset_session();
        for (const std::string* f : {&recording, &straight, &watched}) std::remove(f->c_str());
    }

    int watch(const std::vector<Step>& steps, std::vector<std::string> more = {}) {
        watching = Watching{};
        watching.steps = steps;
        taken_over_at = 0;
        session::reset_session();
        session::time_travel::watch_headless_with(next_step);
        session::set_input_hook(play_after_taking_over);
        heard_at.clear();
        pc::set_live_output(hear); // the audio device
        std::vector<std::string> args = {"--headless", "--play", recording, "--trace", watched};
        args.insert(args.end(), more.begin(), more.end());
        return run_in_process(args);
    }

    std::string recording, straight, watched;
};

// Back and forth, paused and not, at every speed: each step is taken where the run was sent,
// and the trace is the straight replay's from the first retrace to the last.
TEST_F(WatchedReplay, GoingBackAndForthLeavesTheStraightTrace) {
    const std::vector<Step> steps = {
        {400, {Command::pause}},        {400, {Command::back}},      {0, {Command::back}},
        {0, {Command::forward}},        {0, {Command::go_to, 2500}}, {0, {Command::back_far}},
        {0, {Command::pause}},          {900, {Command::back}},      {0, {Command::faster}},
        {1000, {Command::forward_far}}, {0, {Command::start}},       {0, {Command::slower}},
        {200, {Command::go_to, 2999}},  {0, {Command::go_to, 150}},  {0, {Command::pause}},
        {0, {Command::back}},           {0, {Command::go_to, 2990}}, {0, {Command::pause}},
    };
    ASSERT_EQ(watch(steps), 0);
    // Where each step was taken: at its retrace, or where the step before sent the run.
    const std::vector<uint32_t> expected = {400,  400,  399, 398, 399,  2500, 1,   900, 550,
                                            1000, 3000, 1,   200, 2999, 150,  150, 149, 2990};
    EXPECT_EQ(watching.asked_at, expected);
    EXPECT_TRUE(e2e::read_file(watched) == e2e::read_file(straight)) << "the traces differ";
}

// --start-at: the viewer's first turn comes at that retrace, reached unseen, up to the replay's
// last (one past it is refused: tests/failure/bad_usage_test.cpp); the trace still holds the run
// from retrace 1, the straight replay's.
TEST_F(WatchedReplay, StartingAtARetraceShowsItFirstAndTracesTheWhole) {
    struct Case {
        const char* start_at;
        std::vector<Step> steps;
        std::vector<uint32_t> asked_at;
    } cases[] = {
        {"1200", {{0, {Command::pause}}, {0, {Command::pause}}}, {1200, 1200}},
        {"3000", {{0, {Command::back}}}, {3000}}, // the last retrace: 5 s back, then to the end
    };
    for (const Case& c : cases) {
        ASSERT_EQ(watch(c.steps, {"--start-at", c.start_at}), 0) << c.start_at;
        EXPECT_EQ(watching.asked_at, c.asked_at) << c.start_at;
        EXPECT_TRUE(e2e::read_file(watched) == e2e::read_file(straight))
            << c.start_at << ": the traces differ";
    }
}

// The sound is heard at 1x only: not faster, not slower, and again once back at 1x.
TEST_F(WatchedReplay, ItIsHeardAtTheGamesSpeedOnly) {
    ASSERT_EQ(watch({{1000, {Command::faster}},
                     {1400, {Command::slower}},
                     {1800, {Command::slower}},
                     {2200, {Command::faster}}}),
              0);
    const struct {
        uint32_t from, to;
        const char* speed;
    } stretches[] = {
        {600, 1000, "1x"},    {1001, 1400, "2x"}, {1401, 1800, "1x"},
        {1801, 2200, "1/2x"}, {2201, 2600, "1x"},
    };
    for (const auto& s : stretches) {
        const auto blocks = std::count_if(heard_at.begin(), heard_at.end(),
                                          [&s](uint32_t r) { return r >= s.from && r <= s.to; });
        EXPECT_EQ(blocks > 0, std::string(s.speed) == "1x")
            << s.speed << " from " << s.from << " to " << s.to << ": " << blocks << " blocks";
    }
}

std::vector<pc::InputEvent> events_in(const std::string& path) {
    session::Script script;
    std::string error;
    EXPECT_TRUE(session::read_script_file(path, script, error)) << error;
    return script.events;
}

std::string lines(const std::vector<pc::InputEvent>& events, uint32_t upto = UINT32_MAX) {
    std::string text;
    for (const pc::InputEvent& e : events) {
        if (e.frame <= upto) text += session::format_event(e) + "\n";
    }
    return text;
}

// Enter after going back: the recording holds the replay's events up to there, then the
// player's; played back, it gives the very trace and sound of the run. The replay's future is
// gone: a rewind later in the player's game goes back in that game, not in the replay's.
TEST_F(WatchedReplay, TakingOverRecordsTheReplayUpToThereThenThePlayer) {
    const std::string record = e2e::temp_path("taken-over.txt");
    const std::string wav = e2e::temp_path("taken-over.wav"), again = e2e::temp_path("again.wav");
    const std::string replayed = e2e::temp_path("taken-over.jsonl");
    const std::string rewind = e2e::temp_path("rewind-after.txt");
    e2e::write_file(rewind, "2500 rewind 2150\n");
    ASSERT_EQ(watch({{2200, {Command::go_to, 1150}}, {1300, {Command::take_over}}},
                    {"--frames", "2600", "--record", record, "--wav", wav, "--script", rewind}),
              0);
    ASSERT_EQ(taken_over_at, 1300u);
    const auto taken = events_in(record);
    EXPECT_EQ(lines(taken, 1300), lines(events_in(recording), 1300));
    EXPECT_EQ(lines(taken),
              lines(events_in(recording), 1300) + "1340 press left\n1340 release left\n");
    session::reset_session();
    ASSERT_EQ(run_in_process({"--headless", "--frames", "2600", "--play", record, "--trace",
                              replayed, "--wav", again}),
              0);
    EXPECT_TRUE(e2e::read_file(replayed) == e2e::read_file(watched)) << "the traces differ";
    EXPECT_TRUE(e2e::read_file(again) == e2e::read_file(wav)) << "the sound differs";
    for (const std::string* f : {&record, &wav, &again, &replayed, &rewind})
        std::remove(f->c_str());
}

// Enter at the end of a replay whose run left the program (Escape at the title): the replayed
// part never leaves it, so the player plays on from the retrace before Escape. The recording
// holds the replay's events up to there, says the run took over, and replays to the run's trace.
TEST_F(WatchedReplay, EnterAtTheEndOfARunThatLeftPlaysOnFromBeforeTheKeyThatLeft) {
    const std::string escape = e2e::temp_path("escape.txt"), record = e2e::temp_path("on.txt");
    const std::string replayed = e2e::temp_path("on.jsonl");
    e2e::write_file(escape, "100 tap escape\n");
    session::reset_session();
    ASSERT_EQ(run_in_process({"--headless", "--script", escape, "--record", recording}), 0);
    ASSERT_EQ(watch({{101, {Command::take_over}}}, {"--frames", "300", "--record", record}), 0);
    ASSERT_EQ(taken_over_at, 101u);
    EXPECT_EQ(e2e::read_trace(watched).size(), 300u);
    session::Script taken;
    std::string error;
    ASSERT_TRUE(session::read_script_file(record, taken, error)) << error;
    EXPECT_TRUE(taken.assisted);
    EXPECT_EQ(lines(taken.events), "141 press left\n141 release left\n");
    session::reset_session();
    ASSERT_EQ(run_in_process({"--headless", "--play", record, "--trace", replayed}), 0);
    EXPECT_TRUE(e2e::read_file(replayed) == e2e::read_file(watched)) << "the traces differ";
    for (const std::string* f : {&escape, &record, &replayed}) std::remove(f->c_str());
}

// --continue: the recording replayed unseen, then the input goes on from its end; the run is
// the game of the recording's events followed by the new ones, and its recording holds both.
TEST_F(WatchedReplay, ContinuingPlaysOnFromTheEndAndRecordsBoth) {
    const std::string more = "3050 press up\n3120 release up\n3200 press left\n3400 release left\n";
    const std::string more_file = e2e::temp_path("more.txt"), all = e2e::temp_path("all.txt");
    const std::string record = e2e::temp_path("continued.txt");
    const std::string wav = e2e::temp_path("continued.wav"), straight_wav = e2e::temp_path("s.wav");
    const std::string straight_trace = e2e::temp_path("continued-straight.jsonl");
    e2e::write_file(more_file, more);
    e2e::write_file(all, lines(events_in(recording)) + more);
    session::reset_session();
    ASSERT_EQ(run_in_process({"--headless", "--frames", "4000", "--continue", recording, "--script",
                              more_file, "--record", record, "--trace", watched, "--wav", wav}),
              0);
    session::reset_session();
    ASSERT_EQ(run_in_process({"--headless", "--frames", "4000", "--script", all, "--trace",
                              straight_trace, "--wav", straight_wav}),
              0);
    EXPECT_TRUE(e2e::read_file(watched) == e2e::read_file(straight_trace)) << "the traces differ";
    EXPECT_TRUE(e2e::read_file(wav) == e2e::read_file(straight_wav)) << "the sound differs";
    EXPECT_EQ(lines(events_in(record)), lines(events_in(all)));
    for (const std::string* f : {&more_file, &all, &record, &wav, &straight_wav, &straight_trace})
        std::remove(f->c_str());
}

} // namespace
