#include "pc/clock.h"
#include "pc/retrace.h"
#include "session/recordings/input_feed.h"
#include "session/recordings/script.h"

#include <gtest/gtest.h>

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

TEST_F(Clock, RetracesCountFromOne) {
    EXPECT_EQ(pc::retrace_count(), 0u);
    pc::next_retrace();
    EXPECT_EQ(pc::retrace_count(), 1u);
}

TEST_F(Clock, EventsTakeEffectWhenTheirRetraceCompletesBeforeTheHook) {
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
    EXPECT_EQ(completed, 3);
    EXPECT_EQ(pc::retrace_count(), 4u);
    EXPECT_THROW(pc::next_retrace(), pc::LeaveRequest); // and keeps leaving
}

TEST_F(Clock, LeaveRequestStopsAtTheNextRetrace) {
    pc::request_leave();
    EXPECT_THROW(pc::next_retrace(), pc::LeaveRequest);
}

} // namespace
