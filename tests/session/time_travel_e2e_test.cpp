// Time travel in scripts, through the program itself. A restored state goes on as the straight
// run went on from it (the whole state is saved: a forgotten global or an unsaved loop counter
// would change the game after a restore); every output is cut back to the restored retrace, so
// the recording replays to the very trace and WAV; bad time travel lines are refused before
// anything starts; an output that cannot be cut back turns time travel off with one line.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "failure/child.h"
#include "session/outputs/video.h"
#include "session/recordings/script.h"
#include "support/e2e.h"
#include "support/process.h"

namespace {

using session::InputEvent;
using namespace std::chrono_literals;

std::string data(const std::string& name) {
    return std::string(GLOUTO_TEST_DATA) + "/" + name;
}

std::vector<InputEvent> events_of(const std::string& text) {
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_TRUE(session::parse_script(text, "base", events, error)) << error;
    return events;
}

std::string lines_of(const std::vector<InputEvent>& events, uint32_t after, uint32_t upto) {
    std::string text;
    for (const InputEvent& e : events) {
        if (e.frame > after && e.frame <= upto) text += session::format_event(e) + "\n";
    }
    return text;
}

// A trip back: at retrace `to` a save (kind "load") or nothing (kind "rewind"); at `from` the
// load or the rewind to `to`; the input of (to, from] then comes again.
struct Trip {
    uint32_t to, from;
    bool load;
};

// The script's input with the trips in it: played through, it must give the straight game.
std::string travelling(const std::vector<InputEvent>& events, const std::vector<Trip>& trips) {
    std::string text;
    uint32_t done = 0;
    for (const Trip& t : trips) {
        text += lines_of(events, done, t.to);
        if (t.load) text += std::to_string(t.to) + " save\n";
        const std::string again = lines_of(events, t.to, t.from);
        text += again;
        text += std::to_string(t.from) +
                (t.load ? " load\n" : " rewind " + std::to_string(t.to) + "\n");
        text += again;
        done = t.from;
    }
    return text + lines_of(events, done, UINT32_MAX);
}

// Trips spread over the run, of varied lengths, loads and rewinds in turn.
std::vector<Trip> trips_over(uint32_t frames, uint32_t every) {
    std::vector<Trip> trips;
    const uint32_t lengths[] = {1, 333, 611, 70, 140, 989};
    size_t i = 0;
    for (uint32_t to = 97; to + 1000 < frames; to += every, ++i)
        trips.push_back({to, to + lengths[i % std::size(lengths)], i % 2 == 0});
    return trips;
}

struct Outputs {
    std::string trace, wav;
};

Outputs run_headless(const std::string& name, const std::vector<std::string>& input,
                     uint32_t frames, const std::vector<std::string>& more = {}) {
    const std::string trace = e2e::temp_path(name + ".jsonl"), wav = e2e::temp_path(name + ".wav");
    std::vector<std::string> args = {
        "--headless", "--frames", std::to_string(frames), "--trace", trace, "--wav", wav};
    args.insert(args.end(), input.begin(), input.end());
    args.insert(args.end(), more.begin(), more.end());
    const auto r = e2e::run(args);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    return {e2e::read_file(trace), e2e::read_file(wav)};
}

// Long games: levels, the intermission, deaths, frightened ghosts, PSYCHO MODE, the sound on,
// muted and without a card. Each is played straight, then with trips back all over it.
TEST(TimeTravel, EveryRestoredStateGoesOnAsTheStraightRunWent) {
    const std::string fourteen = e2e::read_file(data("clear_fourteen_levels.txt"));
    const std::string caught = e2e::read_file(data("round_caught_at_the_house.txt"));
    // PSYCHO MODE from the configuration screen, then a game steered by the two levels' keys.
    const std::string psycho =
        "40 tap c\n90 tap p\n100 tap space\n130 tap space\n" +
        lines_of(events_of(e2e::read_file(data("clear_two_levels.txt"))), 140, UINT32_MAX);
    struct Game {
        const char* what;
        std::string script;
        uint32_t frames;
        std::vector<std::string> more;
    } games[] = {
        {"fourteen levels", fourteen, 50073, {}},
        {"fourteen levels without a card", fourteen, 12000, {"--nosound"}},
        {"three lives lost", caught, 6000, {}},
        {"PSYCHO MODE", psycho, 9000, {}},
        {"muted in play",
         "20 tap space\n1500 tap s\n" + lines_of(events_of(fourteen), 1500, 5000),
         5000,
         {}},
    };
    for (const Game& g : games) {
        const std::string base = e2e::temp_path("base.txt"), trips = e2e::temp_path("trips.txt");
        e2e::write_file(base, g.script);
        e2e::write_file(trips, travelling(events_of(g.script), trips_over(g.frames, 1237)));
        const Outputs straight = run_headless("straight", {"--script", base}, g.frames, g.more);
        const Outputs travelled = run_headless("travelled", {"--script", trips}, g.frames, g.more);
        ASSERT_FALSE(straight.trace.empty()) << g.what;
        EXPECT_TRUE(travelled.trace == straight.trace) << g.what << ": the traces differ";
        EXPECT_TRUE(travelled.wav == straight.wav) << g.what << ": the sound differs";
    }
}

std::string upto(const std::vector<InputEvent>& events, uint32_t frame) {
    return lines_of(events, 0, frame);
}
std::string after(const std::vector<InputEvent>& events, uint32_t frame) {
    return lines_of(events, frame, UINT32_MAX);
}

// The input events of a recording, one formatted line each.
std::string event_lines(const std::string& text) {
    return lines_of(events_of(text), 0, UINT32_MAX);
}

// Scripted trips at and across level ends, deaths, the intermission, the pause and the mute. Each
// run is the game of its straight line (the input the game took in the end, written out by
// hand), its recording holds that line, and the recording replays to the same trace and sound.
TEST(TimeTravel, EachScriptedTripIsTheGameOfItsStraightLineAndReplaysFromItsRecording) {
    const auto two = events_of(e2e::read_file(data("clear_two_levels.txt")));
    const auto caught = events_of(e2e::read_file(data("round_caught_at_the_house.txt")));
    const auto paused = events_of(e2e::read_file(data("round_pause.txt")));
    const auto stick =
        events_of(e2e::read_file(data("joystick_steering.txt")) + "650 stick 250 100\n");
    const std::string steer = "3460 press up\n3470 press left\n";
    struct Case {
        const char* what;
        std::string script, straight;
        uint32_t frames;
    } cases[] = {
        {"a rewind across the level's end, steered otherwise",
         upto(two, 3700) + "3700 rewind 3450\n" + steer, upto(two, 3450) + steer, 4200},
        {"a save before the level's end, loaded after it",
         upto(two, 3400) + "3400 save\n" + lines_of(two, 3400, 3800) + "3800 load\n" + steer,
         upto(two, 3400) + steer, 4200},
        {"a rewind into the wall flash from the intermission",
         upto(two, 7700) + "7700 rewind 7500\n" + after(two, 7500),
         upto(two, 7500) + after(two, 7500), 8500},
        {"a save in the intermission, loaded in the next level",
         upto(two, 7600) + "7600 save\n" + lines_of(two, 7600, 8400) + "8400 load\n" +
             after(two, 7600),
         e2e::read_file(data("clear_two_levels.txt")), 8600},
        {"a rewind across two deaths, to the moment of the first",
         upto(caught, 1300) + "1300 rewind 500\n510 press right\n",
         upto(caught, 500) + "510 press right\n", 2500},
        {"a rewind while paused, a save and load across the pause's end",
         upto(paused, 450) + "450 rewind 410\n" + lines_of(paused, 410, 480) + "480 save\n" +
             after(paused, 480) + "600 load\n" + after(paused, 480),
         e2e::read_file(data("round_pause.txt")), 800},
        {"a rewind to before the sound was muted",
         "20 tap space\n400 tap s\n600 rewind 300\n700 tap s\n", "20 tap space\n700 tap s\n", 1000},
        {"a load of a state that a rewind went back past",
         upto(two, 1000) + "1000 save\n" + lines_of(two, 1000, 1500) +
             "1500 rewind 500\n510 press up\n" + "1200 load\n" + after(two, 1000),
         e2e::read_file(data("clear_two_levels.txt")), 2500},
        {"a load after a rewind whose new input falls on a keyframe's retrace (560)",
         upto(two, 1000) + "1000 save\n" + lines_of(two, 1000, 1500) +
             "1500 rewind 500\n560 press down\n" + "1200 load\n" + after(two, 1000),
         e2e::read_file(data("clear_two_levels.txt")), 2500},
        {"a rewind in a game steered with the joystick, between its turn left and its turn up",
         upto(stick, 700) + "700 rewind 630\n" + after(stick, 630), upto(stick, UINT32_MAX), 1500},
        {"a rewind to retrace 1", "300 press space\n400 rewind 1\n20 tap space\n", "20 tap space\n",
         900},
        {"one save loaded twice", "20 tap space\n100 save\n200 load\n300 load\n150 press up\n",
         "20 tap space\n150 press up\n", 600},
        {"a second save after a rewind past the first",
         "20 tap space\n300 save\n400 rewind 200\n250 press up\n260 save\n500 load\n",
         "20 tap space\n250 press up\n", 900},
        {"a save and a rewind at the first retraces", "1 save\n2 load\n3 rewind 1\n20 tap space\n",
         "20 tap space\n", 300},
    };
    for (const Case& c : cases) {
        const std::string script = e2e::temp_path("trip.txt"),
                          straight = e2e::temp_path("line.txt");
        const std::string record = e2e::temp_path("trip-record.txt");
        e2e::write_file(script, c.script);
        e2e::write_file(straight, c.straight);
        const Outputs travelled =
            run_headless("trip", {"--script", script, "--record", record}, c.frames);
        const Outputs line = run_headless("line", {"--script", straight}, c.frames);
        const Outputs replayed = run_headless("replay", {"--play", record}, c.frames);
        ASSERT_FALSE(line.trace.empty()) << c.what;
        EXPECT_TRUE(travelled.trace == line.trace) << c.what << ": not the straight line's game";
        EXPECT_TRUE(travelled.wav == line.wav) << c.what << ": not the straight line's sound";
        EXPECT_TRUE(event_lines(e2e::read_file(record)) ==
                    lines_of(events_of(c.straight), 0, c.frames))
            << c.what << ": the recording is not the straight line";
        EXPECT_TRUE(replayed.trace == travelled.trace) << c.what << ": the replay's trace differs";
        EXPECT_TRUE(replayed.wav == travelled.wav) << c.what << ": the replay's sound differs";
    }
}

// A picture the run took, then went back past, is taken again when the run reaches its retrace
// once more; a run that ends before then says so, as when it never reached it.
TEST(TimeTravel, APictureTheRunWentBackPastIsOwedAgain) {
    const std::string script = e2e::temp_path("back.txt"), picture = e2e::temp_path("back.png");
    e2e::write_file(script, "200 rewind 20\n30 tap escape\n");
    const auto r = e2e::run({"--headless", "--script", script, "--snap", "100:" + picture});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "glouto: " + picture + ": not written: the run ended before retrace 100\n");
}

