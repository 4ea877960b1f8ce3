// Drives the machine from a test: input events and observers by retrace, through the clock's
// retrace hook, and checks of what a picture shows, computed from the built-in sheets.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace harness {

// Thrown from the retrace hook when a screen runs past the test's frame limit, so a loop that
// never ends fails the test instead of hanging it.
struct FrameLimitReached {
    uint32_t retrace;
};

// Events take effect when their retrace completes, as script events do.
void at(uint32_t retrace, std::function<void()> action);
void press(uint32_t retrace, uint8_t make_code);
void release(uint32_t retrace, uint8_t make_code);
void tap(uint32_t retrace, uint8_t make_code); // press, and release one retrace later
void stick(uint32_t retrace, uint16_t x, uint16_t y);
void stick_off(uint32_t retrace);
void button(uint32_t retrace, bool down);

// Called at every retrace after its events.
void every_retrace(std::function<void(uint32_t retrace)> observer);
void set_frame_limit(uint32_t retrace);

uint32_t retraces(); // completed retraces since the test started

// The screens seen at the retraces, with the first retrace of each run of the same name.
struct ScreenRun {
    std::string name;
    uint32_t first;
};
void log_screens();
const std::vector<ScreenRun>& screen_log();
bool screen_seen(const std::string& name);

// Copies of back_buffer taken at given retraces: during a frame loop's retrace wait it holds
// exactly the picture that is presented next.
void capture_back_buffer(uint32_t retrace);
const std::vector<uint8_t>& captured(uint32_t retrace);

using Picture = const uint8_t*; // 320 x 200 palette indices

bool glyph_at(Picture p, int x, int y, uint8_t ch, uint8_t colour);
bool text_at(Picture p, int x, int y, const char* text, uint8_t colour);
// Every opaque pixel of the sprite shows value + offset; transparent pixels are not looked at.
bool sprite_at(Picture p, int x, int y, uint8_t sprite, uint8_t offset);
// The columns of the sprite at x .. right (inclusive) match, the others are not looked at.
bool sprite_part_at(Picture p, int x, int y, uint8_t sprite, uint8_t offset, int right);
// As sprite_at, leaving out the pixels that a sprite drawn later at (over_x, over_y) covers.
bool sprite_under_at(Picture p, int x, int y, uint8_t sprite, uint8_t offset, int over_x,
                     int over_y, uint8_t over_sprite);
bool big_sprite_at(Picture p, int x, int y, uint8_t frame, int left, int right);
bool black(Picture p, int x, int y, int width, int height);

// Resets the whole program and the harness, and installs the retrace hook.
void start();
void stop();

} // namespace harness

// Every screen test starts from a clean program with the harness hooked to the clock.
class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};
