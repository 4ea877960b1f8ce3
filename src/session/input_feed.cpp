/*
 * Feeds the machine its input at each retrace: the hook runs first, then the due script events,
 * then the due playback events. Events from both sources end in deliver, which applies them and
 * passes them on as text lines. One Feed object holds the state between calls.
 */
#include "session/input_feed.h"

#include <string>

#include "session/scores.h"
#include "session/script.h"

namespace session {

namespace {

struct Feed {
    EventSource script, playback;
    OutputFile record;
    InputHook hook = nullptr;
};
Feed feed;

// Applies the events of one source that fall at this retrace, in file order.
void apply_due(EventSource& source, uint32_t retrace) {
    while (source.next < source.events.size() && source.events[source.next].frame <= retrace) {
        pc::InputEvent e = source.events[source.next++];
        // An event of frame 5 first met at retrace 8 is stamped 8, the retrace at which it takes
        // effect.
        e.frame = retrace;
        deliver(e);
    }
}

} // namespace

EventSource& script_source() {
    return feed.script;
}

EventSource& playback_source() {
    return feed.playback;
}

OutputFile& recording() {
    return feed.record;
}

void deliver(const pc::InputEvent& e) {
    pc::apply_event(e);
    if (feed.record.fd < 0 && !keeping_games()) return;
    const std::string line = format_event(e) + "\n";
    if (feed.record.fd >= 0) output_write(feed.record, line.data(), line.size());
    keep_event_line(line);
}

void set_input_hook(InputHook hook) {
    feed.hook = hook;
}

void input_feed_retrace(uint32_t retrace) {
    if (feed.hook != nullptr) feed.hook(retrace);
    apply_due(feed.script, retrace);
    apply_due(feed.playback, retrace);
}

void reset_input_feed() {
    close_output(feed.record);
    feed = Feed{};
}

} // namespace session
