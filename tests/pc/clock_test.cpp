/*
 * Steps the virtual retrace by hand and checks what one step does: the order its hooks run in, the
 * retrace at which scripted input reaches the keyboard and the stick, and how a leave request
 * comes out as a thrown LeaveRequest. The hooks are free functions, so they report through the
 * globals ran and seen. A test clears the one it reads before it starts stepping.
 */
#include "pc/clock.h"
#include "pc/retrace.h"
#include "session/recordings/input_feed.h"
#include "session/recordings/script.h"

#include <gtest/gtest.h>

#include <string>

#include "flow/program.h"
#include "pc/gameport.h"
#include "pc/keyboard.h"
#include "session/recordings/input_feed.h"
#include "session/run/run.h"

namespace {

class Clock : public ::testing::Test {
  protected:
    void SetUp() override { session::reset_session(); }
    void TearDown() override { session::reset_session(); }

    // ASSERT_TRUE returns from this helper alone: a script that does not parse fails the test, but
    // the test's body still runs on.
    static void script(const std::string& text) {
        std::string error;
        ASSERT_TRUE(session::parse_script(text, "t", session::script_source().events, error))
            << error;
    }
};

struct Seen {
    uint32_t retrace;
    uint8_t port;
    bool stick;
};
std::vector<Seen> seen;

void record_hook(uint32_t retrace) {
    uint16_t x = 0, y = 0;
    seen.push_back({retrace, pc::keyboard_data_port(), pc::gameport_read_axes(x, y)});
}

std::string ran; // the hooks run, in order
void hook_a(uint32_t) {
    ran += 'a';
}
void hook_b(uint32_t) {
    ran += 'b';
}
void hook_c(uint32_t) {
    ran += 'c';
}
void leaving_hook(uint32_t) {
    ran += 'l';
    pc::request_leave();
    throw pc::LeaveRequest{};
}

// A hook that can yield (called through the page's trampoline) and a plain one share their
// stage's order, each hook kept once whichever way it is added again.
TEST_F(Clock, HooksOfBothKindsRunInTheOrderAddedEachOnce) {
    using pc::RetraceStage;
    pc::reset_retrace_hooks();
    pc::add_retrace_hook(RetraceStage::before_devices, hook_a);
    pc::add_yielding_retrace_hook(RetraceStage::before_devices, hook_b);
    pc::add_retrace_hook(RetraceStage::after_devices, hook_c);
    // Already there as a plain hook, hook_a is neither doubled nor moved behind hook_b.
    pc::add_yielding_retrace_hook(RetraceStage::before_devices, hook_a);
    pc::add_retrace_hook(RetraceStage::before_devices, hook_b);
    // Hooks are kept once per stage, not once overall: hook_c now runs before and after the
    // devices, hence "abcc".
    pc::add_retrace_hook(RetraceStage::before_devices, hook_c);
    ran.clear();
    pc::next_retrace();
    EXPECT_EQ(ran, "abcc");
    pc::remove_retrace_hook(RetraceStage::before_devices, hook_b);
    pc::remove_retrace_hook(RetraceStage::after_devices, hook_c);
    ran.clear();
    pc::next_retrace();
    EXPECT_EQ(ran, "ac");
}

TEST_F(Clock, ALeaveThrownInAHookOfEitherKindLeavesTheRetrace) {
    for (const bool yielding : {false, true}) {
        SCOPED_TRACE(yielding ? "yielding" : "plain");
        // SetUp runs once for the whole test, so the second pass needs its own reset to drop the
        // leave requested in the first.
        session::reset_session();
        pc::reset_retrace_hooks();
        if (yielding) {
            pc::add_yielding_retrace_hook(pc::RetraceStage::before_devices, leaving_hook);
        } else {
            pc::add_retrace_hook(pc::RetraceStage::before_devices, leaving_hook);
        }
        pc::add_retrace_hook(pc::RetraceStage::before_devices, hook_a);
        ran.clear();
        EXPECT_THROW(pc::next_retrace(), pc::LeaveRequest);
        EXPECT_EQ(ran, "l"); // the hooks after it do not run
    }
}

TEST_F(Clock, RetracesCountFromOne) {
    EXPECT_EQ(pc::retrace_count(), 0u);
    pc::next_retrace();
    EXPECT_EQ(pc::retrace_count(), 1u);
}

TEST_F(Clock, EventsTakeEffectWhenTheirRetraceCompletesBeforeTheHook) {
    // Frame 3 sends 0x1E, 0x9E (a's code plus 0x80 for the release) and 0x30; the port keeps the
    // last. The record of retrace n is seen[n - 1].
    script("3 press a\n3 release a\n3 press b\n5 stick 10 20\n6 stick off\n");
    seen.clear();
    pc::add_retrace_hook(pc::RetraceStage::after_devices, record_hook);
    for (int i = 0; i < 7; ++i) pc::next_retrace();
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[1].port, 0);    // retrace 2: nothing yet
    EXPECT_EQ(seen[2].port, 0x30); // retrace 3: every event of frame 3, in file order
    EXPECT_FALSE(seen[3].stick);
    EXPECT_TRUE(seen[4].stick);
    EXPECT_FALSE(seen[5].stick);
    // Scan code in the high byte, ASCII in the low: 0x1E and 0x61 for a.
    EXPECT_EQ(pc::bios_read_key(), 0x1E61); // a's keystroke is queued before b's
    EXPECT_EQ(pc::bios_read_key(), 0x3062);
}

TEST_F(Clock, FrameLimitLeavesAfterThatRetrace) {
    session::set_last_retrace(4);
    int completed = 0;
    try {
        for (int i = 0; i < 10; ++i) {
            pc::next_retrace();
            ++completed;
        }
    } catch (const pc::LeaveRequest&) {
    }
    // The fourth call counts its retrace and then throws, so it never reaches the increment: 3
    // completed, 4 counted.
    EXPECT_EQ(completed, 3);
    EXPECT_EQ(pc::retrace_count(), 4u);
    EXPECT_THROW(pc::next_retrace(), pc::LeaveRequest); // and keeps leaving
}

TEST_F(Clock, LeaveRequestStopsAtTheNextRetrace) {
    pc::request_leave();
    EXPECT_THROW(pc::next_retrace(), pc::LeaveRequest);
}

} // namespace
