/*
 * Advances the machine one retrace at a time: next_retrace shows the picture, waits, then takes
 * input from the window, the input hook, the script and the playback file, in that order, before
 * sound, the retrace hook and snapshots run. Events pass through deliver, which applies them and
 * then records them. Stopping is a flag that next_retrace turns into a LeaveRequest exception.
 */
#include "machine/clock.h"

#include <csignal>
#include <cstdio>
#include <vector>

#include "machine/display.h"
#include "machine/files.h"
#include "machine/host.h"
#include "machine/input_script.h"
#include "machine/machine_state.h"
#include "machine/quick_taps.h"
#include "machine/scores.h"
#include "machine/sound_card.h"
#include "machine/window.h"

namespace machine {

namespace {

uint32_t retraces;
RetraceHook hook;
InputHook input_hook;
// Of a type that a signal handler may set while other code runs.
volatile std::sig_atomic_t leave_flag;

std::vector<InputEvent> live_events;
QuickTaps quick_taps;

// Applies the events of one source that fall at this retrace, in file order.
void apply_due(EventSource& source, uint32_t retrace) {
    // An overdue event is applied late and restamped: frame 5 met at retrace 7 is delivered as 7.
    // The loop stops at the first later event, so events must be in ascending frame order.
    while (source.next < source.events.size() && source.events[source.next].frame <= retrace) {
        InputEvent e = source.events[source.next++];
        e.frame = retrace;
        deliver(e);
    }
}

void take_snapshots(uint32_t retrace) {
    HostState& host = host_state();
    const std::vector<Snap>& snaps = host.options.snaps;
    host.snaps_taken.resize(snaps.size());
    for (size_t i = 0; i < snaps.size(); ++i) {
        if (snaps[i].retrace != retrace) continue;
        host.snaps_taken[i] = true;
        std::vector<uint8_t> png;
        std::string reason = "the picture could not be encoded";
        if (!encode_palette_png(video_memory(), dac(), png) ||
            !write_whole_file(snaps[i].file, png, reason)) {
            report_file_failure(snaps[i].file, reason);
            // The check at the end of next_retrace sees this, so the run stops at this same
            // retrace.
            request_leave();
        }
    }
}

} // namespace

void deliver(const InputEvent& e) {
    apply_event(e);
    HostState& host = host_state();
    if (host.record.fd < 0 && !keeping_games()) return;
    const std::string line = format_event(e) + "\n";
    if (host.record.fd >= 0) output_write(host.record, line.data(), line.size());
    keep_event_line(line);
}

void next_retrace() {
    HostState& host = host_state();
    // A request made between retraces throws before the count moves.
    if (leave_flag != 0) throw LeaveRequest{};
    ++retraces;
    if (window::is_open()) {
        // What the game wrote since the last retrace is shown now, before the wait: a monitor
        // shows video memory written after a retrace during that same refresh.
        window::present();
        window::pace();
        live_events.clear();
        window::pump(live_events);
        window::redraw_if_asked();
        // During playback the window is still pumped, but its events are dropped.
        if (!host.playing_back) {
            for (InputEvent e : quick_taps.due(live_events)) {
                e.frame = retraces;
                deliver(e);
            }
        }
    }
    if (input_hook != nullptr) input_hook(retraces);
    apply_due(host.script, retraces);
    apply_due(host.playback, retraces);
    sound_card_retrace(retraces);
    if (hook != nullptr) hook(retraces);
    take_snapshots(retraces);
    // With a limit of 70, retrace 70 runs in full before the throw; 0 means no limit.
    if (host.options.frames != 0 && retraces >= host.options.frames) leave_flag = 1;
    if (leave_flag != 0) throw LeaveRequest{};
}

uint32_t retrace_count() {
    return retraces;
}

void set_retrace_hook(RetraceHook h) {
    hook = h;
}

void set_input_hook(InputHook h) {
    input_hook = h;
}

void request_leave() {
    leave_flag = 1;
}
bool leave_requested() {
    return leave_flag != 0;
}

void reset_clock() {
    retraces = 0;
    hook = nullptr;
    input_hook = nullptr;
    leave_flag = 0;
    live_events.clear();
    quick_taps.reset();
}

} // namespace machine
