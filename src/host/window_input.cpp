#include "host/window_input.h"

#include <cstring>

#include "host/key_map.h"
#include "host/player_settings.h"
#include "host/stick.h"
#include "host/window_keys.h"

namespace host::window {

namespace {

// SDL's controller button of each of the pad's buttons, in the order of host::PadButton.
constexpr SDL_GameControllerButton sdl_buttons[pad_button_count] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER};

// The pad's roles that stand for keys, in the order of stick::PadKey.
constexpr PadRole pad_key_roles[stick::pad_key_count] = {PadRole::start, PadRole::back,
                                                         PadRole::joystick};

// The input's side of the window: its controller or joystick and the keys it keeps.
struct Input {
    // The controller or joystick standing in for the game port.
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID stick_id = -1;
    stick::PadState pad; // what the game has been told of it
    bool swallowed[SDL_NUM_SCANCODES] = {};
    TravelKeys travel;
    bool keep_watch = false; // watching a replay: the viewer's keys are the window's
    std::vector<WatchPress> watch;
};

Input in;

bool travel_key(SDL_Scancode s) {
    return s == SDL_SCANCODE_BACKSPACE || s == SDL_SCANCODE_F5 || s == SDL_SCANCODE_F9;
}

template <size_t n> bool names(const std::array<const char*, n>& list, const char* name) {
    for (const char* listed : list) {
        if (listed != nullptr && std::strcmp(listed, name) == 0) return true;
    }
    return false;
}

// The viewer's key of a key press, if it is one (host/window_keys.h): by the character the layout
// gives the key first, then by its place.
const WatchKeyBinding* watch_key(const SDL_Keysym& key) {
    const char* character = SDL_GetKeyName(key.sym);
    for (const WatchKeyBinding& b : watch_key_bindings) {
        if (names(b.desktop_characters, character)) return &b;
    }
    const char* place = SDL_GetScancodeName(key.scancode);
    for (const WatchKeyBinding& b : watch_key_bindings) {
        if (!names(b.desktop_places, place)) continue;
        const bool fullscreen = b.key == WatchKey::enter && (key.mod & KMOD_ALT) != 0;
        return fullscreen ? nullptr : &b;
    }
    return nullptr;
}

// While watching, the viewer's keys are the window's.
bool kept_for_watching(const SDL_KeyboardEvent& key) {
    if (!in.keep_watch) return false;
    const WatchKeyBinding* k = watch_key(key.keysym);
    if (k == nullptr) return false;
    if (key.type == SDL_KEYDOWN && (key.repeat == 0 || k->repeats)) in.watch.push_back({k->key, 0});
    return true;
}

// Keys the window keeps for itself: Alt+Enter and F11 (fullscreen), F12 (screenshot), F1 (the
// settings screen), and the keys of time travel. `action` says what the key asks of the window.
bool window_key(const SDL_KeyboardEvent& key, KeyAction& action) {
    const SDL_Scancode s = key.keysym.scancode;
    const bool alt_enter = s == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT) != 0;
    if (key.type == SDL_KEYUP) {
        if (s == SDL_SCANCODE_BACKSPACE) in.travel.rewinding = false;
        if (!in.swallowed[s]) return false;
        in.swallowed[s] = false;
        return true;
    }
    if (!alt_enter && s != SDL_SCANCODE_F11 && s != SDL_SCANCODE_F12 && s != SDL_SCANCODE_F1 &&
        !travel_key(s))
        return false;
    in.swallowed[s] = true;
    if (key.repeat != 0) return true;
    if (s == SDL_SCANCODE_F12) {
        action = KeyAction::screenshot;
    } else if (s == SDL_SCANCODE_F1) {
        action = KeyAction::settings;
    } else if (s == SDL_SCANCODE_BACKSPACE) {
        in.travel.rewinding = true;
    } else if (s == SDL_SCANCODE_F5) {
        ++in.travel.saves;
    } else if (s == SDL_SCANCODE_F9) {
        ++in.travel.loads;
    } else {
        action = KeyAction::toggle_fullscreen;
    }
    return true;
}

bool controller_button(SDL_GameControllerButton button) {
    return SDL_GameControllerGetButton(in.controller, button) != 0;
}

// Whether the button the player gave to a role is held.
bool role_held(PadRole role) {
    return controller_button(sdl_buttons[static_cast<int>(pad_button_of(player_settings(), role))]);
}

