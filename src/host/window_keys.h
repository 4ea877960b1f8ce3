// The keys the window keeps from the game: those of time travel, and the viewer's while a replay
// is watched (host/window.h includes this; each back end's window takes them).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace host::window {

// The keys of time travel, which the window keeps for itself (they never reach the PC):
// Backspace held rewinds, F5 saves the state, F9 goes back to the one saved. Presses are taken.
struct TravelKeys {
    bool rewinding = false;   // Backspace is held
    int saves = 0, loads = 0; // presses of F5 and F9 since the last call
};
TravelKeys take_travel_keys();

// The keys of the viewer of a replay, which the window keeps for itself while watching: Space,
// Left, Right, PageUp, PageDown, Home, - and + (by the symbol the keyboard's layout gives), Enter,
// Escape; and, where the window has a scrub bar (the page), a retrace chosen on it.
enum class WatchKey {
    space,
    left,
    right,
    page_up,
    page_down,
    home,
    minus,
    plus,
    enter,
    escape,
    scrub
};

// The viewer's keys, a row each in WatchKey's order (the viewer's commands are session/travel/
// viewer's): the key's name, by which the page's buttons and scrub bar press it too; whether a
// held key presses again (the steps and the jumps); and the keys that give it, by their place or
// by the character they type, in each back end's words: SDL's scancode and key names on the
// desktop (SDL_GetScancodeName, SDL_GetKeyName), KeyboardEvent's code and key in the page.
// Alt+Enter stays the window's (fullscreen).
struct WatchKeyBinding {
    WatchKey key;
    const char* name;
    bool repeats;
    std::array<const char*, 2> desktop_places;
    std::array<const char*, 3> desktop_characters;
    std::array<const char*, 2> page_places;
    std::array<const char*, 2> page_characters;
};
constexpr WatchKeyBinding watch_key_bindings[] = {
    {WatchKey::space, "space", false, {"Space"}, {}, {"Space"}, {}},
    {WatchKey::left, "left", true, {"Left"}, {}, {"ArrowLeft"}, {}},
    {WatchKey::right, "right", true, {"Right"}, {}, {"ArrowRight"}, {}},
    {WatchKey::page_up, "pageup", true, {"PageUp"}, {}, {"PageUp"}, {}},
    {WatchKey::page_down, "pagedown", true, {"PageDown"}, {}, {"PageDown"}, {}},
    {WatchKey::home, "home", false, {"Home"}, {}, {"Home"}, {}},
    {WatchKey::minus, "minus", false, {}, {"-", "Keypad -"}, {}, {"-"}},
    {WatchKey::plus, "plus", false, {}, {"+", "=", "Keypad +"}, {}, {"+", "="}},
    {WatchKey::enter, "enter", false, {"Return", "Keypad Enter"}, {}, {"Enter", "NumpadEnter"}, {}},
    {WatchKey::escape, "escape", false, {"Escape"}, {}, {"Escape"}, {}},
    {WatchKey::scrub, "scrub", false, {}, {}, {}, {}},
};

struct WatchPress {
    WatchKey key = WatchKey::space;
    uint32_t retrace = 0; // for scrub
};
void keep_watch_keys(bool keep);
// The presses since the last call, in order (a held arrow or page key repeats).
std::vector<WatchPress> take_watch_keys();

} // namespace host::window