// An output that cannot be cut back turns time travel off, with one line, and the run goes on:
// its time travel lines do nothing, so the trace is the game of the script's input alone.
TEST(TimeTravel, AnOutputThatCannotBeCutBackTurnsItOffWithOneLine) {
    const std::string script = e2e::temp_path("trip.txt"), straight = e2e::temp_path("line.txt");
    e2e::write_file(script, "20 tap space\n300 save\n400 rewind 100\n450 load\n");
    e2e::write_file(straight, "20 tap space\n");
    const std::string expected = run_headless("line", {"--script", straight}, 600).trace;
    // Standard output through a pipe, as a shell's "| cat" gives it.
    const std::string piped = e2e::temp_path("piped.jsonl");
    const auto through_pipe =
        test_process::run("/bin/sh",
                          {"-c", std::string(GLOUTO_BINARY) + " --headless --frames 600 --script " +
                                     script + " --trace - | cat > " + piped},
                          {}, test_process::limit(60s));
    EXPECT_EQ(through_pipe.status, 0);
    EXPECT_EQ(through_pipe.err.substr(0, through_pipe.err.find('\n') + 1),
              "glouto: -: not a regular file, so it cannot be cut back; time travel is off for "
              "this run\n");
    EXPECT_TRUE(e2e::read_file(piped) == expected) << "another game than the script's input";
    const auto to_null =
        e2e::run({"--headless", "--frames", "100", "--script", script, "--wav", "/dev/null"});
    EXPECT_EQ(to_null.status, 0);
    EXPECT_EQ(to_null.err.substr(0, to_null.err.find('\n') + 1),
              "glouto: /dev/null: not a regular file, so it cannot be cut back; time travel is off "
              "for this run\n");
    if (!session::video_available()) return;
    const std::string video = e2e::temp_path("v.webm");
    const auto r =
        e2e::run({"--headless", "--frames", "100", "--script", script, "--video", video});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "glouto: " + video +
                  ": a video cannot be cut back; time travel is off for this run\n");
}

