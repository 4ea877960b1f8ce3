// Watching a replay like a video: pausing, stepping a retrace back or forward, jumping, going to
// the start, playing faster or slower, and taking over. This is what each of the viewer's
// commands means, as plain data: the run (session/travel/time_travel) goes where it says, the
// window and the page show it.
#pragma once
#include <cstdint>
#include <string>

#include "host/window_keys.h"

namespace session::viewer {

// What the player asks of the viewer (the window's and the page's keys, the page's buttons and
// scrub bar).
enum class Command {
    pause,       // Space: pause or play on
    back,        // Left: a retrace back while paused, else 5 s
    forward,     // Right: a retrace forward while paused, else 5 s
    back_far,    // PageUp: 60 s back
    forward_far, // PageDown: 60 s forward
    start,       // Home: the first retrace
    slower,      // -
    faster,      // +
    take_over,   // Enter: play on from here under live input
    go_to,       // the scrub bar: a retrace chosen outright
    leave,       // Escape: leave the program, as at the title
};

struct Request {
    Command command = Command::pause;
    uint32_t retrace = 0; // for go_to
};

// The viewer's keys, in host::window::WatchKey's order: the command each gives. What presses each
// key, on the desktop and in the page, is the window's table (host/window_keys.h). The scrub
// bar's press carries its retrace.
struct KeyCommand {
    host::window::WatchKey key;
    Command command;
};
using host::window::WatchKey;
constexpr KeyCommand key_commands[] = {
    {WatchKey::space, Command::pause},           {WatchKey::left, Command::back},
    {WatchKey::right, Command::forward},         {WatchKey::page_up, Command::back_far},
    {WatchKey::page_down, Command::forward_far}, {WatchKey::home, Command::start},
    {WatchKey::minus, Command::slower},          {WatchKey::plus, Command::faster},
    {WatchKey::enter, Command::take_over},       {WatchKey::escape, Command::leave},
    {WatchKey::scrub, Command::go_to},
};

// What a press of the window's viewer keys asks.
Request request_of(const host::window::WatchPress& press);

// The speeds, in eighths of the game's own: 1/8x to 16x.
constexpr int speed_eighths[] = {1, 2, 4, 8, 16, 32, 64, 128};
constexpr int normal_speed = 3; // index of 1x
constexpr int speed_count = sizeof speed_eighths / sizeof speed_eighths[0];

struct Viewer {
    bool on = false;
    bool paused = false;
    int speed = normal_speed;
    uint32_t end = 1; // the replay's last retrace: it pauses there
};

// What a command asks for: the retrace to go to (0: stay), whether the player takes over, and
// whether the program leaves.
struct Move {
    uint32_t to = 0;
    bool take_over = false;
    bool leave = false;
};

// Applies a command at retrace `now`: the viewer's pause and speed change in place, and the move
// says where the run goes. Every retrace it names lies from 1 to the replay's end.
Move apply(Viewer& viewer, const Request& request, uint32_t now);

// Whether the run should stop at `now` and wait: paused, or at the replay's end.
bool holds(const Viewer& viewer, uint32_t now);

// The window's pace at `now`, in eighths of the game's speed: the viewer's speed, or the game's
// own while it holds, so that its keys are read at every retrace.
int pace_eighths(const Viewer& viewer, uint32_t now);

// The speed as a player reads it: "1/8x" ... "16x".
std::string speed_text(int eighths);
// A retrace's time in the game: minutes, seconds and tenths ("12:03.4").
std::string time_text(uint32_t retrace);
// What the window's title says while watching: time, its end, retrace, speed, paused.
std::string status_text(const Viewer& viewer, uint32_t now);

} // namespace session::viewer
