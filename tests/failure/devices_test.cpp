// Devices that are missing, set up elsewhere or taken away while the game runs: the display, the
// audio device, the sound card at other settings than BLASTER says, and the joystick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "failure/child.h"
#include "support/e2e.h"

namespace {

using namespace std::chrono_literals;

using failure::data;

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Without a display the window back end gives one line that suggests --headless, exit status 1,
// and starts nothing: no trace file, no farewell.
TEST(MissingDevices, NoDisplayIsOneLineSuggestingHeadless) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
    } cases[] = {
        {"no display named", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}},
        {"a display nobody serves", {"DISPLAY=:93", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11"}},
        {"a video driver SDL does not have",
         {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=no_such_driver"}},
        {"a video driver set but empty", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER="}},
    };
    for (const Case& c : cases) {
        const std::string trace = e2e::temp_path("t.jsonl");
        unlink(trace.c_str());
        const auto r = e2e::run({"--frames", "5", "--trace", trace}, c.env);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err.rfind("glouto: no display", 0), 0u) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("; try --headless\n"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": one line";
        EXPECT_FALSE(exists(trace)) << c.what << ": nothing started";
    }
}

// In the window back end with no audio device that opens, the card still answers and plays into
// nothing, so the game takes the course it takes anywhere; one line says that there is no device.
TEST(MissingDevices, NoAudioDeviceTheCardPlaysIntoNothing) {
    const failure::XServer x;
    if (!x.running()) GTEST_SKIP() << "no Xvfb";
    struct Case {
        const char* what;
        std::vector<std::string> env;
    } cases[] = {
        {"an audio driver SDL does not have", {"SDL_AUDIODRIVER=no_such_driver"}},
        {"a sound server nobody runs",
         {"SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=unix:/nonexistent/pulse"}},
    };
    for (const Case& c : cases) {
        const std::string trace = e2e::temp_path("silent.jsonl");
        std::vector<std::string> env = x.environment();
        env.insert(env.end(), c.env.begin(), c.env.end());
        env.push_back("BLASTER"); // the machine's own settings: only the device is missing
        const auto r = e2e::run(
            {"--frames", "520", "--script", data("failure_round.txt"), "--trace", trace}, env);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "A plus tard, merci.\n") << c.what;
        EXPECT_EQ(r.err, "glouto: no audio device found; playing without sound\n") << c.what;
        const auto lines = e2e::read_trace(trace);
        ASSERT_EQ(lines.size(), 520u) << c.what;
        EXPECT_EQ(lines.back().num("absent"), 0) << c.what;
        EXPECT_GT(lines.back().num("irq"), 0) << c.what;
        EXPECT_EQ(lines.back().str("screen"), "round") << c.what;
        EXPECT_GE(lines.back().num("score"), 50) << c.what << ": pellets were eaten";
    }
}

// The card at other settings than BLASTER gives: sound is absent, and S on the configuration
// screen opens the missing-card screen. With BLASTER unset the machine gives the card's own
// settings, whatever they are, and S mutes instead.
TEST(MissingDevices, TheCardElsewhereThanBlasterSaysIsAbsent) {
    struct Case {
        const char* what;
        const char* blaster; // nullptr: not set on the host
        const char* card;
        bool sound;
    } cases[] = {
        {"port, line and channel all elsewhere", "A220 I5 D1", "A240 I7 D3", false},
        {"another port only", "A220 I5 D1", "A240 I5 D1", false},
        {"another line only", "A220 I5 D1", "A220 I7 D1", false},
        {"another channel only", "A220 I5 D1", "A220 I5 D3", false},
        {"BLASTER unset, card elsewhere", nullptr, "A240 I7 D3", true},
    };
    for (const Case& c : cases) {
        const std::string trace = e2e::temp_path("card.jsonl");
        const std::string env =
            c.blaster == nullptr ? "BLASTER" : std::string("BLASTER=") + c.blaster;
        const auto r = e2e::run({"--headless", "--frames", "150", "--card", c.card, "--script",
                                 data("failure_blaster_missing.txt"), "--trace", trace},
                                {env});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        const auto lines = e2e::read_trace(trace);
        ASSERT_EQ(lines.size(), 150u) << c.what;
        bool missing_screen = false, config_screen = false;
        for (const auto& l : lines) {
            missing_screen = missing_screen || l.str("screen") == "blaster_missing";
            config_screen = config_screen || l.str("screen") == "config";
        }
        EXPECT_TRUE(config_screen) << c.what;
        EXPECT_EQ(lines.back().num("absent"), c.sound ? 0 : 1) << c.what;
        EXPECT_EQ(lines.back().num("irq") > 0, c.sound) << c.what;
        EXPECT_EQ(missing_screen, !c.sound) << c.what;
        EXPECT_EQ(lines.back().str("screen"), c.sound ? "config" : "blaster_missing") << c.what;
        EXPECT_EQ(lines.back().num("muted"), c.sound ? 1 : 0) << c.what;
    }
}

// The first retrace from `from` (1-based) whose line satisfies `test`, 0 if none.
template <class Test>
size_t first(const std::vector<e2e::TraceLine>& lines, size_t from, Test test) {
    for (size_t f = from; f <= lines.size(); ++f) {
        if (test(lines[f - 1])) return f;
    }
    return 0;
}

// The stick unplugged in play: the game goes on under the keyboard. Unplugged during the
// calibration: the calibration waits on (fire cannot end it, nothing answers) until Escape, which
// leaves the joystick off, and the attract sequence goes on.
TEST(MissingDevices, TheStickUnpluggedInPlayOrInCalibration) {
    {
        const std::string trace = e2e::temp_path("play.jsonl");
        const auto r = e2e::run({"--headless", "--nosound", "--frames", "1200", "--script",
                                 data("failure_stick_off_in_play.txt"), "--trace", trace});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "A plus tard, merci.\n");
        const auto lines = e2e::read_trace(trace);
        ASSERT_EQ(lines.size(), 1200u);
        EXPECT_EQ(lines[100].num("joy_off"), 0) << "calibrated";
        // The stick steers before it goes: up at 560 turns the player up.
        EXPECT_EQ(lines[599].items("player").at(2), "\"U\"");
        for (size_t f = 650; f <= 1200; ++f) ASSERT_EQ(lines[f - 1].str("screen"), "round") << f;
        // The keyboard steers on: a roaming ghost catches the player at 600, and its next life
        // is played from the keyboard alone.
        EXPECT_GT(lines[1199].num("score"), lines[649].num("score")) << "played on";
        EXPECT_EQ(lines[949].items("player").at(2), "\"R\"") << "right from the keyboard at 900";
    }
    {
        const std::string trace = e2e::temp_path("calibration.jsonl");
        const auto r = e2e::run({"--headless", "--nosound", "--frames", "600", "--script",
                                 data("failure_stick_off_in_calibration.txt"), "--trace", trace});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "A plus tard, merci.\n");
        const auto lines = e2e::read_trace(trace);
        ASSERT_EQ(lines.size(), 600u);
        const size_t start =
            first(lines, 1, [](const auto& l) { return l.str("screen") == "calibration"; });
        ASSERT_NE(start, 0u);
        for (size_t f = start; f <= 300; ++f)
            ASSERT_EQ(lines[f - 1].str("screen"), "calibration") << "waits at retrace " << f;
        EXPECT_EQ(lines[300].num("joy_off"), 1) << "Escape leaves the joystick off";
        EXPECT_NE(lines[300].str("screen"), "calibration");
        EXPECT_EQ(lines[599].str("screen"), "cast") << "the attract sequence goes on";
    }
}

} // namespace
