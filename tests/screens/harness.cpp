/*
 * Drives a screen function from a test: input and captures are scheduled by retrace number, and a
 * hook on the emulated retrace carries them out while the screen runs. A screen blocks until it
 * ends, so a test calls start(), schedules everything, runs the screen and then looks at the log,
 * the captures and the retrace count. The schedule, observers, log and captures are shared by the
 * whole file and emptied by start(), so nothing scheduled before it survives. The picture checks
 * compare 320 by 200 pictures, one byte a pixel, with the font and sprite sheets.
 */
#include "screens/harness.h"

#include <algorithm>
#include <map>

#include "flow/program.h"
#include "gfx/assets.h"
#include "gfx/frame_buffer.h"
#include "pc/clock.h"
#include "pc/gameport.h"
#include "pc/keyboard.h"
#include "pc/retrace.h"
#include "screens/current_screen.h"
#include "session/run/run.h"

namespace harness {

namespace {

constexpr int width = 320;
constexpr int height = 200;
constexpr int glyph_size = 8;
constexpr int sprite_size = 16;
constexpr int big_size = 32;
// A screen that never returns ends with an exception at this retrace instead of hanging the test.
constexpr uint32_t default_frame_limit = 100000;

struct Scheduled {
    uint32_t retrace;
    std::function<void()> action;
};

std::vector<Scheduled> scheduled;
std::vector<std::function<void(uint32_t)>> observers;
uint32_t frame_limit = default_frame_limit;
std::vector<ScreenRun> screens;
std::map<uint32_t, std::vector<uint8_t>> captures;

// Runs inside the screen's own wait for the retrace. Actions come before observers, so an observer
// sees the effect of this retrace's input.
void hook(uint32_t retrace) {
    // Events of one retrace apply in the order they were scheduled; an action or an observer
    // may schedule more.
    for (size_t i = 0; i < scheduled.size(); ++i) {
        if (scheduled[i].retrace == retrace) {
            // Copied because the action may call at(), which can reallocate the vector and destroy
            // the function while it runs. The size is read on each turn for the same reason: an
            // action added for this very retrace still runs now, while one added for an earlier
            // retrace never does.
            const auto action = scheduled[i].action;
            action();
        }
    }
    for (size_t i = 0; i < observers.size(); ++i) {
        const auto observer = observers[i];
        observer(retrace);
    }
    // Checked last, so the actions and observers of the limit retrace still run. The exception
    // unwinds through the screen function to the test.
    if (retrace >= frame_limit) throw FrameLimitReached{retrace};
}

// Does no range check: callers keep x within 0..319 and y within 0..199.
uint8_t pixel(Picture p, int x, int y) {
    return p[y * width + x];
}

// The far edges are exclusive: a glyph 8 wide fits at x 312 but not at 313.
bool inside(int x, int y, int w, int h) {
    return x >= 0 && y >= 0 && x + w <= width && y + h <= height;
}

} // namespace

void at(uint32_t retrace, std::function<void()> action) {
    scheduled.push_back({retrace, std::move(action)});
}

// Leaves the key down until a release is scheduled; another press before that acts as a repeat.
void press(uint32_t retrace, uint8_t make_code) {
    at(retrace, [make_code] { pc::key_press(make_code); });
}

void release(uint32_t retrace, uint8_t make_code) {
    at(retrace, [make_code] { pc::key_release(make_code); });
}

// The release waits one retrace so that the poll after the press still finds the make code in the
// port. With both in the same retrace, the poll would see the release code instead.
void tap(uint32_t retrace, uint8_t make_code) {
    press(retrace, make_code);
    release(retrace + 1, make_code);
}

void stick(uint32_t retrace, uint16_t x, uint16_t y) {
    at(retrace, [x, y] { pc::gameport_attach(x, y); });
}

void stick_off(uint32_t retrace) {
    at(retrace, [] { pc::gameport_detach(); });
}

void button(uint32_t retrace, bool down) {
    at(retrace, [down] { pc::gameport_set_button(down); });
}

void every_retrace(std::function<void(uint32_t)> observer) {
    observers.push_back(std::move(observer));
}

void set_frame_limit(uint32_t retrace) {
    frame_limit = retrace;
}

uint32_t retraces() {
    return pc::retrace_count();
}

// Adds an entry only when the name differs from the last one, with the retrace where it was first
// seen. A screen that returns before any retrace leaves no entry. Call it again after each
// start().
void log_screens() {
    every_retrace([](uint32_t retrace) {
        if (screens.empty() || screens.back().name != current_screen) {
            screens.push_back({current_screen, retrace});
        }
    });
}

const std::vector<ScreenRun>& screen_log() {
    return screens;
}

bool screen_seen(const std::string& name) {
    return std::any_of(screens.begin(), screens.end(),
                       [&](const ScreenRun& r) { return r.name == name; });
}

void capture_back_buffer(uint32_t retrace) {
    // Takes its turn among the actions of that retrace, and copies the buffer since the next
    // passes draw over it.
    at(retrace, [retrace] {
        captures[retrace].assign(frame_buffer_state.back_buffer,
                                 frame_buffer_state.back_buffer + back_buffer_bytes);
    });
}

const std::vector<uint8_t>& captured(uint32_t retrace) {
    // Stands in for a capture that was not made: the expectation below fails the test, and the
    // caller still gets a full-sized picture to read.
    static const std::vector<uint8_t> none(back_buffer_bytes, 0xEE);
    const auto it = captures.find(retrace);
    EXPECT_NE(it, captures.end()) << "no picture captured at retrace " << retrace;
    return it == captures.end() ? none : it->second;
}

bool glyph_at(Picture p, int x, int y, uint8_t ch, uint8_t colour) {
    if (!inside(x, y, glyph_size, glyph_size)) return false;
    // The sheet holds the glyphs side by side from the space on: 'A' is 65, so it starts at column
    // 33 * 8 = 264. Characters below 32 have no glyph.
    const int column = (ch - 32) * glyph_size;
    for (int r = 0; r < glyph_size; ++r) {
        for (int c = 0; c < glyph_size; ++c) {
            // The sheet's pixel masks the colour, so where the glyph is empty the picture must
            // hold 0: text is recognised on a black ground only.
            const auto want =
                static_cast<uint8_t>(font_sheet[r * font_sheet_width + column + c] & colour);
            if (pixel(p, x + c, y + r) != want) return false;
        }
    }
    return true;
}

bool text_at(Picture p, int x, int y, const char* text, uint8_t colour) {
    for (; *text != '\0'; ++text, x += glyph_size) {
        if (!glyph_at(p, x, y, static_cast<uint8_t>(*text), colour)) return false;
    }
    return true;
}

// Sprites are numbered from 1, so sprite 15 starts at column 14 * 16 = 224 of the mask. Positions
// outside the cell count as transparent, which lets sprite_matches() pass any distance from a
// covering sprite.
bool opaque(uint8_t sprite, int c, int r) {
    if (c < 0 || c >= sprite_size || r < 0 || r >= sprite_size) return false;
    return mask_sheet[r * sprite_sheet_width + (sprite - 1) * sprite_size + c] != 0;
}

struct Cover {
    int x, y;
    uint8_t sprite; // 0: nothing covers
};

// Compares only pixels that should be visible: those past `right`, off the picture, transparent,
// or under an opaque pixel of the cover are skipped. With x and `right` both 302, just the first
// column counts. If every pixel is skipped the answer is true.
bool sprite_matches(Picture p, int x, int y, uint8_t sprite, uint8_t offset, int right,
                    Cover cover) {
    const int column = (sprite - 1) * sprite_size;
    for (int r = 0; r < sprite_size; ++r) {
        for (int c = 0; c < sprite_size; ++c) {
            const int px = x + c, py = y + r;
            if (px > right || px < 0 || px >= width || py < 0 || py >= height) continue;
            if (!opaque(sprite, c, r)) continue;
            if (cover.sprite != 0 && opaque(cover.sprite, px - cover.x, py - cover.y)) continue;
            const auto want =
                static_cast<uint8_t>(sprite_sheet[r * sprite_sheet_width + column + c] + offset);
            if (pixel(p, px, py) != want) return false;
        }
    }
    return true;
}

bool sprite_part_at(Picture p, int x, int y, uint8_t sprite, uint8_t offset, int right) {
    return sprite_matches(p, x, y, sprite, offset, right, {0, 0, 0});
}

bool sprite_under_at(Picture p, int x, int y, uint8_t sprite, uint8_t offset, int over_x,
                     int over_y, uint8_t over_sprite) {
    return sprite_matches(p, x, y, sprite, offset, width - 1, {over_x, over_y, over_sprite});
}

bool sprite_at(Picture p, int x, int y, uint8_t sprite, uint8_t offset) {
    return sprite_part_at(p, x, y, sprite, offset, width - 1);
}

// Uses no mask, so the sprite's background has to match too. `left` and `right` are inclusive
// screen columns and must lie in the picture, as must all 32 rows.
bool big_sprite_at(Picture p, int x, int y, uint8_t frame, int left, int right) {
    for (int r = 0; r < big_size; ++r) {
        for (int c = 0; c < big_size; ++c) {
            const int px = x + c;
            if (px < left || px > right) continue;
            const uint8_t want =
                big_sprite_sheet[r * big_sprite_sheet_width + (frame - 1) * big_size + c];
            if (pixel(p, px, y + r) != want) return false;
        }
    }
    return true;
}

bool black(Picture p, int x, int y, int w, int h) {
    for (int r = y; r < y + h; ++r) {
        for (int c = x; c < x + w; ++c) {
            if (pixel(p, c, r) != 0) return false;
        }
    }
    return true;
}

// Tests with several cases call this again for each one; the frame limit also goes back to its
// default.
void start() {
    session::reset_session();
    scheduled.clear();
    observers.clear();
    screens.clear();
    captures.clear();
    frame_limit = default_frame_limit;
    pc::add_retrace_hook(pc::RetraceStage::after_devices, hook);
}

// Leaves the log and the captures readable until the next start().
void stop() {
    pc::remove_retrace_hook(pc::RetraceStage::after_devices, hook);
    scheduled.clear();
    observers.clear();
}

} // namespace harness

void ScreenTest::SetUp() {
    harness::start();
}

void ScreenTest::TearDown() {
    harness::stop();
}
