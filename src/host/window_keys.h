// The keys the window keeps from the game: those of time travel, and the viewer's while a replay
// is watched (host/window.h includes this; each back end's window takes them).
#pragma once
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
struct WatchPress {
    WatchKey key = WatchKey::space;
    uint32_t retrace = 0; // for scrub
};
void keep_watch_keys(bool keep);
// The presses since the last call, in order (a held arrow or page key repeats).
std::vector<WatchPress> take_watch_keys();

} // namespace host::window
