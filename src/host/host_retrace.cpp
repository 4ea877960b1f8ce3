#include "host/host_retrace.h"

#include <vector>

#include "host/quick_taps.h"
#include "host/window.h"

namespace host {

namespace {

constexpr int game_speed = 8; // in eighths

struct Retrace {
    LiveInputSink sink = nullptr;
    std::vector<pc::InputEvent> live;
    QuickTaps quick_taps;
    bool quiet = false;
    int eighths = game_speed;
    uint32_t unshown = 0; // retraces since the last one shown, when faster than the game
};
Retrace frame;

} // namespace

void set_live_input(LiveInputSink sink) {
    frame.sink = sink;
}

void set_host_retrace_quiet(bool quiet) {
    frame.quiet = quiet;
}

void set_host_speed(int eighths) {
    // Said again at each retrace of a replay watched: only a change starts the count afresh.
    if (eighths == frame.eighths) return;
    frame.eighths = eighths;
    frame.unshown = 0;
    window::set_pace_eighths(eighths);
}

// Faster than the game, only one retrace in so many is shown.
bool shown_now() {
    if (frame.eighths <= game_speed) return true;
    if (++frame.unshown < static_cast<uint32_t>(frame.eighths / game_speed)) return false;
    frame.unshown = 0;
    return true;
}

void host_retrace(uint32_t retrace) {
    if (!window::is_open() || frame.quiet) return;
    // What the program wrote since the last retrace is shown now, before the wait: a monitor
    // shows video memory written after a retrace during that same refresh.
    if (shown_now()) window::present();
    window::pace();
    frame.live.clear();
    window::pump(frame.live);
    window::redraw_if_asked();
    if (frame.sink == nullptr) return;
    for (pc::InputEvent e : frame.quick_taps.due(frame.live)) {
        e.frame = retrace;
        frame.sink(e);
    }
}

void host_idle() {
    if (!window::is_open()) return;
    window::present();
    window::pace();
    frame.live.clear();
    window::pump(frame.live);
    window::redraw_if_asked();
}

void reset_host_retrace() {
    frame.sink = nullptr;
    frame.live.clear();
    frame.quick_taps.reset();
    frame.quiet = false;
    frame.eighths = game_speed;
    frame.unshown = 0;
}

} // namespace host
