// The window's live input: SDL's key, controller and joystick events as the PC's input events,
// and the keys the window keeps from the game (fullscreen, the screenshot, time travel's keys and,
// while a replay is watched, the viewer's). The rest of the window is window.cpp.
#pragma once
#include <optional>
#include <vector>

#include "host/player_settings.h"
#include "host/sdl.h"
#include "pc/input_event.h"

namespace host::window {

// What a key the window keeps asks of the window itself.
enum class KeyAction { none, screenshot, toggle_fullscreen, settings };

// Forgets what an earlier window's input held: as a window opens.
void reset_input();
// A key pressed or released: a PC key in `live`, or one the window keeps (then nothing goes to
// the game).
KeyAction handle_key(const SDL_KeyboardEvent& key, std::vector<pc::InputEvent>& live);
// The controller or joystick that stands in for the game port: plugged in, taken out (another one
// takes over), and read once a pump, each change an event in `live`.
void attach_device(int index, std::vector<pc::InputEvent>& live);
void detach_device(SDL_JoystickID id, std::vector<pc::InputEvent>& live);
void read_controller(std::vector<pc::InputEvent>& live);
void close_devices();
// A key pressed while the settings screen is open: its release is the window's too.
void swallow_key(SDL_Scancode scancode);
// The pad's button of an SDL controller button (none for the d-pad and the rest).
std::optional<PadButton> pad_button_of_sdl(uint8_t sdl_button);

} // namespace host::window