// The window's title now: GLOUTO, with a message after it for a moment.
std::string glouto_title(const std::string& display) {
    for (const std::string& t : failure::window_titles(display)) {
        if (t.rfind("GLOUTO", 0) == 0) return t;
    }
    return "";
}

// The window is found by its title, which a message changes for a moment: each send looks the
// title up afresh, and tries again when the title changed in between.
bool send_to_glouto(const std::string& display, const std::string& key, bool down) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (failure::send_key(display, glouto_title(display), key, down)) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

bool tap_key(const std::string& display, const std::string& key) {
    return send_to_glouto(display, key, true) && send_to_glouto(display, key, false);
}

bool has_line(const std::string& text, const std::string& start) {
    return text.find("\nglouto: " + start) != std::string::npos ||
           text.rfind("glouto: " + start, 0) == 0;
}

// The steps of the last rewind in a timing log: how far back each retrace paced went from the
// one paced before it, in a row of retraces going back (those from retrace 3 or less aside,
// which cannot go back a whole step).
std::vector<unsigned long> rewind_steps(const std::string& timing) {
    std::vector<unsigned long> steps, run;
    unsigned long last = 0;
    for (const std::string& line : failure::complete_lines(timing)) {
        if (line.rfind("r ", 0) != 0) continue;
        const unsigned long retrace = std::stoul(line.substr(2));
        if (retrace < last && last > 3) {
            run.push_back(last - retrace);
        } else if (retrace > last && !run.empty()) {
            steps = run; // a load is a row of one step
            run.clear();
        }
        last = retrace;
    }
    return run.empty() ? steps : run;
}

