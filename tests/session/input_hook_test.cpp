// The input hook: a program that runs the game in-process delivers input at each retrace.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "flow/program.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/retrace.h"
#include "session/recordings/input_feed.h"
#include "session/recordings/script.h"
#include "session/run/run.h"

namespace {

// Checks the input hook against a simulated run in which each step is one call to
// pc::next_retrace. The hooks are plain functions, so they leave what they saw in two file-wide
// vectors, which SetUp empties before each test. One hook delivers key presses, and the other
// reads the keyboard port at the after_devices stage of the same retrace.
constexpr uint8_t make_a = 0x1E;
constexpr uint8_t make_b = 0x30;

std::vector<uint32_t> hook_calls;
std::vector<uint8_t> ports_seen; // by the retrace hook, one per retrace

pc::InputEvent press(uint32_t frame, uint8_t key) {
    pc::InputEvent e;
    e.frame = frame;
    e.kind = pc::InputEvent::Kind::press;
    e.key = key;
    return e;
}

// Presses a at retrace 2 and b at retrace 4.
void pressing_hook(uint32_t retrace) {
    hook_calls.push_back(retrace);
    if (retrace == 2) session::deliver(press(retrace, make_a));
    if (retrace == 4) session::deliver(press(retrace, make_b));
}

void port_hook(uint32_t) {
    ports_seen.push_back(pc::keyboard_data_port());
}

class InputHookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session::reset_session();
        hook_calls.clear();
        ports_seen.clear();
    }
    void TearDown() override { session::reset_session(); }

    static void script(const std::string& text) {
        std::string error;
        // A failed ASSERT returns from this helper only; the calling test still runs on.
        ASSERT_TRUE(session::parse_script(text, "t", session::script_source().events, error))
            << error;
    }
    static void retraces(int n) {
        for (int i = 0; i < n; ++i) pc::next_retrace();
    }
};

TEST_F(InputHookTest, RunsOncePerRetraceAndItsEventsShowAtThatRetrace) {
    session::set_input_hook(pressing_hook);
    pc::add_retrace_hook(pc::RetraceStage::after_devices, port_hook);
    retraces(5);
    EXPECT_EQ(hook_calls, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    // The port keeps its last code between presses: 0 at retrace 1, 0x1E at 2 and 3, 0x30 at 4 and
    // 5.
    EXPECT_EQ(ports_seen, (std::vector<uint8_t>{0, make_a, make_a, make_b, make_b}));
}

// A script event of the same frame comes after the hook's, so the port shows the script's key.
TEST_F(InputHookTest, ScriptEventsOfTheSameRetraceFollowTheHooks) {
    script("2 press b\n");
    session::set_input_hook(pressing_hook);
    pc::add_retrace_hook(pc::RetraceStage::after_devices, port_hook);
    retraces(2);
    EXPECT_EQ(ports_seen.back(), make_b);
    // The high byte is the scan code and the low byte the ASCII character: 0x1E with 0x61 for a.
    EXPECT_EQ(pc::bios_read_key(), 0x1E61); // a's keystroke was queued first
    EXPECT_EQ(pc::bios_read_key(), 0x3062);
}

TEST_F(InputHookTest, ItsEventsAreRecordedWithTheirFrame) {
    FILE* record = std::tmpfile();
    ASSERT_NE(record, nullptr);
    session::recording().fd = fileno(record);
    // The descriptor belongs to the FILE, which is still read and closed below, so the recording
    // must not close it.
    session::recording().own_fd = false;
    session::set_input_hook(pressing_hook);
    retraces(4);
    session::recording() = session::OutputFile{};
    std::rewind(record);
    std::string text;
    // An int holds EOF apart from every byte value.
    for (int c; (c = std::fgetc(record)) != EOF;) text += static_cast<char>(c);
    std::fclose(record);
    EXPECT_EQ(text, "2 press a\n4 press b\n");
}

TEST_F(InputHookTest, ResetUnsetsIt) {
    session::set_input_hook(pressing_hook);
    // Only the feed is reset here, so the hook must go without the full session reset.
    session::reset_input_feed();
    retraces(3);
    EXPECT_TRUE(hook_calls.empty());
}

} // namespace
