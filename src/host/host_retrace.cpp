#include "host/host_retrace.h"

#include <vector>

#include "host/quick_taps.h"
#include "host/window.h"

namespace host {

namespace {

struct Retrace {
    LiveInputSink sink = nullptr;
    std::vector<pc::InputEvent> live;
    QuickTaps quick_taps;
    bool quiet = false;
};
Retrace frame;

} // namespace

void set_live_input(LiveInputSink sink) {
    frame.sink = sink;
}

void set_host_retrace_quiet(bool quiet) {
    frame.quiet = quiet;
}

void host_retrace(uint32_t retrace) {
    if (!window::is_open() || frame.quiet) return;
    // What the program wrote since the last retrace is shown now, before the wait: a monitor
    // shows video memory written after a retrace during that same refresh.
    window::present();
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

void reset_host_retrace() {
    frame.sink = nullptr;
    frame.live.clear();
    frame.quick_taps.reset();
    frame.quiet = false;
}

} // namespace host