// In the window, F9 with nothing saved says so; F5 saves, F9 goes back; Backspace held rewinds,
// two retraces back a frame: at twice the game's speed. The keys never reach the game, and the
// outputs hold the game as it ended up: its recording replays to the same trace and sound.
TEST(TimeTravel, TheWindowsKeysGoBackAndItsOutputsStayAStraightLine) {
    const failure::XServer x;
    if (!x.running()) GTEST_SKIP() << "no Xvfb";
    constexpr int frames = 1300;
    const std::string record = e2e::temp_path("keys.txt"), trace = e2e::temp_path("keys.jsonl");
    const std::string wav = e2e::temp_path("keys.wav"), timing = e2e::temp_path("keys-timing.txt");
    std::vector<std::string> env = x.environment();
    env.push_back("BLASTER");
    env.push_back("GLOUTO_TIMING_LOG=" + timing); // each retrace paced, in order
    failure::Child child({"--frames", std::to_string(frames), "--no-config", "--script",
                          data("round_start_game.txt"), "--record", record, "--trace", trace,
                          "--wav", wav},
                         env);
    const auto traced = [&trace] { return failure::complete_lines(trace).size(); };
    ASSERT_TRUE(failure::eventually([&] { return traced() > 200; }, 30s));
    ASSERT_TRUE(tap_key(x.display(), "F9"));
    EXPECT_TRUE(failure::eventually(
        [&] { return glouto_title(x.display()).find("nothing saved") != std::string::npos; }, 5s));
    const auto number_after = [&child](const std::string& words) {
        const std::string err = child.err();
        const size_t at = err.find(words);
        return at == std::string::npos ? 0ul : std::stoul(err.substr(at + words.size()));
    };
    // Each key is answered, and the game plays on half a second from where it went.
    ASSERT_TRUE(tap_key(x.display(), "F5"));
    ASSERT_TRUE(failure::eventually([&] { return number_after("state of retrace ") != 0; }, 10s));
    const unsigned long saved = number_after("state of retrace ");
    ASSERT_TRUE(failure::eventually([&] { return traced() > saved + 35; }, 10s));
    ASSERT_TRUE(tap_key(x.display(), "F9"));
    ASSERT_TRUE(failure::eventually(
        [&] { return number_after("back to the state of retrace ") != 0; }, 10s));
    const unsigned long loaded = number_after("back to the state of retrace ");
    ASSERT_TRUE(failure::eventually([&] { return traced() > loaded + 35; }, 10s));
    // Held until the run is back before the state loaded: each step cuts the trace back to a
    // keyframe up to a second before where it goes, then runs on to there.
    ASSERT_TRUE(send_to_glouto(x.display(), "BackSpace", true));
    ASSERT_TRUE(failure::eventually([&] { return traced() + 80 < loaded; }, 20s));
    ASSERT_TRUE(send_to_glouto(x.display(), "BackSpace", false));
    ASSERT_TRUE(child.wait(60s));
    ASSERT_EQ(child.status(), 0) << child.err();
    const std::string err = child.err();
    EXPECT_TRUE(has_line(err, "nothing saved to go back to (F5 saves)")) << err;
    EXPECT_TRUE(has_line(err, "state of retrace ")) << err;
    EXPECT_TRUE(has_line(err, "back to the state of retrace ")) << err;
    EXPECT_TRUE(has_line(err, "rewound to retrace ")) << err;
    EXPECT_LT(number_after("rewound to retrace "), loaded) << err;
    const std::vector<unsigned long> steps = rewind_steps(timing);
    ASSERT_GT(steps.size(), 20u) << "the rewind went back " << steps.size() << " frames";
    EXPECT_EQ(steps, std::vector<unsigned long>(steps.size(), 2)) << "retraces back a frame";
    const std::string recorded = e2e::read_file(record);
    for (const char* key : {"backspace", "f5", "f9"})
        EXPECT_EQ(recorded.find(std::string(" ") + key + "\n"), std::string::npos) << key;
    const auto lines = e2e::read_trace(trace);
    ASSERT_EQ(lines.size(), static_cast<size_t>(frames));
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].num("f"), static_cast<long>(i + 1));
    const Outputs replayed = run_headless("keys-replay", {"--play", record}, frames);
    EXPECT_TRUE(replayed.trace == e2e::read_file(trace)) << "the replay's trace differs";
    EXPECT_TRUE(replayed.wav == e2e::read_file(wav)) << "the replay's sound differs";
}

