// Every key the window can give the game has a script name: the event formats, reads back as the
// same key and, played back, shows the game what the live key did.
#include "host/key_map.h"
#include "pc/key_names.h"

#include <gtest/gtest.h>

#include "pc/keyboard.h"
#include "session/script.h"

namespace {

using pc::InputEvent;

TEST(KeyMap, EveryKeyTheWindowDeliversIsRecordedAndPlayedBack) {
    int mapped = 0;
    for (int scancode = 0; scancode < host::host_scancode_count(); ++scancode) {
        const uint8_t code = host::make_code_of_scancode(scancode);
        if (code == 0) continue;
        ++mapped;
        ASSERT_LT(code, 0x80) << "scancode " << scancode;
        ASSERT_NE(pc::key_name(code), nullptr) << "scancode " << scancode;
        for (const auto kind : {InputEvent::Kind::press, InputEvent::Kind::release}) {
            InputEvent live;
            live.frame = 40;
            live.kind = kind;
            live.key = code;
            std::vector<InputEvent> back;
            std::string error;
            ASSERT_TRUE(session::parse_script(session::format_event(live), "r", back, error))
                << error;
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(back[0].key, code) << "scancode " << scancode;
            EXPECT_EQ(back[0].kind, kind);

            // The recorded event and the live one leave the keyboard in the same state.
            pc::reset_keyboard();
            pc::apply_event(live);
            const uint8_t live_port = pc::keyboard_data_port();
            const uint16_t live_word = pc::bios_read_key();
            pc::reset_keyboard();
            pc::apply_event(back[0]);
            EXPECT_EQ(pc::keyboard_data_port(), live_port) << "scancode " << scancode;
            EXPECT_EQ(pc::bios_read_key(), live_word) << "scancode " << scancode;
        }
    }
    pc::reset_keyboard();
    EXPECT_GT(mapped, 100); // the whole keyboard, not only the keys the game reacts to
}

} // namespace
