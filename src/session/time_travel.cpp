#include "session/time_travel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_retrace.h"
#include "host/window.h"
#include "pc/clock.h"
#include "pc/sound_card.h"
#include "session/fiber.h"
#include "session/input_feed.h"
#include "session/scores.h"
#include "session/snapshots.h"
#include "session/trace_file.h"
#include "session/wav.h"
#include "session/whole_state.h"

namespace session::time_travel {

namespace {

// A keyframe each second of the game; all of the last minute or so, and as many older ones
// spread ever wider, so that the memory kept stays bounded however long the run.
constexpr uint32_t keyframe_interval = 70;
constexpr size_t recent_keyframes = 64;
constexpr size_t older_keyframes = 64;
// Buffers of dropped keyframes kept for the next ones.
constexpr size_t spare_buffers = 8;

// Where the run stands besides its whole state: the played-back recording's place, the length of
// the straight line, and how much each output holds.
struct Place {
    uint32_t retrace = 0;
    size_t playback_next = 0;
    size_t line_length = 0;
    off_t record_bytes = 0, trace_bytes = 0;
    WavWriter wav;
    KeptPlace kept; // the run's own recording, kept for its best games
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
    std::vector<uint8_t> start_state; // the run state to start from, when not empty
};

struct Game {
    pc::ProgramMain main = nullptr;
    pc::ProgramStart start;
};

struct TimeTravel {
    bool active = false;
    std::vector<Keyframe> keyframes;
    uint32_t next_keyframe = 1;
    uint32_t older_step = 1; // older keyframes stand on a grid of this many intervals
    std::vector<std::vector<uint8_t>> spares;
    Slot slot;
    Replay replay;
    uint32_t stop_at = 0; // the next retrace at which the game parks; 0 for none
    Tool tool;
    Game game;
    host::window::TravelKeys keys; // the window's, taken at this retrace
    bool rewinding = false;        // Backspace held, as last seen
    pc::AudioSink audio = nullptr; // the audio device, deaf while replaying and rewinding
    std::string off;               // why the window's keys find time travel off, until said
};
TimeTravel travel;

// ---- outputs

Place place_now() {
    Place p;
    p.retrace = pc::retrace_count();
    p.playback_next = playback_source().next;
    p.line_length = straight_line().size();
    p.record_bytes = output_length(recording());
    p.trace_bytes = output_length(trace_output());
    p.wav = run_wav_place();
    p.kept = kept_place();
    return p;
}

// The outputs as they were at the place, and the pictures of later retraces to be taken again.
void go_to_place(const Place& p) {
    playback_source().next = p.playback_next;
    if (recording().fd >= 0) output_cut(recording(), p.record_bytes);
    if (trace_output().fd >= 0) output_cut(trace_output(), p.trace_bytes);
    wav_cut_back(p.wav);
    back_to_kept_place(p.kept);
    take_snapshots_again_after(p.retrace);
}

// Why an output cannot be cut back, or "" when it can.
std::string uncuttable(const OutputFile& out) {
    if (out.fd < 0 || out.seekable) return "";
    return out.name + ": not a regular file, so it cannot be cut back";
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

// The first keyframe stays; behind the recent ones, only those on the grid, which widens when
// they grow too many.
void thin_keyframes() {
    std::vector<Keyframe>& k = travel.keyframes;
    if (k.size() <= 1 + recent_keyframes) return;
    const size_t newest_older = k.size() - recent_keyframes - 1;
    if (newest_older > 0 && !on_older_grid(k[newest_older].place.retrace))
        drop_keyframe(newest_older);
    while (k.size() - 1 - recent_keyframes > older_keyframes) {
        travel.older_step *= 2;
        for (size_t i = k.size() - recent_keyframes - 1; i >= 1; --i) {
            if (!on_older_grid(k[i].place.retrace)) drop_keyframe(i);
        }
    }
}

void add_keyframe() {
    Keyframe k;
    k.state = take_buffer();
    save_whole_state(k.state);
    k.place = place_now();
    travel.keyframes.push_back(std::move(k));
    thin_keyframes();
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

// The audio device hears the game unless the run replays or rewinds.
void hear_if_playing() {
    pc::set_live_output(travel.replay.on || travel.rewinding ? nullptr : travel.audio);
}

void start_replay(std::vector<pc::InputEvent> events, uint32_t until) {
    Replay& r = travel.replay;
    r.on = true;
    r.until = until;
    replay(std::move(events));
    hear_if_playing();
    host::set_host_retrace_quiet(true);
}

void finish_replay() {
    travel.replay.on = false;
    end_replay();
    hear_if_playing();
    host::set_host_retrace_quiet(false);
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
        travel_along(straight_line(), from > rewind_step ? from - rewind_step : 1, from);
        moved = true;
    }
    hear_if_playing();
    if (was_rewinding && !travel.rewinding)
        tell("rewound to retrace " + std::to_string(pc::retrace_count()));
    return moved;
}

// ---- parks

void schedule() {
    const uint32_t now = pc::retrace_count();
    uint32_t next = 0;
    const auto consider = [&next, now](uint32_t retrace) {
        if (retrace > now && (next == 0 || retrace < next)) next = retrace;
    };
    if (travel.active) consider(travel.next_keyframe);
    if (travel.replay.on) consider(travel.replay.until);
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
    bool moved = false;
    if (const TimeTravelLine* due = time_travel_line_due()) {
        const TimeTravelLine line = *due;
        pass_time_travel_line();
        moved = do_line(line);
    }
    if (!moved && !replayed && !travel.replay.on) moved = do_keys();
    if (moved) {
        const uint32_t at = pc::retrace_count();
        travel.next_keyframe = (at / keyframe_interval + 1) * keyframe_interval;
    } else if (travel.active && now >= travel.next_keyframe) {
        add_keyframe();
        travel.next_keyframe = (now / keyframe_interval + 1) * keyframe_interval;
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

} // namespace

// A script that travels says at once when time travel is off; the window, when the player first
// presses one of its keys.
void prepare(const std::vector<const OutputFile*>& outputs, const OutputFile* video) {
    const bool scripted = !script_source().travels.empty();
    const bool wanted = scripted || host::window::is_open();
    travel.audio = pc::current_live_output();
    travel.active = false;
    travel.next_keyframe = 1;
    if (wanted) {
        std::string why;
        for (const OutputFile* out : outputs) {
            if (why.empty()) why = uncuttable(*out);
        }
        if (why.empty() && video != nullptr && video->fd >= 0)
            why = video->name + ": a video cannot be cut back";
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
    schedule();
}

bool active() {
    return travel.active;
}

void run_game(pc::ProgramMain program_main, const pc::ProgramStart& start) {
    travel.game = {program_main, start};
    bool parked =
        travel.tool.start_state.empty() ? fiber::start(game_entry) : start_from_tool_state();
    while (parked) {
        serve();
        parked = fiber::resume();
    }
}

void time_travel_retrace(uint32_t retrace) {
    // The window's keys count while time travel is on; the window keeps them either way.
    if (host::window::is_open()) {
        const host::window::TravelKeys keys = host::window::take_travel_keys();
        const bool pressed = keys.rewinding || keys.saves > 0 || keys.loads > 0;
        if (pressed && !travel.off.empty()) {
            tell(travel.off);
            travel.off.clear();
        }
        if (travel.active && !travel.replay.on) {
            travel.keys.rewinding = keys.rewinding;
            travel.keys.saves += keys.saves;
            travel.keys.loads += keys.loads;
        }
    }
    const bool keys_due =
        travel.keys.saves > 0 || travel.keys.loads > 0 || travel.keys.rewinding || travel.rewinding;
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
