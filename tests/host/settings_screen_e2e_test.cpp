// The settings screen in the window back end, run in-process on an X server of its own: F1 opens
// it over the paused game, the keyboard and the pad (SDL's virtual controller) change settings on
// it, Escape, F1 or B close it; what it changed takes effect at once and is written to the
// settings file with the file's other lines, and nothing of it reaches the recording or the trace.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "failure/child.h"
#include "flow/program.h"
#include "host/picture.h"
#include "session/recordings/input_feed.h"
#include "session/run/run.h"
#include "support/e2e.h"

namespace {

std::map<uint32_t, std::function<void()>> at_retrace; // what the player does, and when

void player_hook(uint32_t retrace) {
    const auto due = at_retrace.find(retrace);
    if (due != at_retrace.end()) due->second();
}

void key(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&e);
}

// Keys pressed and let go one after the other, all at once in the window's queue: the window
// takes them in order, those after F1 on the screen.
void keys(const std::vector<SDL_Scancode>& scancodes) {
    for (const SDL_Scancode s : scancodes) {
        key(s, true);
        key(s, false);
    }
}

void tap(uint32_t retrace, SDL_Scancode scancode) {
    at_retrace[retrace] = [scancode] { key(scancode, true); };
    at_retrace[retrace + 3] = [scancode] { key(scancode, false); };
}

// The virtual controller, and the changes of its buttons the window's queue has had.
int pad = -1;
SDL_Joystick* pad_handle = nullptr;
// `pressed` once the window has read the last press of press_buttons (it is told in the
// window's own thread, as the press is queued).
std::atomic<int> button_events{0};
std::atomic<int> last_button{-1};
std::atomic<bool> pressed{false};

int count_button_events(void*, SDL_Event* e) {
    if (e->type == SDL_CONTROLLERBUTTONDOWN || e->type == SDL_CONTROLLERBUTTONUP) ++button_events;
    if (e->type == SDL_CONTROLLERBUTTONDOWN && e->cbutton.button == last_button) pressed = true;
    return 0;
}

void attach() {
    pad = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                    SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(pad, 0) << SDL_GetError();
    pad_handle = SDL_JoystickOpen(pad);
    SDL_AddEventWatch(count_button_events, nullptr);
}

void detach() {
    SDL_DelEventWatch(count_button_events, nullptr);
    SDL_JoystickClose(pad_handle);
    pad_handle = nullptr;
    SDL_JoystickDetachVirtual(pad);
}

void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(pad_handle, b, down ? 1 : 0);
}

// Presses of the pad while the window is held on the screen: each change of a button waits until
// the window has read it (its event is queued), so that none is lost between two reads.
// The presses stop short once `stop_pressing` (when the window no longer reads them).
std::thread pad_player;
std::atomic<bool> stop_pressing{false};
void press_buttons(std::vector<SDL_GameControllerButton> buttons) {
    pressed = false;
    stop_pressing = false;
    last_button = buttons.back();
    pad_player = std::thread([buttons] {
        for (const SDL_GameControllerButton b : buttons) {
            for (const bool down : {true, false}) {
                const int before = button_events;
                button(b, down);
                while (button_events == before && !stop_pressing) std::this_thread::yield();
            }
        }
    });
}

struct Written {
    std::string events, trace, settings;
};

class SettingsScreenInTheWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!server.running()) GTEST_SKIP() << "Xvfb is not installed";
        session::reset_session();
        saved_display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        record = e2e::temp_path("screen-record.txt");
        trace = e2e::temp_path("screen-trace.jsonl");
    }
    void TearDown() override {
        stop_pressing = true;
        if (pad_player.joinable()) pad_player.join();
        session::stop();
        session::reset_session();
        setenv("DISPLAY", saved_display.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        at_retrace.clear();
        for (const std::string& f : {record, trace}) std::remove(f.c_str());
    }

    // The program run in-process for `retraces` retraces with this settings file; what it
    // recorded (settings line left out), traced, and left in the settings file.
    Written run(uint32_t retraces, const std::string& settings,
                const std::vector<const char*>& more = {}) {
        const std::string folder = e2e::temp_path("screen-config");
        std::filesystem::create_directories(folder + "/glouto");
        e2e::write_file(folder + "/glouto/glouto.conf", settings);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        const std::string frames = std::to_string(retraces);
        std::vector<const char*> argv = {"glouto",       "--frames", frames.c_str(), "--record",
                                         record.c_str(), "--trace",  trace.c_str()};
        argv.insert(argv.end(), more.begin(), more.end());
        session::reset_session();
        session::set_input_hook(player_hook);
        testing::internal::CaptureStdout(); // the farewell
        const int status =
            session::run_program(static_cast<int>(argv.size()), argv.data(), glouto_main);
        testing::internal::GetCapturedStdout();
        stop_pressing = true;
        if (pad_player.joinable()) pad_player.join();
        session::reset_session();
        Written w;
        w.settings = e2e::read_file(folder + "/glouto/glouto.conf");
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder);
        EXPECT_EQ(status, 0);
        std::istringstream lines(e2e::read_file(record));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("settings", 0) != 0) w.events += line + "\n";
        }
        w.trace = e2e::read_file(trace);
        return w;
    }

    failure::XServer server;
    std::string saved_display, record, trace;
};

constexpr const char* file_before = "# mine\naspect = yes\nvolume = 30  # quiet\n";

TEST_F(SettingsScreenInTheWindow, TheKeyboardChangesSettingsThatAreWrittenAndNeverRecorded) {
    at_retrace.clear();
    tap(5, SDL_SCANCODE_SPACE);
    tap(100, SDL_SCANCODE_UP);
    const Written plain = run(130, file_before);
    EXPECT_NE(plain.events.find("press up"), std::string::npos) << plain.events;
    EXPECT_EQ(plain.settings, file_before);

    at_retrace.clear();
    tap(5, SDL_SCANCODE_SPACE);
    // In the game: key.up given to W, then up round the lines to the speed (one slower), the
    // palette (the next) and the volume (one less); F1 closes. Opened again, Escape closes.
    at_retrace[60] = [] {
        keys({SDL_SCANCODE_F1, SDL_SCANCODE_RETURN, SDL_SCANCODE_W, SDL_SCANCODE_UP,
              SDL_SCANCODE_UP, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP,
              SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP, SDL_SCANCODE_LEFT, SDL_SCANCODE_F1});
    };
    at_retrace[80] = [] { keys({SDL_SCANCODE_F1, SDL_SCANCODE_DOWN, SDL_SCANCODE_ESCAPE}); };
    tap(100, SDL_SCANCODE_W); // up now
    const Written screened = run(130, file_before);
    // Played slower from the screen on, the run's recording says so after its end.
    EXPECT_EQ(screened.events, plain.events + "# assisted speed 75\n");
    EXPECT_EQ(screened.trace, plain.trace); // the game did not run while the screen was open
    EXPECT_EQ(screened.settings, "# mine\naspect = yes\nvolume = 20  # quiet\nkey.up = w\n"
                                 "speed = 75\npalette = deuteranopia\n");
}

TEST_F(SettingsScreenInTheWindow, AKeyTheWindowKeepsIsRefused) {
    at_retrace.clear();
    at_retrace[10] = [] {
        keys({SDL_SCANCODE_F1, SDL_SCANCODE_RETURN, SDL_SCANCODE_F5, SDL_SCANCODE_RETURN,
              SDL_SCANCODE_DOWN, SDL_SCANCODE_ESCAPE});
    };
    const Written w = run(20, file_before);
    EXPECT_EQ(w.events, "20 end\n");
    EXPECT_EQ(w.settings, file_before); // nothing was changed
}