// With an output that cannot be cut back, the window's keys find time travel off and say so,
// once, and the game goes on.
TEST(TimeTravel, TheWindowsKeysSayOnceWhenAnOutputCannotBeCutBack) {
    const failure::XServer x;
    if (!x.running()) GTEST_SKIP() << "no Xvfb";
    std::vector<std::string> env = x.environment();
    env.push_back("BLASTER");
    const std::string trace = e2e::temp_path("off.jsonl");
    failure::Child child(
        {"--frames", "420", "--no-config", "--nosound", "--wav", "/dev/null", "--trace", trace},
        env);
    ASSERT_TRUE(
        failure::eventually([&] { return failure::complete_lines(trace).size() > 70; }, 30s));
    ASSERT_TRUE(tap_key(x.display(), "F5"));
    EXPECT_TRUE(failure::eventually(
        [&] { return glouto_title(x.display()).find("time travel is off") != std::string::npos; },
        5s));
    ASSERT_TRUE(tap_key(x.display(), "F9"));
    ASSERT_TRUE(child.wait(60s));
    EXPECT_EQ(child.status(), 0);
    EXPECT_EQ(child.err(), "glouto: /dev/null: not a regular file, so it cannot be cut back; time "
                           "travel is off for this run\n");
    EXPECT_EQ(failure::complete_lines(trace).size(), 420u);
}

// The retrace the window's title shows while a replay is watched, or 0.
unsigned long title_retrace(const std::string& title) {
    const std::string words = " - retrace ";
    const size_t at = title.find(words);
    return at == std::string::npos ? 0 : std::stoul(title.substr(at + words.size()));
}

