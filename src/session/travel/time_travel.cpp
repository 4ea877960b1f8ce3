#include "session/travel/time_travel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_retrace.h"
#include "host/window.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/sound_card.h"
#include "session/recordings/input_feed.h"
#include "session/recordings/scores.h"
#include "session/travel/fiber.h"
#include "session/travel/whole_state.h"

namespace session::time_travel {

namespace {

// A keyframe each second of the game; all of the last minute or so, and as many older ones
// spread ever wider, so that the memory kept stays bounded however long the run.
constexpr uint32_t keyframe_interval = 70;
constexpr size_t recent_keyframes = 64;
constexpr size_t older_keyframes = 128;
// Buffers of dropped keyframes kept for the next ones.
constexpr size_t spare_buffers = 8;

// Where the run stands besides its whole state: the played-back recording's place, the length of
// the straight line, and where each output stands.
struct Place {
    uint32_t retrace = 0;
    size_t playback_next = 0;
    size_t line_length = 0;
    std::vector<OutputPlace> outputs; // by the run's outputs, in their order
    KeptPlace kept;                   // the run's own recording, kept for its best games
};

struct Keyframe {
    std::vector<uint8_t> state;
    Place place;
};

// The state kept by the last save, with the straight line that led to it.
struct Slot {
    bool kept = false;
    Keyframe frame;
    std::vector<pc::InputEvent> line;
};

struct Replay {
    bool on = false;
    uint32_t until = 0;
};

struct Tool {
    StateTaker take = nullptr;
    uint32_t retrace = 0;
    ViewerSource viewer = nullptr;    // a headless replay's
    std::vector<uint8_t> start_state; // the run state to start from, when not empty
};

struct Game {
    pc::ProgramMain main = nullptr;
    pc::ProgramStart start;
};

// Watching a replay.
struct Watch {
    ViewerSource source = nullptr;
    viewer::Viewer viewer;
    // Whether a seek ahead may restore a keyframe beyond where the run stands, skipping the
    // retraces between: not while they must be run to write the outputs or apply a script.
    bool skip_ahead = false;
    std::vector<host::window::WatchPress> keys; // the window's, taken and not done, last first
    uint32_t last = 0;                          // the run leaves after this retrace (0: no limit)
};

// The recording's mark of a run that went back in time or took over a replay.
struct Mark {
    bool written = false;
    off_t end = 0; // the recording's length just after it
};

// The console's text, held until the end of the retrace in which the program wrote it: the
// program says goodbye just before it leaves, and a leaving the run undoes was never said.
struct Console {
    pc::ConsoleSink sink = nullptr; // where it goes; nullptr: it is not held
    std::string held;
};

struct TimeTravel {
    bool active = false;
    std::vector<Output> outputs; // the run's, as prepared
    std::vector<Keyframe> keyframes;
    uint32_t next_keyframe = 1;
    uint32_t older_step = 1; // older keyframes stand on a grid of this many intervals
    std::vector<std::vector<uint8_t>> spares;
    Slot slot;
    Replay replay;
    uint32_t unseen_until = 0; // the run goes on unseen and unheard up to this retrace
    bool take_over_at_end = false;
    uint32_t taken_over_at = 0; // where a replay was taken over (0: none)
    uint32_t left_before = 0;   // the key of the last leaving undone (0: none)
    std::string played_name;    // the file played back, for messages
    Watch watch;
    uint32_t stop_at = 0; // the next retrace at which the game parks; 0 for none
    Tool tool;
    Game game;
    host::window::TravelKeys keys; // the window's, taken at this retrace
    bool rewinding = false;        // Backspace held, as last seen
    pc::AudioSink audio = nullptr; // the audio device, deaf while replaying and rewinding
    std::string off;               // why the window's keys find time travel off, until said
    Mark mark;
    Console console;
};
TimeTravel travel;

// ---- outputs

Place place_now() {
    Place p;
    p.retrace = pc::retrace_count();
    p.playback_next = playback_source().next;
    p.line_length = straight_line().size();
    for (const Output& out : travel.outputs)
        p.outputs.push_back(out.place != nullptr ? out.place() : OutputPlace{});
    p.kept = kept_place();
    return p;
}

// The recording says once that the run went back in time or took over a replay; a trip back
// past the line, which cuts it away, says it again.
void mark_recording() {
    OutputFile& out = recording();
    if (out.fd < 0) return;
    Mark& m = travel.mark;
    if (m.written && (!out.seekable || output_length(out) >= m.end)) return;
    const std::string line = std::string(assisted_mark) + "\n";
    output_write(out, line.data(), line.size());
    m.written = true;
    m.end = output_length(out);
}

// The run went back in time, or a replay was taken over: the games it keeps from now on are
// assisted, and its recording says so.
void assist() {
    mark_run_assisted();
    mark_recording();
}

// The outputs as they were at the place.
void go_to_place(const Place& p) {
    playback_source().next = p.playback_next;
    for (size_t i = 0; i < travel.outputs.size(); ++i) {
        if (travel.outputs[i].cut_back != nullptr) travel.outputs[i].cut_back(p.outputs[i]);
    }
    back_to_kept_place(p.kept);
}

// ---- keyframes

std::vector<uint8_t> take_buffer() {
    if (travel.spares.empty()) return {};
    std::vector<uint8_t> b = std::move(travel.spares.back());
    travel.spares.pop_back();
    return b;
}

void drop_keyframe(size_t index) {
    if (travel.spares.size() < spare_buffers)
        travel.spares.push_back(std::move(travel.keyframes[index].state));
    travel.keyframes.erase(travel.keyframes.begin() + static_cast<std::ptrdiff_t>(index));
}

void drop_keyframes_after(uint32_t retrace) {
    while (!travel.keyframes.empty() && travel.keyframes.back().place.retrace > retrace)
        drop_keyframe(travel.keyframes.size() - 1);
}

bool on_older_grid(uint32_t retrace) {
    return (retrace / keyframe_interval) % travel.older_step == 0;
}

size_t keyframes_on_grid() {
    size_t n = 0;
    for (const Keyframe& k : travel.keyframes) n += on_older_grid(k.place.retrace) ? 1 : 0;
    return n;
}

uint32_t distance(uint32_t a, uint32_t b) {
    return a > b ? a - b : b - a;
}

// The keyframes stand on a grid that widens when they grow too many (the first, at retrace 1,
// is always on it), and besides it the ones nearest to where the run stands. Playing, those are
// the latest: every second of the last minute or so. Watching a replay, they follow the viewer.
void thin_keyframes(uint32_t now) {
    while (keyframes_on_grid() > older_keyframes) travel.older_step *= 2;
    for (;;) {
        size_t off_grid = 0, farthest = 0;
        uint32_t farthest_distance = 0;
        for (size_t i = 0; i < travel.keyframes.size(); ++i) {
            const uint32_t retrace = travel.keyframes[i].place.retrace;
            if (on_older_grid(retrace)) continue;
            ++off_grid;
            if (distance(retrace, now) > farthest_distance) {
                farthest_distance = distance(retrace, now);
                farthest = i;
            }
        }
        if (off_grid <= recent_keyframes) return;
        drop_keyframe(farthest);
    }
}

// A keyframe of this retrace, in its place among the others, unless one is kept already (a
// replay watched again passes the same retraces).
void add_keyframe() {
    const uint32_t now = pc::retrace_count();
    std::vector<Keyframe>& kept = travel.keyframes;
    const auto at =
        std::lower_bound(kept.begin(), kept.end(), now, [](const Keyframe& k, uint32_t retrace) {
            return k.place.retrace < retrace;
        });
    if (at != kept.end() && at->place.retrace == now) return;
    Keyframe k;
    k.state = take_buffer();
    save_whole_state(k.state);
    k.place = place_now();
    kept.insert(at, std::move(k));
    thin_keyframes(now);
}

// The latest keyframe at or before the retrace; the first one stands at retrace 1.
size_t keyframe_before(uint32_t retrace) {
    size_t found = 0;
    for (size_t i = 0; i < travel.keyframes.size(); ++i) {
        if (travel.keyframes[i].place.retrace <= retrace) found = i;
    }
    return found;
}

// ---- going back

void restore(const Keyframe& k) {
    std::string error;
    if (!restore_whole_state(k.state, error)) {
        // A state of this very process: only a fault of the program can bring this.
        std::fprintf(stderr, "glouto: time travel: %s\n", error.c_str());
        std::abort();
    }
    go_to_place(k.place);
}

bool watching() {
    return travel.watch.viewer.on;
}

bool unseen() {
    return travel.replay.on || travel.unseen_until != 0;
}

// The audio device hears the game unless the run replays, rewinds, goes on unseen, or a replay
// is watched at another speed than the game's.
void hear_if_playing() {
    const bool other_speed = watching() && travel.watch.viewer.speed != viewer::normal_speed;
    const bool deaf = unseen() || travel.rewinding || other_speed;
    pc::set_live_output(deaf ? nullptr : travel.audio);
}

// Nothing is shown, paced or heard while the run replays or goes on unseen.
void quiet_while_unseen() {
    hear_if_playing();
    host::set_host_retrace_quiet(unseen());
}

void start_replay(std::vector<pc::InputEvent> events, uint32_t until) {
    Replay& r = travel.replay;
    r.on = true;
    r.until = until;
    replay(std::move(events));
    quiet_while_unseen();
}

void finish_replay() {
    travel.replay.on = false;
    end_replay();
    quiet_while_unseen();
}

// The run goes on as it would, up to the retrace, unseen and unheard.
void go_unseen(uint32_t until) {
    travel.unseen_until = until;
    quiet_while_unseen();
}

void end_unseen() {
    travel.unseen_until = 0;
    quiet_while_unseen();
}

// The events of a straight line after keyframe `from`, up to the end of retrace `until`.
std::vector<pc::InputEvent> events_between(const std::vector<pc::InputEvent>& line,
                                           const Keyframe& from, uint32_t until) {
    std::vector<pc::InputEvent> events;
    for (size_t i = from.place.line_length; i < line.size() && line[i].frame <= until; ++i)
        events.push_back(line[i]);
    return events;
}

// Back to retrace `to` of a straight line that agrees with the one run so far up to the keyframe
// it starts from: that keyframe restored, then the line replayed up to `to`.
void travel_along(const std::vector<pc::InputEvent>& line, uint32_t to, uint32_t common) {
    const size_t index = keyframe_before(std::min(to, common));
    std::vector<pc::InputEvent> events = events_between(line, travel.keyframes[index], to);
    const uint32_t from = travel.keyframes[index].place.retrace;
    drop_keyframes_after(from);
    restore(travel.keyframes[index]);
    straight_line().resize(travel.keyframes[index].place.line_length);
    assist();
    if (from < to) start_replay(std::move(events), to);
}

bool same_event(const pc::InputEvent& a, const pc::InputEvent& b) {
    return a.frame == b.frame && a.kind == b.kind && a.key == b.key && a.x == b.x && a.y == b.y &&
           a.down == b.down;
}

// The last retrace up to which two straight lines give the same game: the same events at the
// same retraces, as far as both have run. Every line shares retrace 1, as nothing travels before
// it ends.
uint32_t common_retrace(const std::vector<pc::InputEvent>& a, uint32_t a_end,
                        const std::vector<pc::InputEvent>& b, uint32_t b_end) {
    const uint32_t both = std::min(a_end, b_end);
    for (size_t i = 0;; ++i) {
        const bool in_a = i < a.size() && a[i].frame <= both;
        const bool in_b = i < b.size() && b[i].frame <= both;
        if (!in_a && !in_b) return both;
        if (in_a && in_b && same_event(a[i], b[i])) continue;
        const uint32_t first = std::min(in_a ? a[i].frame : both, in_b ? b[i].frame : both);
        return std::max<uint32_t>(first - 1, 1);
    }
}

bool load_slot() {
    const Slot& s = travel.slot;
    if (!s.kept) return false;
    const uint32_t saved = s.frame.place.retrace;
    const uint32_t common = common_retrace(straight_line(), pc::retrace_count(), s.line, saved);
    if (common >= saved) {
        // The state kept lies on the line run so far: the outputs up to it still hold.
        drop_keyframes_after(saved);
        restore(s.frame);
        straight_line() = s.line;
        assist();
        return true;
    }
    travel_along(s.line, saved, common);
    return true;
}

void save_slot() {
    Slot& s = travel.slot;
    s.kept = true;
    save_whole_state(s.frame.state);
    s.frame.place = place_now();
    s.line = straight_line();
}

// Does the script's line that is due; true when the run went to another retrace.
bool do_line(const TimeTravelLine& line) {
    switch (line.kind) {
    case TimeTravelLine::Kind::save: save_slot(); return false;
    case TimeTravelLine::Kind::load: return load_slot();
    case TimeTravelLine::Kind::rewind:
        travel_along(straight_line(), line.to, pc::retrace_count());
        return true;
    }
    return false;
}

// ---- the window's keys

// Says what became of a key of time travel: in the title, for the player, and on stderr.
void tell(const std::string& what) {
    std::fprintf(stderr, "glouto: %s\n", what.c_str());
    host::window::show_message(what);
}

// One step of a rewind while Backspace is held: three retraces back, so that with the retrace
// the game then plays the picture goes back two retraces a frame, twice the game's speed.
constexpr uint32_t rewind_step = 3;

// The window's keys of time travel; true when the run went to another retrace.
bool do_keys() {
    const host::window::TravelKeys keys = travel.keys;
    travel.keys = {};
    const uint32_t now = pc::retrace_count();
    if (keys.saves > 0) {
        save_slot();
        tell("state of retrace " + std::to_string(now) + " saved (F9 goes back to it)");
    }
    bool moved = false;
    if (keys.loads > 0) {
        moved = load_slot();
        tell(moved ? "back to the state of retrace " + std::to_string(pc::retrace_count())
                   : "nothing saved to go back to (F5 saves)");
    }
    const bool was_rewinding = travel.rewinding;
    travel.rewinding = keys.rewinding;
    if (travel.rewinding && !moved && pc::retrace_count() > 1) {
        const uint32_t from = pc::retrace_count();
        const uint32_t to = from > rewind_step ? from - rewind_step : 1;
        travel_along(straight_line(), to, from);
        moved = true;
        // Said in the title alone: a line a step would flood stderr.
        host::window::show_message("going back in time: retrace " + std::to_string(to) +
                                   " (let go of Backspace to play on)");
    }
    hear_if_playing();
    if (was_rewinding && !travel.rewinding)
        tell("rewound to retrace " + std::to_string(pc::retrace_count()));
    return moved;
}

// ---- watching a replay

std::string off_line() {
    return travel.off.empty() ? "time travel is off for this run" : travel.off;
}

// Whether a seek ahead may restore the keyframe: the retraces it skips hold nothing the run
// must do as it passes them.
bool may_skip_to(const Keyframe& k) {
    return travel.watch.skip_ahead && k.place.line_length == straight_line().size();
}

// To retrace `to` of the replay: back, by the keyframe before it and the replay from there;
// ahead, by running on unseen, or by a keyframe beyond where the run stands when one is kept.
// True when the run went back to a state.
bool watch_seek(uint32_t to) {
    const uint32_t now = pc::retrace_count();
    if (!travel.active) {
        if (to > now) {
            go_unseen(to);
        } else {
            tell(off_line());
        }
        return false;
    }
    const Keyframe& k = travel.keyframes[keyframe_before(to)];
    const bool back = to < now;
    if (!back && !(k.place.retrace > now && may_skip_to(k))) {
        go_unseen(to);
        return false;
    }
    std::vector<pc::InputEvent> events = events_between(straight_line(), k, to);
    const uint32_t from = k.place.retrace;
    restore(k);
    straight_line().resize(k.place.line_length);
    if (from < to) start_replay(std::move(events), to);
    return true;
}

// Where the replay stands, in the title and, where the window has one, its viewer bar.
void show_viewer(uint32_t now) {
    const viewer::Viewer& v = travel.watch.viewer;
    host::window::set_status(viewer::status_text(v, now));
    host::window::show_watch({now, v.end, viewer::speed_eighths[v.speed], v.paused});
}

// The viewer's pace: the game's own while it holds, so that its keys answer at once.
void pace_watching(uint32_t now) {
    host::set_host_speed(viewer::pace_eighths(travel.watch.viewer, now));
    hear_if_playing();
    show_viewer(now);
}

// Enter, or the end of --continue's recording: the replay stops here and live input goes on.
// The recording holds the replay's events up to here, then the player's.
void take_over() {
    const uint32_t now = pc::retrace_count();
    travel.watch.viewer.on = false;
    travel.take_over_at_end = false;
    travel.taken_over_at = now;
    host::window::keep_watch_keys(false);
    host::window::set_status("");
    host::set_host_speed(viewer::speed_eighths[viewer::normal_speed]);
    EventSource& played = playback_source();
    played.events.resize(played.next);
    drop_keyframes_after(now);
    host::set_live_input(deliver);
    // The recording of a game played on from another's replay shows no seam.
    assist();
    hear_if_playing();
    if (host::window::is_open()) tell("you play on from retrace " + std::to_string(now));
}

// The viewer's commands, and its wait while paused or at the end; true when the run went back
// to a state.
bool watch() {
    Watch& w = travel.watch;
    bool back = false;
    for (;;) {
        const uint32_t now = pc::retrace_count();
        viewer::Request request;
        while (w.source(request)) {
            const viewer::Move move = viewer::apply(w.viewer, request, now);
            if (move.take_over) {
                take_over();
                return back;
            }
            if (move.leave) {
                pc::request_leave();
                return back;
            }
            if (move.to == 0) continue;
            back = watch_seek(move.to) || back;
            show_viewer(move.to);
            // The game runs to the retrace asked for; a keyframe of that very retrace puts the
            // run there at once.
            if (unseen()) return back;
            break;
        }
        if (pc::retrace_count() != now) continue;
        pace_watching(now);
        const bool leaving = pc::leave_requested() || (w.last != 0 && now >= w.last);
        if (!viewer::holds(w.viewer, now) || leaving) return back;
        host::host_idle();
    }
}

// ---- a replay that would leave the program

// The retrace of the last key press among the first `count` events (0: none).
uint32_t last_press(const std::vector<pc::InputEvent>& events, size_t count) {
    for (size_t i = count; i > 0; --i) {
        if (events[i - 1].kind == pc::InputEvent::Kind::press) return events[i - 1].frame;
    }
    return 0;
}

// The retrace of the replay's last key press when that key, and no other, may have led the
// program to leave; 0 otherwise. A key before retrace 2 has no retrace before it to go back to.
uint32_t replays_leaving_key() {
    const EventSource& played = playback_source();
    const uint32_t key = last_press(played.events, played.next);
    if (key < 2 || (travel.left_before != 0 && key >= travel.left_before)) return 0;
    // Without time travel no straight line is kept: the replay alone was playing only until the
    // take-over's retrace ended.
    if (!travel.active)
        return travel.take_over_at_end || pc::retrace_count() <= travel.taken_over_at ? key : 0;
    const std::vector<pc::InputEvent>& line = straight_line();
    return key >= last_press(line, line.size()) ? key : 0;
}

// The program left by itself (no signal, closed window nor --frames) where live input was to play
// on from a replay, and the last key it was given was the replay's (Escape at the title): the
// replayed part never leaves the program. The run goes back to the retrace before that key and
// takes over there, so that the recording holds the replay's events up to there, then the
// player's. Should the program leave again, on an earlier key of the replay (the later one was
// not what left it), the run goes back before that one. True when the run went back.
bool back_before_leaving() {
    if (pc::leave_requested() || (travel.taken_over_at == 0 && !travel.take_over_at_end))
        return false;
    const uint32_t key = replays_leaving_key();
    if (key == 0) return false;
    if (!travel.active) {
        std::fprintf(stderr,
                     "glouto: %s: its run left the program at retrace %u; %s, so the run cannot "
                     "go back to play on before it\n",
                     travel.played_name.c_str(), pc::retrace_count(), off_line().c_str());
        return false;
    }
    travel.left_before = key;
    travel.console.held.clear(); // the goodbye of a leaving undone
    const uint32_t to = key - 1;
    travel_along(straight_line(), to, to);
    travel.next_keyframe = (pc::retrace_count() / keyframe_interval + 1) * keyframe_interval;
    travel.take_over_at_end = true;
    go_unseen(to);
    return true;
}

// ---- the console

void hold_console_text(const char* text) {
    travel.console.held += text;
}

void pass_console_text() {
    Console& c = travel.console;
    if (c.sink == nullptr || c.held.empty()) return;
    const std::string text = std::move(c.held);
    c.held.clear();
    c.sink(text.c_str());
}

} // namespace

bool window_viewer(viewer::Request& request) {
    std::vector<host::window::WatchPress>& pending = travel.watch.keys;
    if (pending.empty()) {
        pending = host::window::take_watch_keys();
        std::reverse(pending.begin(), pending.end());
    }
    if (pending.empty()) return false;
    const host::window::WatchPress press = pending.back();
    pending.pop_back();
    request = viewer::request_of(press);
    return true;
}

namespace {

// ---- parks

void schedule() {
    const uint32_t now = pc::retrace_count();
    uint32_t next = 0;
    const auto consider = [&next, now](uint32_t retrace) {
        if (retrace > now && (next == 0 || retrace < next)) next = retrace;
    };
    if (travel.active) consider(travel.next_keyframe);
    if (travel.replay.on) consider(travel.replay.until);
    if (travel.unseen_until != 0) consider(travel.unseen_until);
    if (travel.tool.take != nullptr) consider(travel.tool.retrace);
    travel.stop_at = next;
}

// Where the input files stand, before the whole state in a run state.
constexpr size_t run_state_places = 3;
constexpr size_t run_state_header = run_state_places * sizeof(uint64_t);

std::vector<uint8_t> run_state_now() {
    std::vector<uint8_t> state;
    save_whole_state(state);
    const uint64_t places[run_state_places] = {script_source().next, script_source().next_travel,
                                               playback_source().next};
    const auto* p = reinterpret_cast<const uint8_t*>(places);
    state.insert(state.begin(), p, p + sizeof places);
    return state;
}

void serve() {
    const uint32_t now = pc::retrace_count();
    if (travel.tool.take != nullptr && now == travel.tool.retrace) {
        const StateTaker take = travel.tool.take;
        travel.tool.take = nullptr;
        take(run_state_now());
    }
    // The window's keys were not read in a replay: they wait for the next retrace.
    const bool replayed = travel.replay.on && now == travel.replay.until;
    if (replayed) finish_replay();
    if (travel.unseen_until != 0 && now >= travel.unseen_until) {
        end_unseen();
        if (travel.take_over_at_end) take_over();
    }
    // The keyframe of this retrace first, so that every move has one to start from (one beyond
    // the retrace a move goes back to is dropped with the others).
    if (travel.active && now >= travel.next_keyframe) {
        add_keyframe();
        travel.next_keyframe = (now / keyframe_interval + 1) * keyframe_interval;
    }
    bool moved = false;
    if (const TimeTravelLine* due = time_travel_line_due()) {
        const TimeTravelLine line = *due;
        pass_time_travel_line();
        moved = do_line(line);
    }
    if (watching()) {
        // The viewer answers at the end of a seek, so that a paused replay stops right there.
        if (!moved && !unseen()) moved = watch();
    } else if (!moved && !replayed && !travel.replay.on) {
        moved = do_keys();
    }
    if (moved) {
        const uint32_t at = pc::retrace_count();
        travel.next_keyframe = (at / keyframe_interval + 1) * keyframe_interval;
    }
    schedule();
}

void game_entry() {
    travel.game.main(travel.game.start);
}

bool start_from_tool_state() {
    const std::vector<uint8_t>& bytes = travel.tool.start_state;
    uint64_t places[run_state_places];
    std::memcpy(places, bytes.data(), sizeof places);
    const std::vector<uint8_t> state(bytes.begin() + run_state_header, bytes.end());
    std::string error;
    if (!restore_whole_state(state, error)) return false;
    EventSource& script = script_source();
    script.next = static_cast<size_t>(std::min<uint64_t>(places[0], script.events.size()));
    script.next_travel = static_cast<size_t>(std::min<uint64_t>(places[1], script.travels.size()));
    playback_source().next =
        static_cast<size_t>(std::min<uint64_t>(places[2], playback_source().events.size()));
    travel.tool.start_state.clear();
    schedule();
    return fiber::resume();
}

// Watching, starting at a retrace, playing on from the end.
void prepare_plan(const Plan& plan) {
    if (plan.watch != nullptr) {
        Watch& w = travel.watch;
        w.source = plan.watch;
        w.viewer.on = true;
        w.viewer.end = std::max<uint32_t>(plan.end, 1);
        w.last = plan.last_retrace;
        bool writes = !script_source().events.empty();
        for (const Output& out : travel.outputs) writes = writes || out.written();
        w.skip_ahead = !writes;
        host::window::keep_watch_keys(true);
    }
    if (plan.take_over_at_end) {
        travel.take_over_at_end = true;
        go_unseen(std::max<uint32_t>(plan.end, 1));
    } else if (plan.start_at > 1) {
        go_unseen(plan.start_at);
    }
    // A run that may take over a replay may yet undo a leaving.
    travel.played_name = plan.played;
    if (plan.console != nullptr && (plan.take_over_at_end || plan.watch != nullptr)) {
        travel.console.sink = plan.console;
        pc::set_console(hold_console_text);
    }
}

} // namespace

// A script that travels says at once when time travel is off; the window, when the player first
// presses one of its keys.
void prepare(const std::vector<Output>& outputs, const Plan& plan) {
    const bool scripted = !script_source().travels.empty();
    // --continue may have to go back to before a key that left the program.
    const bool wanted =
        scripted || host::window::is_open() || plan.watch != nullptr || plan.take_over_at_end;
    travel.audio = pc::current_live_output();
    travel.active = false;
    travel.next_keyframe = 1;
    travel.outputs = outputs;
    if (wanted) {
        std::string why;
        for (const Output& out : outputs) {
            if (why.empty()) why = out.uncuttable();
        }
        if (why.empty() && !fiber::frames_on_stack())
            why = "the sanitizer keeps the game's locals off its stack";
        if (why.empty()) {
            travel.active = true;
            set_time_travel_on(true);
        } else if (scripted) {
            std::fprintf(stderr, "glouto: %s; time travel is off for this run\n", why.c_str());
        } else {
            travel.off = why + "; time travel is off for this run";
        }
    }
    prepare_plan(plan);
    // A run played from a file marked assisted is assisted too: its recording would be that file.
    if (plan.assisted) assist();
    schedule();
}

bool active() {
    return travel.active;
}

void run_game(pc::ProgramMain program_main, const pc::ProgramStart& start) {
    travel.game = {program_main, start};
    bool parked =
        travel.tool.start_state.empty() ? fiber::start(game_entry) : start_from_tool_state();
    for (;;) {
        while (parked) {
            serve();
            parked = fiber::resume();
        }
        // Gone back before the key that left, the game is parked at a keyframe.
        if (!back_before_leaving()) break;
        parked = true;
    }
    pass_console_text();
}

void time_travel_retrace(uint32_t retrace) {
    pass_console_text();
    // The window's keys count while time travel is on; the window keeps them either way.
    if (host::window::is_open()) {
        const host::window::TravelKeys keys = host::window::take_travel_keys();
        const bool pressed = keys.rewinding || keys.saves > 0 || keys.loads > 0;
        if (pressed && !travel.off.empty()) {
            tell(travel.off);
            travel.off.clear();
        }
        if (travel.active && !travel.replay.on && !watching()) {
            travel.keys.rewinding = keys.rewinding;
            travel.keys.saves += keys.saves;
            travel.keys.loads += keys.loads;
        }
    }
    const bool keys_due = travel.keys.saves > 0 || travel.keys.loads > 0 || travel.keys.rewinding ||
                          travel.rewinding || (watching() && !unseen());
    const bool due = retrace == travel.stop_at || time_travel_line_due() != nullptr || keys_due;
    if (!due || pc::leave_requested() || !fiber::on_game_stack()) return;
    fiber::park();
}

void take_state_at(uint32_t retrace, StateTaker take) {
    travel.tool.take = take;
    travel.tool.retrace = retrace;
    schedule();
}

bool fits(const std::vector<uint8_t>& run_state, std::string& error) {
    if (run_state.size() < run_state_header) {
        error = "not a saved state of this program";
        return false;
    }
    const std::vector<uint8_t> state(run_state.begin() + run_state_header, run_state.end());
    return whole_state_fits(state, error);
}

void start_from(const std::vector<uint8_t>& run_state) {
    travel.tool.start_state = run_state;
}

void watch_headless_with(ViewerSource source) {
    travel.tool.viewer = source;
}

ViewerSource headless_viewer() {
    return travel.tool.viewer;
}

size_t keyframes_kept() {
    return travel.keyframes.size();
}

size_t keyframe_bytes() {
    size_t total = 0;
    for (const Keyframe& k : travel.keyframes) total += k.state.size();
    return total;
}

void reset_time_travel() {
    if (travel.replay.on) finish_replay();
    travel = TimeTravel{};
}

} // namespace session::time_travel
