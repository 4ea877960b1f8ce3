// The player's settings in the window back end, run in-process on an X server of its own: a key
// or pad button given to a PC key is recorded as that PC key and plays the same game, a palette
// changes what the window shows and nothing the run writes, and a slower speed plays the same
// game frame for frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "failure/child.h"
#include "flow/program.h"
#include "pc/clock.h"
#include "pc/retrace.h"
#include "session/options/options.h"
#include "session/recordings/input_feed.h"
#include "session/run/run.h"
#include "support/e2e.h"

// After gtest, whose names Xlib's macros would take.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::map<uint32_t, std::function<void()>> at_retrace; // what the player does, and when
std::vector<uint32_t> picture;                        // the window's, near the run's end

void player_hook(uint32_t retrace) {
    const auto due = at_retrace.find(retrace);
    if (due != at_retrace.end()) due->second();
}

// A key of the host's keyboard going down or up, as the window's events bring it.
void key(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&e);
}

void tap(uint32_t retrace, SDL_Scancode scancode) {
    at_retrace[retrace] = [scancode] { key(scancode, true); };
    at_retrace[retrace + 3] = [scancode] { key(scancode, false); };
}

// What a run wrote: its recording's events (settings line left out), its trace, its WAV and its
// snapshot, and the window's pixels at its end.
struct Written {
    std::string events, trace, wav, snap;
    std::vector<uint32_t> picture;
};

class PlayerSettingsInTheWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!server.running()) GTEST_SKIP() << "Xvfb is not installed";
        session::reset_session();
        saved_display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("GLOUTO_RENDERER", "surface", 1); // the picture stays readable in the surface
        record = e2e::temp_path("settings-record.txt");
        trace = e2e::temp_path("settings-trace.jsonl");
        wav = e2e::temp_path("settings.wav");
        snap = e2e::temp_path("settings-snap.png");
    }
    void TearDown() override {
        session::stop();
        session::reset_session();
        setenv("DISPLAY", saved_display.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("GLOUTO_RENDERER");
        at_retrace.clear();
        for (const std::string& f : {record, trace, wav, snap}) std::remove(f.c_str());
        picture.clear();
    }

    // The program run in-process for `retraces` retraces with these lines in its settings file.
    Written run(uint32_t retraces, const std::string& settings) {
        const std::string folder = e2e::temp_path("settings-config");
        std::filesystem::create_directories(folder + "/glouto");
        e2e::write_file(folder + "/glouto/glouto.conf", settings);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        const std::string frames = std::to_string(retraces);
        const std::string snap_at = std::to_string(retraces - 1) + ":" + snap;
        const std::vector<const char*> argv = {
            "glouto",      "--frames", frames.c_str(), "--record", record.c_str(), "--trace",
            trace.c_str(), "--wav",    wav.c_str(),    "--snap",   snap_at.c_str()};
        session::reset_session();
        session::set_input_hook(player_hook);
        picture.clear();
        at_retrace[retraces - 1] = [] { picture = window_picture(); };
        testing::internal::CaptureStdout(); // the farewell
        const int status =
            session::run_program(static_cast<int>(argv.size()), argv.data(), glouto_main);
        testing::internal::GetCapturedStdout();
        session::reset_session();
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder);
        EXPECT_EQ(status, 0);
        Written w;
        w.picture = picture;
        std::istringstream lines(e2e::read_file(record));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("settings", 0) != 0) w.events += line + "\n";
        }
        w.trace = e2e::read_file(trace);
        w.wav = e2e::read_file(wav);
        w.snap = e2e::read_file(snap);
        return w;
    }

    // What the X server shows in the window, 0xRRGGBB row by row.
    static std::vector<uint32_t> window_picture() {
        SDL_Window* window = SDL_GetKeyboardFocus();
        for (uint32_t id = 1; window == nullptr && id < 16; ++id) window = SDL_GetWindowFromID(id);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window == nullptr || !SDL_GetWindowWMInfo(window, &info)) return {};
        Display* display = info.info.x11.display;
        XSync(display, False);
        XWindowAttributes a{};
        XGetWindowAttributes(display, info.info.x11.window, &a);
        XImage* image = XGetImage(display, info.info.x11.window, 0, 0, unsigned(a.width),
                                  unsigned(a.height), AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        std::vector<uint32_t> out;
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x)
                out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        }
        XDestroyImage(image);
        return out;
    }

    failure::XServer server;
    std::string saved_display, record, trace, wav, snap;
};

// Space starts a game; the up key is pressed in it.
void start_and_steer(SDL_Scancode start, SDL_Scancode up) {
    at_retrace.clear();
    tap(5, start);
    tap(100, up);
}

TEST_F(PlayerSettingsInTheWindow, ARemappedKeyPlaysTheSameGameAsTheDefaultKey) {
    start_and_steer(SDL_SCANCODE_SPACE, SDL_SCANCODE_UP);
    const Written by_default = run(130, "");
    EXPECT_NE(by_default.events.find("press up"), std::string::npos) << by_default.events;

    start_and_steer(SDL_SCANCODE_RETURN, SDL_SCANCODE_W);
    const Written remapped = run(130, "key.up = w\nkey.space = enter\n");
    EXPECT_EQ(remapped.events, by_default.events);
    EXPECT_EQ(remapped.trace, by_default.trace);

    // The keys that stood for them before give the game nothing now.
    start_and_steer(SDL_SCANCODE_SPACE, SDL_SCANCODE_UP);
    const Written freed = run(130, "key.up = w\nkey.space = enter\n");
    EXPECT_EQ(freed.events, "130 end\n");
}

TEST_F(PlayerSettingsInTheWindow, APaletteChangesThePictureShownAndNothingTheRunWrites) {
    start_and_steer(SDL_SCANCODE_SPACE, SDL_SCANCODE_UP);
    const Written game = run(130, "");
    start_and_steer(SDL_SCANCODE_SPACE, SDL_SCANCODE_UP);
    const Written contrast = run(130, "palette = contrast\n");
    ASSERT_FALSE(game.picture.empty());
    ASSERT_EQ(game.picture.size(), contrast.picture.size());
    EXPECT_NE(game.picture, contrast.picture);
    EXPECT_EQ(contrast.trace, game.trace);
    EXPECT_EQ(contrast.snap, game.snap);
    EXPECT_EQ(contrast.wav, game.wav);
    EXPECT_EQ(contrast.events, game.events);
}

// At half speed the window paces every retrace twice as late (host::paced_offset_ns, held by
// its unit test); the game itself goes frame for frame as at full speed.
TEST_F(PlayerSettingsInTheWindow, ASlowerSpeedPlaysTheSameGameFrameForFrame) {
    at_retrace.clear();
    tap(3, SDL_SCANCODE_SPACE);
    const Written full = run(40, "");
    at_retrace.clear();
    tap(3, SDL_SCANCODE_SPACE);
    const Written half = run(40, "speed = 50\n");
    EXPECT_EQ(half.trace, full.trace);
    // The recording says the run was played slower.
    EXPECT_EQ(half.events, "# assisted speed 50\n" + full.events);
}

} // namespace
