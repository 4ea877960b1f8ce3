// The back end that a person plays on: a window showing the picture, live keyboard and controller
// input, and wall-clock pacing. On a desktop it is an SDL window (window.cpp); in the browser,
// the page (web/). The audio device is host/audio.h.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/window_keys.h"
#include "pc/input_event.h"

namespace host {

// The window's sizes: `scale` times 320 x 240 (x 200 with square pixels).
constexpr int lowest_window_scale = 1, highest_window_scale = 16;

// How the window opens.
struct WindowOptions {
    bool fullscreen = false;
    int scale = 0; // 0: default size
    bool no_aspect = false;
    bool integer_scale = false;
    bool pause_unfocused = false;
    uint32_t last_retrace = 0; // the run's last retrace, whose picture stays (0: no limit)
};

// What the player changed in the window during the run, as it is written back: each is set only
// when the player changed it (a choice of the command line for one run is not written back).
struct WindowChanges {
    std::optional<bool> fullscreen;
    std::optional<int> scale; // the window's size, as the nearest scale
    // The player settings changed on the settings screen: names and values as the file has them.
    std::vector<std::pair<std::string, std::string>> player;
    bool any() const { return fullscreen.has_value() || scale.has_value() || !player.empty(); }
};

} // namespace host

namespace host::window {

// Whether this machine has what a window needs (on the desktop, SDL's library, loaded here the
// first time): false, with why, when it has not. The page always has.
bool available(std::string& reason);
bool open(const WindowOptions& options, std::string& error); // false: no display
void close();
bool is_open();

// What the player changed in the window since it opened: fullscreen or not, and the size of the
// window when not, as the nearest scale.
WindowChanges changes();
// Whether the display went away under the open window (the X server ended): the run was asked
// to leave, and its exit status is 1.
bool display_lost();

// Sleeps until the next retrace is due (and while the PC is frozen unfocused).
void pace();
// Collects the live input events since the last call; a quit request goes to the clock.
void pump(std::vector<pc::InputEvent>& live);
// Shows video memory through the DAC, when it changed or the window needs it.
void present();
// Shows it again only when the window asked for it (uncovered, resized).
void redraw_if_asked();
// The GLOUTO_TIMING_LOG file while the window is open, else nullptr.
std::FILE* timing_log();

// Says something in the window's title for a moment (where the window has a title).
void show_message(const std::string& text);
// What the title says after the name when no message is shown ("": the name alone).
void set_status(const std::string& text);
// Whether a game is on, for a window that shows other controls between games (the page's
// buttons for the title's choices on a touch screen); the desktop's has the keyboard alone.
void show_in_game(bool on);

// The pace of retraces, in eighths of the game's own (8: 70 a second).
void set_pace_eighths(int eighths);

// Where a watched replay stands, for a window that shows it beside the picture (the page's
// viewer bar and its scrub bar); the desktop's window says it in its title alone (set_status).
struct WatchShown {
    uint32_t retrace = 1;
    uint32_t end = 1; // the replay's last retrace
    int speed_eighths = 8;
    bool paused = false;
};
void show_watch(const WatchShown& shown);

} // namespace host::window