stick::PadReading controller_reading() {
    stick::PadReading r;
    r.x = stick::axis_or_pad(SDL_GameControllerGetAxis(in.controller, SDL_CONTROLLER_AXIS_LEFTX),
                             controller_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                             controller_button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    r.y = stick::axis_or_pad(SDL_GameControllerGetAxis(in.controller, SDL_CONTROLLER_AXIS_LEFTY),
                             controller_button(SDL_CONTROLLER_BUTTON_DPAD_UP),
                             controller_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    r.fire = role_held(PadRole::fire);
    for (int i = 0; i < stick::pad_key_count; ++i) r.keys[i] = role_held(pad_key_roles[i]);
    return r;
}

// A plain joystick: its first two axes, its first hat as the D-pad, its first button as fire.
stick::PadReading joystick_reading() {
    const uint8_t hat =
        SDL_JoystickNumHats(in.joystick) > 0 ? SDL_JoystickGetHat(in.joystick, 0) : 0;
    stick::PadReading r;
    r.x = stick::axis_or_pad(SDL_JoystickGetAxis(in.joystick, 0), (hat & SDL_HAT_LEFT) != 0,
                             (hat & SDL_HAT_RIGHT) != 0);
    r.y = stick::axis_or_pad(
        SDL_JoystickNumAxes(in.joystick) > 1 ? SDL_JoystickGetAxis(in.joystick, 1) : 0,
        (hat & SDL_HAT_UP) != 0, (hat & SDL_HAT_DOWN) != 0);
    r.fire = SDL_JoystickNumButtons(in.joystick) > 0 && SDL_JoystickGetButton(in.joystick, 0) != 0;
    return r;
}

} // namespace

void read_controller(std::vector<pc::InputEvent>& live) {
    if (in.controller == nullptr && in.joystick == nullptr) return;
    const stick::PadReading now =
        in.controller != nullptr ? controller_reading() : joystick_reading();
    stick::pad_key_events(now, in.pad, live);
    stick::pad_stick_event(now, in.pad, live);
    stick::pad_fire_event(now, in.pad, live);
}

void attach_device(int index, std::vector<pc::InputEvent>& live) {
    if (in.controller != nullptr || in.joystick != nullptr) return;
    if (SDL_IsGameController(index)) {
        in.controller = SDL_GameControllerOpen(index);
        if (in.controller == nullptr) return;
        in.stick_id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(in.controller));
    } else {
        in.joystick = SDL_JoystickOpen(index);
        if (in.joystick == nullptr) return;
        in.stick_id = SDL_JoystickInstanceID(in.joystick);
    }
    // The stick answers from now on, resting in the centre.
    in.pad = stick::PadState{};
    stick::pad_stick_event(stick::PadReading{}, in.pad, live);
}

void detach_device(SDL_JoystickID id, std::vector<pc::InputEvent>& live) {
    if (id != in.stick_id) return;
    if (in.controller != nullptr) SDL_GameControllerClose(in.controller);
    if (in.joystick != nullptr) SDL_JoystickClose(in.joystick);
    in.controller = nullptr;
    in.joystick = nullptr;
    in.stick_id = -1;
    stick::pad_gone(in.pad, live);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) attach_device(i, live); // another one takes over
}

void reset_input() {
    in = Input{};
}

KeyAction handle_key(const SDL_KeyboardEvent& key, std::vector<pc::InputEvent>& live) {
    KeyAction action = KeyAction::none;
    if (window_key(key, action) || kept_for_watching(key)) return action;
    const uint8_t code =
        pc_code_of_host_key(player_settings(), make_code_of_scancode(key.keysym.scancode));
    if (code == 0) return action;
    pc::InputEvent e;
    e.kind = key.type == SDL_KEYDOWN ? pc::InputEvent::Kind::press : pc::InputEvent::Kind::release;
    e.key = code;
    live.push_back(e);
    return action;
}

void close_devices() {
    if (in.controller != nullptr) SDL_GameControllerClose(in.controller);
    if (in.joystick != nullptr) SDL_JoystickClose(in.joystick);
    in.controller = nullptr;
    in.joystick = nullptr;
}

void swallow_key(SDL_Scancode scancode) {
    in.swallowed[scancode] = true;
}

std::optional<PadButton> pad_button_of_sdl(uint8_t sdl_button) {
    for (int b = 0; b < pad_button_count; ++b) {
        if (sdl_buttons[b] == sdl_button) return static_cast<PadButton>(b);
    }
    return std::nullopt;
}

TravelKeys take_travel_keys() {
    const TravelKeys keys = in.travel;
    in.travel.saves = in.travel.loads = 0;
    return keys;
}

void keep_watch_keys(bool keep) {
    in.keep_watch = keep;
    in.watch.clear();
}

std::vector<WatchPress> take_watch_keys() {
    std::vector<WatchPress> keys;
    keys.swap(in.watch);
    return keys;
}

} // namespace host::window
