// The page as the window: the canvas shows the picture, the page's keys and controllers are the
// live input, and retraces are paced on the page's clock, 70 a second whatever the display's
// rate. The program yields to the page inside wait_retrace, so the game's frame loops run as
// they are.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/picture.h"
#include "host/player_settings.h"
#include "host/recolour.h"
#include "host/stick.h"
#include "host/web/host.h"
#include "host/window.h"
#include "pc/clock.h"
#include "pc/key_names.h"
#include "pc/vga.h"

namespace host::window {

namespace {

constexpr double ms_per_retrace = 1000.0 / pc::retraces_per_second;
constexpr double ns_per_ms = 1e6;
// Fell behind by this much (a hidden tab, a busy page): pace afresh from now instead of
// catching up every retrace missed.
constexpr double resync_after_ms = 100.0;
// Without pacing the program still hands the page its turn this often, so that the page stays
// alive and shows the picture; the clock is read every so many retraces only.
constexpr double fast_slice_ms = 15.0;
constexpr uint32_t fast_clock_period = 32;
constexpr int key_name_size = 32;
constexpr int game_pace_eighths = 8; // the game's own pace, in eighths
constexpr int watch_keys = static_cast<int>(WatchKey::scrub) + 1;
constexpr uint32_t opaque = 0xFF000000u; // RGBA bytes in memory: alpha in the top byte

struct Page {
    bool open = false;
    uint32_t last_retrace = 0; // the run's last retrace (0: no limit)
    bool fast = false;
    double start_ms = 0;
    uint64_t paced = 0;
    int pace_eighths = game_pace_eighths;
    uint32_t paced_retrace = 0; // the retrace of the last pace: the same again while paused
    double last_yield_ms = 0;
    uint32_t shown_generation = 0;
    bool converted = false; // a picture waits in `rgba` for the canvas
    RowSpan waiting;        // its rows that the canvas has not got yet
    ShownPicture shown;     // what `rgba` holds
    bool turn_due = false;  // without pacing: the page has its turn at the next retrace
    stick::PadState pad;    // what the game has been told of the page's controller
    uint32_t rgba[pc::screen_width * pc::screen_height] = {};
};

Page page;
WebInbox inbox;

// What the program said for the title and the viewer bar since the page's last turn. Watching,
// it says so at every retrace, thousands of times a second without pacing; the page shows only
// what stands when it has its turn, so it is told then.
struct Told {
    bool status_due = false;
    std::string status;
    bool watch_due = false;
    WatchShown watch;
};
Told told;

void tell_page() {
    if (told.status_due) glouto_web_set_status(told.status.c_str());
    if (told.watch_due) {
        const WatchShown& w = told.watch;
        glouto_web_show_watch(w.retrace, w.end, w.speed_eighths, w.paused ? 1 : 0);
    }
    told.status_due = told.watch_due = false;
}

void show_waiting_picture() {
    if (!page.converted) return;
    glouto_web_show(page.rgba, page.waiting.first, page.waiting.end);
    page.converted = false;
    page.waiting = RowSpan{};
}

// The page has its turn, until its next animation frame or for `ms` at most.
void page_turn(double ms) {
    tell_page();
    show_waiting_picture();
    glouto_web_next_frame(ms);
}

void convert() {
    uint32_t lut[256];
    uint8_t d[dac_bytes]; // the DAC's colours as the player's palette shows them
    recolour_dac(pc::dac(), player_settings().palette, d);
    for (int i = 0; i < 256; ++i) {
        lut[i] = opaque | static_cast<uint32_t>(pc::dac_to_8bit(d[3 * i + 2])) << 16 |
                 static_cast<uint32_t>(pc::dac_to_8bit(d[3 * i + 1])) << 8 |
                 pc::dac_to_8bit(d[3 * i]);
    }
    // `rgba` keeps the whole picture: only the rows written since the last conversion change,
    // unless the DAC did.
    const RowSpan rows = convert_changed_rows(
        reinterpret_cast<uint8_t*>(page.rgba), pc::screen_width * 4,
        Rect{0, 0, pc::screen_width, pc::screen_height}, lut, false, page.shown);
    if (rows.end == rows.first) return;
    RowSpan& waiting = page.waiting;
    waiting.first = page.converted ? std::min(waiting.first, rows.first) : rows.first;
    waiting.end = page.converted ? std::max(waiting.end, rows.end) : rows.end;
    page.converted = true;
}

// The program's last retrace: its picture stays on the canvas.
bool last_retrace() {
    const uint32_t last = page.last_retrace;
    return pc::leave_requested() || (last != 0 && pc::retrace_count() >= last);
}

void read_keys(std::vector<pc::InputEvent>& live) {
    char name[key_name_size];
    for (int kind; (kind = glouto_web_next_key(name, sizeof name)) != 0;) {
        pc::InputEvent e;
        if (!pc::key_from_name(name, e.key)) continue; // a key this machine has no code for
        e.key = pc_code_of_host_key(player_settings(), e.key);
        if (e.key == 0) continue; // its PC key was given to another key
        e.kind = kind == 1 ? pc::InputEvent::Kind::press : pc::InputEvent::Kind::release;
        live.push_back(e);
    }
}

void read_gamepad(std::vector<pc::InputEvent>& live) {
    WebPad pad{};
    if (glouto_web_gamepad(&pad) == 0) {
        stick::pad_gone(page.pad, live);
        return;
    }
    stick::PadReading r;
    r.x = stick::axis_or_pad(pad.x, pad.left != 0, pad.right != 0);
    r.y = stick::axis_or_pad(pad.y, pad.up != 0, pad.down != 0);
    const auto held = [&pad](PadRole role) {
        return (pad.buttons >> static_cast<int>(pad_button_of(player_settings(), role)) & 1) != 0;
    };
    r.fire = held(PadRole::fire);
    r.keys[stick::pad_start] = held(PadRole::start);
    r.keys[stick::pad_back] = held(PadRole::back);
    r.keys[stick::pad_north] = held(PadRole::joystick);
    stick::pad_stick_event(r, page.pad, live);
    stick::pad_key_events(r, page.pad, live);
    stick::pad_fire_event(r, page.pad, live);
}

void pace_fast() {
    if (!page.turn_due) return;
    page.turn_due = false;
    tell_page();
    show_waiting_picture();
    glouto_web_yield();
    page.last_yield_ms = glouto_web_now();
}

bool fast_turn_due() {
    return pc::retrace_count() % fast_clock_period == 0 &&
           glouto_web_now() - page.last_yield_ms >= fast_slice_ms;
}

// A paused replay without pacing: the retrace stands, so the page shows its picture and waits a
// retrace's time for the viewer's keys instead of spinning.
void idle_fast() {
    const uint32_t generation = pc::display_generation();
    if (generation != page.shown_generation) {
        page.shown_generation = generation;
        convert();
    }
    page_turn(ms_per_retrace);
    page.last_yield_ms = glouto_web_now();
}

// While the page's settings panel is open the game runs no retrace: the page hands the program
// its turn when the panel closes, and the pace starts afresh from then.
void wait_for_panel() {
    if (inbox.panel == 0) return;
    while (inbox.panel != 0) page_turn(ms_per_retrace);
    page.start_ms = page.last_yield_ms = glouto_web_now();
    page.paced = 0;
}

// A list of the window's key table as the page reads it: the names, space-separated.
template <size_t n> std::string spaced(const std::array<const char*, n>& names) {
    std::string text;
    for (const char* name : names) {
        if (name == nullptr) continue;
        if (!text.empty()) text += ' ';
        text += name;
    }
    return text;
}
} // namespace

bool open(const WindowOptions& options, std::string&) {
    std::memset(&page, 0, sizeof page);
    told = Told{};
    page.pad = stick::PadState{};
    page.open = true;
    page.pace_eighths = game_pace_eighths;
    page.last_retrace = options.last_retrace;
    glouto_web_open(&inbox);
    page.fast = glouto_web_fast() != 0;
    page.start_ms = page.last_yield_ms = glouto_web_now();
    return true;
}

void close() {
    if (!page.open) return;
    tell_page();
    show_waiting_picture();
    page.open = false;
}

bool is_open() {
    return page.open;
}

bool available(std::string&) {
    return true;
}

// The page keeps no settings file: its size is the page's, fullscreen is the page's button.
WindowChanges changes() {
    return WindowChanges{};
}

// The page's display does not go away under it: closing the page ends everything.
bool display_lost() {
    return false;
}

// The canvas keeps its picture when the page is covered or resized.
void redraw_if_asked() {}

std::FILE* timing_log() {
    return nullptr;
}

// The page keeps Backspace, F5 and F9 from the game (host.js).
TravelKeys take_travel_keys() {
    if (inbox.travel == 0) return TravelKeys{false, 0, 0};
    WebTravelKeys keys{};
    glouto_web_take_travel_keys(&keys);
    return TravelKeys{keys.rewinding != 0, keys.saves, keys.loads};
}

// In the page's title, as the window's: "GLOUTO - text" for a moment.
void show_message(const std::string& text) {
    glouto_web_show_message(text.c_str());
}

void set_status(const std::string& text) {
    if (text == told.status) return;
    told.status = text;
    told.status_due = true;
}

void show_in_game(bool on) {
    glouto_web_show_in_game(on ? 1 : 0);
}

// The page keeps the viewer's keys (host.js), bound as the window's table says, and shows its bar
// while watching.
void keep_watch_keys(bool keep) {
    told.watch_due = false;
    for (size_t i = 0; i < std::size(watch_key_bindings); ++i) {
        const WatchKeyBinding& b = watch_key_bindings[i];
        glouto_web_bind_watch_key(static_cast<int>(i), b.name, b.repeats ? 1 : 0,
                                  spaced(b.page_places).c_str(), spaced(b.page_characters).c_str());
    }
    glouto_web_keep_watch_keys(keep ? 1 : 0);
}

std::vector<WatchPress> take_watch_keys() {
    std::vector<WatchPress> presses;
    uint32_t retrace = 0;
    for (int key; (key = glouto_web_next_watch_press(&retrace)) != 0;) {
        if (key > watch_keys) continue;
        presses.push_back({static_cast<WatchKey>(key - 1), retrace});
    }
    return presses;
}

void show_watch(const WatchShown& shown) {
    told.watch = shown;
    told.watch_due = true;
}

// Faster or slower than the game; without pacing (fast=1) as fast as ever.
void set_pace_eighths(int eighths) {
    if (eighths == page.pace_eighths || eighths <= 0) return;
    page.pace_eighths = eighths;
    page.start_ms = glouto_web_now();
    page.paced = 0;
}

// Runs the retrace when it is due; until then the page has its animation frames, each showing
// the latest picture. The wait ends at the retrace's time too, since a page may be shown and
// still get no animation frames (a browser on virtual time). A hidden page waits for them alone,
// so the game stands still there and goes on from where it was.
void pace() {
    wait_for_panel();
    const bool idle = pc::retrace_count() == page.paced_retrace;
    page.paced_retrace = pc::retrace_count();
    if (page.fast) {
        if (idle) {
            idle_fast();
        } else {
            pace_fast();
        }
        return;
    }
    ++page.paced;
    for (;;) {
        if (inbox.panel != 0) {
            wait_for_panel();
            return;
        }
        double deadline =
            page.start_ms + static_cast<double>(paced_offset_ns(page.paced, page.pace_eighths,
                                                                player_settings().speed)) /
                                ns_per_ms;
        const double now = glouto_web_now();
        if (now - deadline > resync_after_ms) {
            page.start_ms = now;
            page.paced = 0;
            deadline = now;
        }
        if (now >= deadline) return;
        page_turn(deadline - now);
    }
}

void pump(std::vector<pc::InputEvent>& live) {
    if (inbox.input == 0) { // no key waits and no controller was ever seen
        stick::pad_gone(page.pad, live);
        return;
    }
    read_keys(live);
    read_gamepad(live);
}

// Converts the picture when video memory or the DAC changed. Without pacing, only the picture
// that the page will show next is converted: the one before the page's turn, or the last one.
void present() {
    if (page.fast && fast_turn_due()) page.turn_due = true;
    const uint32_t generation = pc::display_generation();
    if (generation == page.shown_generation) return;
    if (page.fast && !page.turn_due && !last_retrace()) return;
    page.shown_generation = generation;
    convert();
}

} // namespace host::window

// The page's settings panel sets one player setting in the running program, by its name and its
// value as the settings file writes them, through the file's own parser: "" when it took it,
// else why not ("is already key.up"). The picture is shown again at once in the new colours.
extern "C" EMSCRIPTEN_KEEPALIVE const char* glouto_web_set_setting(const char* name,
                                                                   const char* value) {
    static std::string problem;
    problem.clear();
    host::PlayerSettings s = host::player_settings();
    if (!host::set_player_setting(s, name, value, problem)) return problem.c_str();
    host::set_player_settings(s);
    if (host::window::page.open) {
        host::window::convert();
        host::window::show_waiting_picture();
    }
    return "";
}

// The value of one player setting as the settings file writes it ("" for no such setting).
extern "C" EMSCRIPTEN_KEEPALIVE const char* glouto_web_setting(const char* name) {
    static std::string value;
    value = host::is_player_setting(name)
                ? host::player_setting_value(host::player_settings(), name)
                : "";
    return value.c_str();
}
