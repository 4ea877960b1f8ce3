// The intermission: its length, its end on the tune's pass, and what its frames show. It waits
// for one retrace before its first pass, so pass k waits for retrace k + 1.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "flow/program.h"
#include "gfx/frame_buffer.h"
#include "input/keys.h"
#include "pc/keyboard.h"
#include "screens/harness.h"
#include "screens/screens.h"
#include "sound/blaster.h"
#include "sound/mixer.h"
#include "sound/samples.h"

namespace {

using harness::big_sprite_at;
using harness::black;
using harness::sprite_at;

constexpr uint32_t scene_retraces = 1 + 631;

// The card's interrupts in virtual time: block k is mixed at the first retrace at or after the
// moment 256·k samples have played at 8000 per second.
void run_interrupts() {
    auto blocks = std::make_shared<uint32_t>(0);
    harness::every_retrace([blocks](uint32_t retrace) {
        const uint32_t due = retrace * 8000u / (70u * 256u);
        for (; *blocks < due; ++*blocks) mix_block();
    });
}

class Intermission : public ScreenTest {
  protected:
    void capture_pass(uint32_t pass) { harness::capture_back_buffer(pass + 1); }
    const uint8_t* frame(uint32_t pass) { return harness::captured(pass + 1).data(); }
};

TEST_F(Intermission, LastsItsFramesAndLeavesTheBackgroundChannelStopped) {
    struct Case {
        const char* name;
        uint16_t absent, muted;
    } cases[] = {{"sound absent", 1, 0}, {"muted", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::start();
        run_interrupts();
        blaster_state.sound_absent = c.absent;
        mixer_state.sound_muted = c.muted;
        intermission();
        EXPECT_EQ(harness::retraces(), scene_retraces);
        EXPECT_EQ(bg_remaining, 0);
        EXPECT_EQ(mixer_state.bg_loop, 0);
        EXPECT_EQ(mixer_state.bg_sample, &intermission_tune);
    }
}

// The scene ends at the first retrace whose interrupts finish a pass of the tune: the count is
// then reloaded and reads negative. It is never awaited to reach 0.
TEST_F(Intermission, TheMusicStopsAtTheEndOfAPass) {
    run_interrupts();
    std::vector<int16_t> remaining;
    harness::every_retrace(
        [&](uint32_t) { remaining.push_back(static_cast<int16_t>(bg_remaining)); });
    intermission();
    const uint32_t end = harness::retraces();
    ASSERT_GT(end, scene_retraces);
    // At every retrace of the wait but the last, the pass was still running.
    for (uint32_t r = scene_retraces; r < end; ++r) EXPECT_GT(remaining[r - 1], 0) << r;
    EXPECT_LE(remaining[end - 1], 0);
    // 632 retraces are 72,228 samples: the second pass ends after 85,920, in block 336, which is
    // mixed at retrace 753 (336 * 256 * 70 / 8000 = 752.6).
    EXPECT_EQ(end, 753u);
    EXPECT_EQ(bg_remaining, 0);
    EXPECT_EQ(mixer_state.bg_loop, 0);
}

// With more than 32767 samples of the pass left, the count reads negative and nothing is waited.
TEST_F(Intermission, APassJustBegunEndsTheWaitAtOnce) {
    run_interrupts();
    harness::at(scene_retraces - 1, [] { bg_remaining = 40000; });
    intermission();
    EXPECT_EQ(harness::retraces(), scene_retraces);
}

// The keyboard is not read: what is typed during the scene stays in the BIOS buffer.
TEST_F(Intermission, KeysTypedMeanwhileStayInTheBuffer) {
    blaster_state.sound_absent = 1;
    harness::tap(50, scan_space);
    harness::tap(300, scan_escape);
    intermission();
    EXPECT_EQ(harness::retraces(), scene_retraces);
    EXPECT_EQ(read_key(), key_space_word);
    EXPECT_EQ(read_key(), key_escape_word);
}

TEST_F(Intermission, TheSmallPlayerRunsRightWithTheRedGhostBehind) {
    blaster_state.sound_absent = 1;
    capture_pass(100);
    intermission();
    // Pass 100: player x = -30 + 99, its 68th animation frame (shown from x 1 on); ghost x =
    // -63 + 99 + 4 extra steps (passes 21, 41, 61, 81), counter 99.
    const uint8_t right[12] = {4, 4, 5, 5, 6, 6, 7, 6, 6, 5, 5, 4};
    EXPECT_TRUE(sprite_at(frame(100), 69, 90, right[68 % 12], 0));
    EXPECT_TRUE(sprite_at(frame(100), 40, 90, 21, 16));
}

TEST_F(Intermission, TheBigPlayerChasesTheFrightenedGhostBack) {
    blaster_state.sound_absent = 1;
    for (uint32_t pass : {330u, 360u, 361u, 431u}) capture_pass(pass);
    intermission();
    // Pass 330: the small player at 299 is past its last shown place; the ghost is at 282.
    EXPECT_TRUE(black(frame(330), 271, 77, 48, 32));
    // The big player is drawn from x 287 on, behind the right strip until x 270.
    EXPECT_TRUE(black(frame(360), 271, 77, 48, 32));
    EXPECT_TRUE(big_sprite_at(frame(361), 270, 77, 1, 270, 270));
    // Pass 431: big player at 200, its 88th frame (1, 1, 2, 2, 3, 2, 2, 1); the ghost, with no
    // more extra steps, at 283 - 100, counter 430 (bit 2 set).
    EXPECT_TRUE(big_sprite_at(frame(431), 200, 77, 1, 200, 231));
    EXPECT_TRUE(sprite_at(frame(431), 183, 90, 24, 0));
}

TEST_F(Intermission, TheEdgeStripsStayBlack) {
    blaster_state.sound_absent = 1;
    std::vector<uint32_t> not_black;
    harness::every_retrace([&](uint32_t r) {
        if (r < 2) return;
        if (!black(frame_buffer_state.back_buffer, 0, 77, 32, 32) ||
            !black(frame_buffer_state.back_buffer, 271, 77, 48, 32)) {
            not_black.push_back(r);
        }
    });
    intermission();
    EXPECT_TRUE(not_black.empty()) << "first at retrace " << not_black.front();
    EXPECT_TRUE(black(frame_buffer_state.back_buffer, 0, 0, 320, 200))
        << "the scene leaves back_buffer black";
}

} // namespace
