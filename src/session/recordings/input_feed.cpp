#include "session/recordings/input_feed.h"

#include <string>

#include "session/recordings/scores.h"
#include "session/recordings/script.h"

namespace session {

namespace {

struct Replay {
    bool on = false;
    std::vector<pc::InputEvent> events;
    size_t next = 0;
};

struct Feed {
    EventSource script, playback;
    OutputFile record;
    InputHook hook = nullptr;
    bool time_travel = false;
    bool line_due = false;
    std::vector<pc::InputEvent> line;
    Replay replay;
};
Feed feed;

// A played-back event comes again from its file after a rewind, so it is not part of the line.
void deliver_played(const pc::InputEvent& e) {
    pc::apply_event(e);
    if (feed.record.fd < 0 && !keeping_games()) return;
    const std::string line = format_event(e) + "\n";
    if (feed.record.fd >= 0) output_write(feed.record, line.data(), line.size());
    keep_event_line(line);
}

// The source's next time travel line, when it stands before its next event: the events after
// it wait for it.
const TimeTravelLine* line_ahead(const EventSource& source) {
    if (source.next_travel >= source.travels.size()) return nullptr;
    const TimeTravelLine& line = source.travels[source.next_travel];
    return line.before == source.next ? &line : nullptr;
}

// Applies the events of one source that fall at this retrace, in file order. A time travel line
// that falls now ends them: it is done as the retrace completes, and the source then moves past
// it (with time travel off it does nothing, and the events after it go on).
void apply_due(EventSource& source, uint32_t retrace, bool played) {
    for (;;) {
        if (const TimeTravelLine* line = line_ahead(source)) {
            if (line->frame > retrace) return;
            if (feed.time_travel) {
                feed.line_due = true;
                return;
            }
            ++source.next_travel;
            continue;
        }
        if (source.next >= source.events.size() || source.events[source.next].frame > retrace)
            return;
        pc::InputEvent e = source.events[source.next++];
        e.frame = retrace;
        played ? deliver_played(e) : deliver(e);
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
    deliver_played(e);
    if (feed.time_travel) feed.line.push_back(e);
}

void set_input_hook(InputHook hook) {
    feed.hook = hook;
}

void input_feed_retrace(uint32_t retrace) {
    Replay& r = feed.replay;
    if (r.on) {
        while (r.next < r.events.size() && r.events[r.next].frame <= retrace)
            deliver(r.events[r.next++]);
    } else {
        if (feed.hook != nullptr) feed.hook(retrace);
        apply_due(feed.script, retrace, false);
    }
    apply_due(feed.playback, retrace, true);
}

void set_time_travel_on(bool on) {
    feed.time_travel = on;
}

const TimeTravelLine* time_travel_line_due() {
    return feed.line_due ? &feed.script.travels[feed.script.next_travel] : nullptr;
}

void pass_time_travel_line() {
    if (!feed.line_due) return;
    feed.line_due = false;
    ++feed.script.next_travel;
}

std::vector<pc::InputEvent>& straight_line() {
    return feed.line;
}

void replay(std::vector<pc::InputEvent> events) {
    feed.replay = Replay{true, std::move(events), 0};
}

bool replaying() {
    return feed.replay.on;
}

void end_replay() {
    feed.replay = Replay{};
}

void reset_input_feed() {
    close_output(feed.record);
    feed = Feed{};
}

} // namespace session
