/*
 * Steps the machine clock one retrace at a time and checks what has happened by the end of each.
 * Scripted input is loaded into the host state, next_retrace() applies the events due, and the
 * retrace hook then samples the port and the stick into a shared vector. The frame limit and a
 * leave request both surface as a LeaveRequest exception thrown from next_retrace().
 */
#include "machine/clock.h"

#include <gtest/gtest.h>

#include "flow/program.h"
#include "machine/gameport.h"
#include "machine/keyboard.h"
#include "machine/machine_state.h"

namespace {

class Clock : public ::testing::Test {
  protected:
    // Script events, options and hooks live in global state, so each test starts from a reset and
    // leaves one behind.
    void SetUp() override { reset_program_state(); }
    void TearDown() override { reset_program_state(); }

    static void script(const std::string& text) {
        std::string error;
        ASSERT_TRUE(machine::parse_script(text, "t", machine::host_state().script.events, error))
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
    // The stick flag is the result of the axis read, false when no stick answers; the counts
    // themselves are dropped.
    seen.push_back({retrace, machine::keyboard_data_port(), machine::gameport_read_axes(x, y)});
}

TEST_F(Clock, RetracesCountFromOne) {
    EXPECT_EQ(machine::retrace_count(), 0u);
    machine::next_retrace();
    EXPECT_EQ(machine::retrace_count(), 1u);
}

TEST_F(Clock, EventsTakeEffectWhenTheirRetraceCompletesBeforeTheHook) {
    script("3 press a\n3 release a\n3 press b\n5 stick 10 20\n6 stick off\n");
    seen.clear();
    machine::set_retrace_hook(record_hook);
    for (int i = 0; i < 7; ++i) machine::next_retrace();
    ASSERT_EQ(seen.size(), 7u);
    // Retrace n is stored at index n - 1, since the first retrace is number 1.
    EXPECT_EQ(seen[1].port, 0);    // retrace 2: nothing yet
    EXPECT_EQ(seen[2].port, 0x30); // retrace 3: every event of frame 3, in file order
    EXPECT_FALSE(seen[3].stick);
    EXPECT_TRUE(seen[4].stick);
    EXPECT_FALSE(seen[5].stick);
    EXPECT_EQ(machine::bios_read_key(), 0x1E61); // a's keystroke is queued before b's
    EXPECT_EQ(machine::bios_read_key(), 0x3062);
}

TEST_F(Clock, FrameLimitLeavesAfterThatRetrace) {
    machine::host_state().options.frames = 4;
    int completed = 0;
    try {
        for (int i = 0; i < 10; ++i) {
            machine::next_retrace();
            ++completed;
        }
    } catch (const machine::LeaveRequest&) {
    }
    // The fourth call counts its retrace before it throws, so the clock reads 4 while only three
    // calls returned.
    EXPECT_EQ(completed, 3);
    EXPECT_EQ(machine::retrace_count(), 4u);
    EXPECT_THROW(machine::next_retrace(), machine::LeaveRequest); // and keeps leaving
}

TEST_F(Clock, LeaveRequestStopsAtTheNextRetrace) {
    machine::request_leave();
    EXPECT_THROW(machine::next_retrace(), machine::LeaveRequest);
}

} // namespace
