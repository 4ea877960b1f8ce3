// The window's live keys and host devices, on an X server of the test's own: every key the
// window delivers records and plays back as the same game, whatever audio device either machine
// has; the host libraries keep quiet; the screenshot key says in the title what it saved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "failure/child.h"
#include "support/e2e.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> with(std::vector<std::string> env, const std::vector<std::string>& more) {
    env.insert(env.end(), more.begin(), more.end());
    env.push_back("BLASTER");
    return env;
}

// Keys the game does not react to still change what it sees: only the latest key event counts,
// so Shift, Ctrl, Alt or Home pressed while a direction is held drop that direction.
TEST(WindowInput, LiveKeysRecordedWithoutAnAudioDevicePlayBackAsTheSameGame) {
    const failure::XServer x;
    if (!x.running()) GTEST_SKIP() << "no Xvfb";
    constexpr int frames = 600; // the keys below take until about retrace 430
    const std::string record = e2e::temp_path("live.txt"), live = e2e::temp_path("live.jsonl");
    const std::string headless = e2e::temp_path("headless.jsonl");
    const std::string windowed = e2e::temp_path("windowed.jsonl");
    failure::Child child({"--frames", std::to_string(frames), "--no-config", "--script",
                          failure::data("round_start_game.txt"), "--record", record, "--trace",
                          live},
                         with(x.environment(), {"SDL_AUDIODRIVER=no_such_driver"}));
    ASSERT_TRUE(
        failure::eventually([&] { return failure::complete_lines(live).size() > 150; }, 30s));
    const struct {
        const char* key;
        bool down;
    } keys[] = {{"Left", true},      {"Shift_L", true},    {"Shift_L", false}, {"Left", true},
                {"Control_L", true}, {"Control_L", false}, {"Up", true},       {"Alt_L", true},
                {"Alt_L", false},    {"Home", true},       {"Home", false},    {"Right", true},
                {"Right", false},    {"Shift_R", true},    {"Shift_R", false}};
    for (const auto& k : keys) {
        ASSERT_TRUE(failure::send_key(x.display(), "GLOUTO", k.key, k.down)) << k.key;
        std::this_thread::sleep_for(250ms);
    }
    ASSERT_TRUE(child.wait(60s));
    ASSERT_EQ(child.status(), 0) << child.err();
    EXPECT_EQ(child.err(), "glouto: no audio device found; playing without sound\n");
    const std::string recorded = e2e::read_file(record);
    for (const char* line : {" press lshift\n", " release lctrl\n", " press lalt\n",
                             " release home\n", " press rshift\n"}) {
        EXPECT_NE(recorded.find(line), std::string::npos) << line << " not in\n" << recorded;
    }

    auto r = e2e::run(
        {"--headless", "--frames", std::to_string(frames), "--play", record, "--trace", headless});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(e2e::read_file(headless), e2e::read_file(live)) << "played back headless";

    // Played back where an audio device opens: the card answered in both runs.
    r = e2e::run(
        {"--frames", std::to_string(frames), "--no-config", "--play", record, "--trace", windowed},
        with(x.environment(), {"SDL_AUDIODRIVER=dummy"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(e2e::read_file(windowed), e2e::read_file(live)) << "played back with a device";
    const auto last = e2e::read_trace(live);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back().num("absent"), 0);
}

// A run without a card opens no audio device; a run with one opens it, and neither lets SDL's or
// ALSA's own messages reach the terminal.
TEST(WindowInput, OnlyARunWithACardOpensTheAudioDeviceAndTheHostLibrariesKeepQuiet) {
    const failure::XServer x;
    if (!x.running()) GTEST_SKIP() << "no Xvfb";
    const std::string device = e2e::temp_path("device.raw");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool opens;
    } cases[] = {
        {"a card", {}, true},
        {"--nosound", {"--nosound"}, false},
        {"q", {"q"}, false},
    };
    for (const Case& c : cases) {
        unlink(device.c_str());
        std::vector<std::string> args = {"--frames", "40", "--no-config"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = e2e::run(
            args, with(x.environment(), {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + device}));
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(access(device.c_str(), F_OK) == 0, c.opens) << c.what;
    }
    // ALSA with no sound card complains at length on its own; none of it is shown.
    const auto r =
        e2e::run({"--frames", "40", "--no-config"},
                 with(x.environment(), {"SDL_AUDIODRIVER=alsa", "ALSA_CARD=glouto_none"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty() || r.err == "glouto: no audio device found; playing without sound\n")
        << r.err;
}

// F12 saves a screenshot and the window's title names it for two seconds.
TEST(WindowInput, TheScreenshotKeyNamesTheFileInTheTitle) {
    const failure::XServer x;
    if (!x.running()) GTEST_SKIP() << "no Xvfb";
    const std::string pictures = e2e::temp_path("pictures");
    std::filesystem::remove_all(pictures);
    std::filesystem::create_directories(pictures);
    failure::Child child({"--frames", "500", "--no-config", "--nosound"},
                         with(x.environment(), {"XDG_PICTURES_DIR=" + pictures}));
    ASSERT_TRUE(failure::eventually(
        [&] { return failure::send_key(x.display(), "GLOUTO", "F12", true); }, 20s));
    failure::send_key(x.display(), "GLOUTO", "F12", false);
    std::string shown;
    ASSERT_TRUE(failure::eventually(
        [&] {
            for (const std::string& t : failure::window_titles(x.display())) {
                if (t.rfind("GLOUTO - screenshot ", 0) == 0) shown = t;
            }
            return !shown.empty();
        },
        5s));
    const std::string name = shown.substr(std::string("GLOUTO - screenshot ").size());
    EXPECT_EQ(name.rfind("glouto-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 6), "-1.png") << name;
    EXPECT_TRUE(std::filesystem::exists(pictures + "/" + name));
    // Then the title is the game's again.
    EXPECT_TRUE(failure::eventually(
        [&] {
            for (const std::string& t : failure::window_titles(x.display())) {
                if (t == "GLOUTO") return true;
            }
            return false;
        },
        4s));
    failure::close_window(x.display(), "GLOUTO");
    ASSERT_TRUE(child.wait(30s));
    EXPECT_EQ(child.status(), 0);
}

} // namespace
