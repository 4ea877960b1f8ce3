// A game controller in the window back end: its stick and D-pad stand in for the game port's
// stick, and Start, Back and Y reach the game as the keys Space, Escape and J, recorded as keys.
// Runs the machine in-process on an X server of its own, with SDL's virtual controller.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "failure/child.h"
#include "flow/program.h"
#include "host/player_settings.h"
#include "pc/clock.h"
#include "pc/retrace.h"
#include "session/options/options.h"
#include "session/recordings/input_feed.h"
#include "session/run/run.h"
#include "support/e2e.h"

namespace {

int pad = -1; // device index of the virtual controller
SDL_Joystick* pad_handle = nullptr;
std::map<uint32_t, std::function<void()>> at_retrace; // what the controller does, and when

void controller_hook(uint32_t retrace) {
    const auto due = at_retrace.find(retrace);
    if (due != at_retrace.end()) due->second();
}

void attach() {
    pad = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                    SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(pad, 0) << SDL_GetError();
    pad_handle = SDL_JoystickOpen(pad); // a virtual device takes its values through a handle
}

void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(pad_handle, b, down ? 1 : 0);
}

void detach() {
    SDL_JoystickClose(pad_handle);
    pad_handle = nullptr;
    SDL_JoystickDetachVirtual(pad);
}

class Gamepad : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!server.running()) GTEST_SKIP() << "Xvfb is not installed";
        session::reset_session();
        saved_display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        record = e2e::temp_path("gamepad-record.txt");
    }
    void TearDown() override {
        session::stop();
        session::reset_session();
        setenv("DISPLAY", saved_display.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        at_retrace.clear();
        std::remove(record.c_str());
    }

    // The recorded events of a run of `retraces` retraces, settings line left out.
    std::string run(uint32_t retraces, const host::PlayerSettings& player = {}) {
        const char* args[] = {"glouto", "--nosound", "--no-config", "--record", record.c_str()};
        session::Options o;
        std::string error;
        EXPECT_TRUE(session::parse_command_line(5, args, o, error)) << error;
        o.player = player;
        EXPECT_EQ(session::start(o, error), session::StartResult::ok) << error;
        session::set_input_hook(controller_hook);
        for (uint32_t i = 0; i < retraces; ++i) pc::next_retrace();
        session::stop();
        std::istringstream lines(e2e::read_file(record));
        std::string out, line;
        while (std::getline(lines, line)) {
            if (line.rfind("settings", 0) != 0) out += line + "\n";
        }
        return out;
    }

    failure::XServer server;
    std::string saved_display, record;
};

TEST_F(Gamepad, StartBackAndYAreKeysAndTheStickIsTheGamePorts) {
    at_retrace[2] = attach;
    at_retrace[5] = [] { button(SDL_CONTROLLER_BUTTON_START, true); };
    at_retrace[8] = [] { button(SDL_CONTROLLER_BUTTON_START, false); };
    at_retrace[10] = [] {
        button(SDL_CONTROLLER_BUTTON_BACK, true);
        button(SDL_CONTROLLER_BUTTON_A, true);
    };
    at_retrace[11] = [] {
        button(SDL_CONTROLLER_BUTTON_BACK, false);
        button(SDL_CONTROLLER_BUTTON_A, false);
        button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    };
    at_retrace[13] = [] {
        button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
        button(SDL_CONTROLLER_BUTTON_Y, true);
    };
    at_retrace[15] = detach; // Y still held: it is let go with the controller
    // Each change shows at the next retrace, when the window reads the controller.
    EXPECT_EQ(run(18), "3 stick 32768 32768\n"
                       "6 press space\n"
                       "9 release space\n"
                       "11 press escape\n"
                       "11 button down\n"
                       "12 release escape\n"
                       "12 stick 1 32768\n"
                       "12 button up\n"
                       "14 press j\n"
                       "14 stick 32768 32768\n"
                       "16 release j\n"
                       "16 stick off\n");
}

// The player's pad settings give the roles to other buttons: the buttons that had them give
// nothing then.
TEST_F(Gamepad, ButtonsGivenToRolesStandForThem) {
    host::PlayerSettings player;
    std::string problem;
    for (const auto& [name, value] :
         {std::pair{"pad.fire", "x"}, {"pad.start", "leftshoulder"}, {"pad.joystick", "a"}})
        ASSERT_TRUE(host::set_player_setting(player, name, value, problem)) << problem;
    at_retrace[2] = attach;
    at_retrace[4] = [] { button(SDL_CONTROLLER_BUTTON_START, true); };
    at_retrace[5] = [] { button(SDL_CONTROLLER_BUTTON_START, false); };
    at_retrace[6] = [] { button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true); };
    at_retrace[7] = [] { button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false); };
    at_retrace[8] = [] { button(SDL_CONTROLLER_BUTTON_A, true); };
    at_retrace[9] = [] { button(SDL_CONTROLLER_BUTTON_A, false); };
    at_retrace[10] = [] { button(SDL_CONTROLLER_BUTTON_X, true); };
    at_retrace[11] = [] { button(SDL_CONTROLLER_BUTTON_X, false); };
    at_retrace[12] = [] { button(SDL_CONTROLLER_BUTTON_Y, true); };
    at_retrace[13] = [] { button(SDL_CONTROLLER_BUTTON_Y, false); };
    at_retrace[14] = detach;
    EXPECT_EQ(run(16, player), "3 stick 32768 32768\n"
                               "7 press space\n"
                               "8 release space\n"
                               "9 press j\n"
                               "10 release j\n"
                               "11 button down\n"
                               "12 button up\n"
                               "15 stick off\n");
}

} // namespace