TEST_F(SettingsScreenInTheWindow, ThePadAloneChangesAButtonAndCloses) {
    at_retrace.clear();
    at_retrace[2] = attach;
    at_retrace[40] = [] { button(SDL_CONTROLLER_BUTTON_X, true); };
    at_retrace[42] = [] { button(SDL_CONTROLLER_BUTTON_X, false); };
    at_retrace[60] = detach;
    const Written plain = run(70, "pad.fire = x\n");
    EXPECT_NE(plain.events.find("button down"), std::string::npos) << plain.events;

    at_retrace.clear();
    at_retrace[2] = attach;
    at_retrace[20] = [] {
        keys({SDL_SCANCODE_F1});
        // Down to the pad's fire (the ninth line), A, then X given to it; B closes.
        std::vector<SDL_GameControllerButton> presses(8, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        presses.insert(presses.end(),
                       {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_B});
        press_buttons(presses);
    };
    // The game stood still meanwhile: the next retrace comes once the screen has closed.
    at_retrace[21] = [] { EXPECT_TRUE(pressed); };
    at_retrace[30] = [] {
        stop_pressing = true;
        pad_player.join();
    };
    at_retrace[40] = [] { button(SDL_CONTROLLER_BUTTON_X, true); };
    at_retrace[42] = [] { button(SDL_CONTROLLER_BUTTON_X, false); };
    at_retrace[60] = detach;
    const Written screened = run(70, "");
    EXPECT_EQ(screened.events, plain.events);
    EXPECT_EQ(screened.trace, plain.trace);
    EXPECT_EQ(screened.settings, "pad.fire = x\n");
}

// A click of the mouse (a touch, as SDL gives it) at a place of the 320 x 200 picture, in the
// window's coordinates.
void click_picture(int x, int y) {
    SDL_Window* window = SDL_GetKeyboardFocus();
    for (uint32_t id = 1; window == nullptr && id < 16; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    const host::Rect r = host::picture_rect(width, height, {});
    for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = r.x + x * r.w / 320;
        e.button.y = r.y + y * r.h / 200;
        SDL_PushEvent(&e);
    }
}

TEST_F(SettingsScreenInTheWindow, AClickRightOfAValueStepsItOn) {
    at_retrace.clear();
    // The volume's line is the thirteenth, 9 pixels apart from 16 down; its value from 184 on,
    // its middle at 248.
    at_retrace[10] = [] {
        keys({SDL_SCANCODE_F1});
        click_picture(290, 16 + 12 * 9 + 4);
        keys({SDL_SCANCODE_ESCAPE});
    };
    const Written w = run(20, file_before);
    EXPECT_EQ(w.events, "20 end\n");
    EXPECT_EQ(w.settings, "# mine\naspect = yes\nvolume = 40  # quiet\n");
}

// A game played slower for a while from the screen, and at full speed again by its GAME OVER,
// is kept assisted with the slowest speed it was played at.
TEST_F(SettingsScreenInTheWindow, AGameKeptIsAssistedWithTheSlowestSpeedPlayed) {
    const std::string data_home = e2e::temp_path("screen-data");
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    at_retrace.clear();
    // Up round to the speed: slower twice (50), and back to full speed (100) before closing.
    at_retrace[600] = [] {
        keys({SDL_SCANCODE_F1, SDL_SCANCODE_UP, SDL_SCANCODE_UP, SDL_SCANCODE_UP,
              SDL_SCANCODE_RIGHT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT,
              SDL_SCANCODE_ESCAPE});
    };
    const std::string script = std::string(GLOUTO_TEST_DATA) + "/round_caught_at_the_house.txt";
    const Written w = run(1830, "", {"--script", script.c_str()});
    unsetenv("XDG_DATA_HOME");
    std::vector<std::string> kept;
    const std::string folder = data_home + "/glouto/scores";
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            kept.push_back(e2e::read_file(entry.path().string()));
    }
    std::filesystem::remove_all(data_home);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0].find("\n# assisted speed 50\n"), std::string::npos) << kept[0];
    EXPECT_EQ(w.settings, "speed = 100\n"); // what the screen left it at
}

} // namespace
