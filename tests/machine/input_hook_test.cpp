// The input hook: a program that runs the game in-process delivers input at each retrace.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "flow/program.h"
#include "machine/clock.h"
#include "machine/keyboard.h"
#include "machine/machine_state.h"

namespace {

// Make codes of the keys that scripts call a and b; they return as the high byte of the keystroke
// words 0x1E61 and 0x3062.
constexpr uint8_t make_a = 0x1E;
constexpr uint8_t make_b = 0x30;

// The hooks are free functions and report through these file-level vectors, which SetUp empties so
// that no test sees another's entries.
std::vector<uint32_t> hook_calls;
std::vector<uint8_t> ports_seen; // by the retrace hook, one per retrace

machine::InputEvent press(uint32_t frame, uint8_t key) {
    machine::InputEvent e;
    e.frame = frame;
    e.kind = machine::InputEvent::Kind::press;
    e.key = key;
    return e;
}

// Presses a at retrace 2 and b at retrace 4.
void pressing_hook(uint32_t retrace) {
    hook_calls.push_back(retrace);
    if (retrace == 2) machine::deliver(press(retrace, make_a));
    if (retrace == 4) machine::deliver(press(retrace, make_b));
}

// Samples the port after the input of the retrace has been delivered, so a key pressed at retrace
// 2 shows in the second entry.
void port_hook(uint32_t) {
    ports_seen.push_back(machine::keyboard_data_port());
}

class InputHookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        hook_calls.clear();
        ports_seen.clear();
    }
    void TearDown() override { reset_program_state(); }

    static void script(const std::string& text) {
        std::string error;
        ASSERT_TRUE(machine::parse_script(text, "t", machine::host_state().script.events, error))
            << error;
    }
    static void retraces(int n) {
        for (int i = 0; i < n; ++i) machine::next_retrace();
    }
};

TEST_F(InputHookTest, RunsOncePerRetraceAndItsEventsShowAtThatRetrace) {
    machine::set_input_hook(pressing_hook);
    machine::set_retrace_hook(port_hook);
    retraces(5);
    EXPECT_EQ(hook_calls, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    // The port keeps its last code between events: a, pressed at 2, still shows at 3, and b takes
    // over at 4.
    EXPECT_EQ(ports_seen, (std::vector<uint8_t>{0, make_a, make_a, make_b, make_b}));
}

// A script event of the same frame comes after the hook's, so the port shows the script's key.
TEST_F(InputHookTest, ScriptEventsOfTheSameRetraceFollowTheHooks) {
    script("2 press b\n");
    machine::set_input_hook(pressing_hook);
    machine::set_retrace_hook(port_hook);
    retraces(2);
    EXPECT_EQ(ports_seen.back(), make_b);
    EXPECT_EQ(machine::bios_read_key(), 0x1E61); // a's keystroke was queued first
    EXPECT_EQ(machine::bios_read_key(), 0x3062);
}

TEST_F(InputHookTest, ItsEventsAreRecordedWithTheirFrame) {
    FILE* record = std::tmpfile();
    ASSERT_NE(record, nullptr);
    machine::host_state().record.fd = fileno(record);
    // The stream made here keeps ownership of the descriptor and closes it with fclose() below.
    machine::host_state().record.own_fd = false;
    machine::set_input_hook(pressing_hook);
    retraces(4);
    // Detach the record before the stream is closed, or the host state would go on holding a
    // closed descriptor.
    machine::host_state().record = machine::OutputFile{};
    // Recording moved the file offset to the end, so reading has to start over from the beginning.
    std::rewind(record);
    std::string text;
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(record)) != EOF;) text += static_cast<char>(c);
    std::fclose(record);
    EXPECT_EQ(text, "2 press a\n4 press b\n");
}

TEST_F(InputHookTest, ResetUnsetsIt) {
    machine::set_input_hook(pressing_hook);
    // Resetting the clock alone is enough to drop the input hook: three retraces later it has not
    // been called once.
    machine::reset_clock();
    retraces(3);
    EXPECT_TRUE(hook_calls.empty());
}

} // namespace
