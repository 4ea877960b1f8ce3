// Every key the window can give the game has a script name: the event formats, reads back as the
// same key and, played back, shows the game what the live key did.
#include "machine/key_map.h"

#include <gtest/gtest.h>

#include "machine/input_script.h"
#include "machine/keyboard.h"

namespace {

using machine::InputEvent;

TEST(KeyMap, EveryKeyTheWindowDeliversIsRecordedAndPlayedBack) {
    int mapped = 0;
    for (int scancode = 0; scancode < machine::host_scancode_count(); ++scancode) {
        const uint8_t code = machine::make_code_of_scancode(scancode);
        if (code == 0) continue;
        ++mapped;
        ASSERT_LT(code, 0x80) << "scancode " << scancode;
        ASSERT_NE(machine::key_name(code), nullptr) << "scancode " << scancode;
        for (const auto kind : {InputEvent::Kind::press, InputEvent::Kind::release}) {
            InputEvent live;
            live.frame = 40;
            live.kind = kind;
            live.key = code;
            std::vector<InputEvent> back;
            std::string error;
            ASSERT_TRUE(machine::parse_script(machine::format_event(live), "r", back, error))
                << error;
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(back[0].key, code) << "scancode " << scancode;
            EXPECT_EQ(back[0].kind, kind);

            // The recorded event and the live one leave the keyboard in the same state.
            machine::reset_keyboard();
            machine::apply_event(live);
            const uint8_t live_port = machine::keyboard_data_port();
            const uint16_t live_word = machine::bios_read_key();
            machine::reset_keyboard();
            machine::apply_event(back[0]);
            EXPECT_EQ(machine::keyboard_data_port(), live_port) << "scancode " << scancode;
            EXPECT_EQ(machine::bios_read_key(), live_word) << "scancode " << scancode;
        }
    }
    machine::reset_keyboard();
    EXPECT_GT(mapped, 100); // the whole keyboard, not only the keys the game reacts to
}

} // namespace