// A replay watched in the window: Space pauses, the arrows step, Home goes to the start, + and -
// change the speed, all shown in the title; Enter takes over, and the recording of the run is
// the replay up to there and the player's keys after. Played back, it gives the window's trace
// and sound, whose beginning is the replay's own.
TEST(TimeTravel, AReplayIsWatchedInTheWindowAndTakenOver) {
    const failure::XServer x;
    if (!x.running()) GTEST_SKIP() << "no Xvfb";
    const std::string replay = e2e::temp_path("watch.txt"), record = e2e::temp_path("taken.txt");
    const std::string trace = e2e::temp_path("watch.jsonl"), wav = e2e::temp_path("watch.wav");
    const std::string straight = e2e::temp_path("straight.jsonl");
    auto r = e2e::run({"--headless", "--frames", "3000", "--script", data("clear_one_level.txt"),
                       "--record", replay, "--trace", straight});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> env = x.environment();
    env.push_back("BLASTER");
    const std::string timing = e2e::temp_path("watch-timing.txt");
    env.push_back("GLOUTO_TIMING_LOG=" + timing);
    failure::Child child(
        {"--no-config", "--play", replay, "--record", record, "--trace", trace, "--wav", wav}, env);
    ASSERT_TRUE(
        failure::eventually([&] { return failure::complete_lines(trace).size() > 200; }, 30s));
    const auto title_has = [&x](const std::string& words) {
        return failure::eventually(
            [&] { return glouto_title(x.display()).find(words) != std::string::npos; }, 5s);
    };
    const auto shown = [&x] { return title_retrace(glouto_title(x.display())); };
    ASSERT_TRUE(title_has(" - 1x"));
    ASSERT_TRUE(tap_key(x.display(), "space"));
    ASSERT_TRUE(title_has(" - paused"));
    std::this_thread::sleep_for(300ms); // it stays
    const unsigned long paused_at = shown();
    ASSERT_GT(paused_at, 200ul);
    EXPECT_EQ(shown(), paused_at);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tap_key(x.display(), "Right"));
    ASSERT_TRUE(title_has(" - retrace " + std::to_string(paused_at + 3) + " "));
    ASSERT_TRUE(tap_key(x.display(), "Left"));
    ASSERT_TRUE(title_has(" - retrace " + std::to_string(paused_at + 2) + " "));
    ASSERT_TRUE(tap_key(x.display(), "Page_Down")); // 60 s on: past the end, so the end
    ASSERT_TRUE(title_has("00:42.8 / 00:42.8 - retrace 3000 - 1x - end (Space plays again)"));
    ASSERT_TRUE(tap_key(x.display(), "Page_Up"));
    ASSERT_TRUE(title_has(" - retrace 1 - 1x - paused"));
    ASSERT_TRUE(tap_key(x.display(), "Right"));
    ASSERT_TRUE(title_has(" - retrace 2 - "));
    ASSERT_TRUE(tap_key(x.display(), "Home"));
    ASSERT_TRUE(title_has("00:00.0 / 00:42.8 - retrace 1 - 1x - paused"));
    ASSERT_TRUE(tap_key(x.display(), "KP_Add"));
    ASSERT_TRUE(title_has(" - 2x - paused"));
    ASSERT_TRUE(tap_key(x.display(), "minus"));
    ASSERT_TRUE(title_has(" - 1x - paused"));
    // The keypad's, not the same key again: these events all carry the same time, so a press of
    // the key just released would look like its repeat, which changes no speed.
    ASSERT_TRUE(tap_key(x.display(), "KP_Subtract"));
    ASSERT_TRUE(title_has(" - 1/2x - paused"));
    ASSERT_TRUE(tap_key(x.display(), "equal"));
    ASSERT_TRUE(title_has(" - 1x - paused"));
    ASSERT_TRUE(tap_key(x.display(), "space"));
    // Playing, Right jumps 5 s, into the round where the maze moves (from retrace 318).
    ASSERT_TRUE(tap_key(x.display(), "Right"));
    ASSERT_TRUE(failure::eventually([&] { return shown() > 400; }, 10s));
    // Faster than the game, the window still shows the replay: one retrace in two at 2x (the
    // timing log, read once the run is over, has each picture shown and its retrace).
    ASSERT_TRUE(tap_key(x.display(), "KP_Add"));
    ASSERT_TRUE(title_has(" - 2x"));
    const unsigned long fast_from = shown();
    ASSERT_TRUE(failure::eventually([&] { return shown() > fast_from + 70; }, 30s));
    const unsigned long fast_to = shown();
    ASSERT_TRUE(tap_key(x.display(), "minus"));
    ASSERT_TRUE(title_has(" - 1x"));
    ASSERT_TRUE(tap_key(x.display(), "Return"));
    ASSERT_TRUE(title_has("you play on from retrace "));
    // The player's keys now reach the game.
    ASSERT_TRUE(tap_key(x.display(), "Up"));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(tap_key(x.display(), "Left"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(failure::close_window(x.display(), "GLOUTO"));
    ASSERT_TRUE(child.wait(30s));
    ASSERT_EQ(child.status(), 0) << child.err();
    size_t fast_pictures = 0;
    for (const std::string& line : failure::complete_lines(timing)) {
        if (line.rfind("p ", 0) != 0) continue;
        const unsigned long retrace = std::stoul(line.substr(2));
        fast_pictures += retrace > fast_from && retrace <= fast_to;
    }
    EXPECT_GT(fast_pictures, (fast_to - fast_from) / 4) << "too few pictures shown at 2x";
    const std::string err = child.err();
    const size_t said = err.find("you play on from retrace ");
    ASSERT_NE(said, std::string::npos) << err;
    const uint32_t taken_at = static_cast<uint32_t>(std::stoul(err.substr(said + 25)));

    const std::string recorded = e2e::read_file(record);
    const auto replay_events = events_of(e2e::read_file(replay));
    const auto taken_events = events_of(recorded);
    EXPECT_EQ(lines_of(taken_events, 0, taken_at), lines_of(replay_events, 0, taken_at));
    EXPECT_NE(lines_of(taken_events, taken_at, UINT32_MAX).find(" press up\n"), std::string::npos)
        << recorded;
    const auto watched = e2e::read_trace(trace);
    const auto replayed = e2e::read_trace(straight);
    ASSERT_GT(watched.size(), taken_at);
    for (uint32_t i = 0; i < taken_at; ++i)
        ASSERT_EQ(watched[i].text(), replayed[i].text()) << "retrace " << i + 1;
    const std::string again = e2e::temp_path("again.jsonl"), again_wav = e2e::temp_path("a.wav");
    r = e2e::run({"--headless", "--play", record, "--trace", again, "--wav", again_wav});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(e2e::read_file(again) == e2e::read_file(trace)) << "the replay's trace differs";
    EXPECT_TRUE(e2e::read_file(again_wav) == e2e::read_file(wav)) << "the replay's sound differs";
}

// Enter of the keypad takes over as Enter does, here at 2x: the player's game goes on at the
// game's own speed, every retrace shown (at 2x only one in two is).
TEST(TimeTravel, TheKeypadsEnterTakesOverAt2xAndThePlayerGoesOnAt1x) {
    const failure::XServer x;
    if (!x.running()) GTEST_SKIP() << "no Xvfb";
    const std::string replay = e2e::temp_path("keypad.txt"), trace = e2e::temp_path("keypad.jsonl");
    const std::string timing = e2e::temp_path("keypad-timing.txt");
    const auto r = e2e::run({"--headless", "--frames", "3000", "--script",
                             data("clear_one_level.txt"), "--record", replay});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> env = x.environment();
    env.push_back("BLASTER");
    env.push_back("GLOUTO_TIMING_LOG=" + timing); // each picture shown, with its retrace
    failure::Child child({"--no-config", "--play", replay, "--trace", trace}, env);
    const auto traced = [&trace] { return failure::complete_lines(trace).size(); };
    const auto title_has = [&x](const std::string& words) {
        return failure::eventually(
            [&] { return glouto_title(x.display()).find(words) != std::string::npos; }, 10s);
    };
    // In the round, where the picture changes at every retrace.
    ASSERT_TRUE(failure::eventually([&] { return traced() > 400; }, 30s));
    ASSERT_TRUE(tap_key(x.display(), "KP_Add"));
    ASSERT_TRUE(title_has(" - 2x"));
    ASSERT_TRUE(tap_key(x.display(), "KP_Enter"));
    ASSERT_TRUE(title_has("you play on from retrace "));
    const std::string words = "you play on from retrace ";
    const size_t said = child.err().find(words);
    ASSERT_NE(said, std::string::npos) << child.err();
    const unsigned long taken_at = std::stoul(child.err().substr(said + words.size()));
    ASSERT_TRUE(failure::eventually([&] { return traced() > taken_at + 140; }, 30s));
    ASSERT_TRUE(failure::close_window(x.display(), "GLOUTO"));
    ASSERT_TRUE(child.wait(30s));
    ASSERT_EQ(child.status(), 0) << child.err();
    size_t shown = 0, in_a_row = 0;
    unsigned long last = 0;
    for (const std::string& line : failure::complete_lines(timing)) {
        if (line.rfind("p ", 0) != 0) continue;
        const unsigned long retrace = std::stoul(line.substr(2));
        if (retrace > taken_at && retrace <= taken_at + 140) {
            ++shown;
            in_a_row += retrace == last + 1;
        }
        last = retrace;
    }
    EXPECT_GT(in_a_row, shown / 2)
        << shown << " pictures shown, " << in_a_row << " of them right after the retrace before";
}

} // namespace
