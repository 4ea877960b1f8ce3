// Every key the window can give the game has a script name: the event formats, reads back as the
// same key and, played back, shows the game what the live key did.
#include "host/key_map.h"
#include "pc/key_names.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pc/keyboard.h"
#include "pc/pc_keyboard.h"
#include "session/recordings/script.h"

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

// The names of the script format are the PC's keys: each reads as the make code of that key in
// set 1, and every code that has a name is a key's.
TEST(KeyMap, EachKeyNameReadsAsItsKeysMakeCode) {
    const auto keys = pc_keyboard::set_one();
    ASSERT_EQ(keys.size(), 102u); // a 104-key keyboard but Print Screen and Pause
    std::set<uint8_t> codes;
    for (const auto& [name, code] : keys) {
        uint8_t read = 0;
        ASSERT_TRUE(pc::key_from_name(name, read)) << name;
        EXPECT_EQ(read, code) << name;
        codes.insert(code);
    }
    for (int code = 0; code < 256; ++code) {
        const char* name = pc::key_name(static_cast<uint8_t>(code));
        EXPECT_EQ(name != nullptr, codes.count(static_cast<uint8_t>(code)) == 1) << code;
        if (name != nullptr) {
            EXPECT_EQ(pc_keyboard::code_of(name), code) << name;
        }
    }
}

// The window's keys by their place on the keyboard (SDL's scancodes, which are positions): each
// gives the game the make code of the PC key at that place, and no other scancode gives any.
TEST(KeyMap, EachWindowKeyIsThePcKeyAtItsPlace) {
    struct Place {
        int scancode;
        std::string key;
    };
    std::vector<Place> places = {
        {SDL_SCANCODE_ESCAPE, "escape"},
        {SDL_SCANCODE_MINUS, "minus"},
        {SDL_SCANCODE_EQUALS, "equals"},
        {SDL_SCANCODE_BACKSPACE, "backspace"},
        {SDL_SCANCODE_TAB, "tab"},
        {SDL_SCANCODE_LEFTBRACKET, "leftbracket"},
        {SDL_SCANCODE_RIGHTBRACKET, "rightbracket"},
        {SDL_SCANCODE_RETURN, "enter"},
        {SDL_SCANCODE_LCTRL, "lctrl"},
        {SDL_SCANCODE_SEMICOLON, "semicolon"},
        {SDL_SCANCODE_APOSTROPHE, "apostrophe"},
        {SDL_SCANCODE_GRAVE, "backquote"},
        {SDL_SCANCODE_LSHIFT, "lshift"},
        {SDL_SCANCODE_BACKSLASH, "backslash"},
        {SDL_SCANCODE_COMMA, "comma"},
        {SDL_SCANCODE_PERIOD, "period"},
        {SDL_SCANCODE_SLASH, "slash"},
        {SDL_SCANCODE_RSHIFT, "rshift"},
        {SDL_SCANCODE_LALT, "lalt"},
        {SDL_SCANCODE_SPACE, "space"},
        {SDL_SCANCODE_CAPSLOCK, "capslock"},
        {SDL_SCANCODE_NUMLOCKCLEAR, "numlock"},
        {SDL_SCANCODE_SCROLLLOCK, "scrolllock"},
        {SDL_SCANCODE_LGUI, "lgui"},
        {SDL_SCANCODE_RGUI, "rgui"},
        {SDL_SCANCODE_APPLICATION, "menu"},
        {SDL_SCANCODE_RCTRL, "rctrl"},
        {SDL_SCANCODE_RALT, "ralt"},
        {SDL_SCANCODE_HOME, "home"},
        {SDL_SCANCODE_UP, "up"},
        {SDL_SCANCODE_PAGEUP, "pageup"},
        {SDL_SCANCODE_LEFT, "left"},
        {SDL_SCANCODE_RIGHT, "right"},
        {SDL_SCANCODE_END, "end"},
        {SDL_SCANCODE_DOWN, "down"},
        {SDL_SCANCODE_PAGEDOWN, "pagedown"},
        {SDL_SCANCODE_INSERT, "insert"},
        {SDL_SCANCODE_DELETE, "delete"},
        {SDL_SCANCODE_KP_0, "kp0"},
        {SDL_SCANCODE_KP_1, "kp1"},
        {SDL_SCANCODE_KP_2, "kp2"},
        {SDL_SCANCODE_KP_3, "kp3"},
        {SDL_SCANCODE_KP_4, "kp4"},
        {SDL_SCANCODE_KP_5, "kp5"},
        {SDL_SCANCODE_KP_6, "kp6"},
        {SDL_SCANCODE_KP_7, "kp7"},
        {SDL_SCANCODE_KP_8, "kp8"},
        {SDL_SCANCODE_KP_9, "kp9"},
        {SDL_SCANCODE_KP_PERIOD, "kpperiod"},
        {SDL_SCANCODE_KP_PLUS, "kpplus"},
        {SDL_SCANCODE_KP_MINUS, "kpminus"},
        {SDL_SCANCODE_KP_MULTIPLY, "kpmultiply"},
        {SDL_SCANCODE_KP_DIVIDE, "kpdivide"},
        {SDL_SCANCODE_KP_ENTER, "kpenter"},
    };
    // SDL numbers the letters, the digits 1 to 9 then 0, and F1 to F12 in a row each.
    for (int i = 0; i < 26; ++i)
        places.push_back({SDL_SCANCODE_A + i, std::string(1, static_cast<char>('a' + i))});
    for (int i = 0; i < 10; ++i)
        places.push_back({SDL_SCANCODE_1 + i, std::to_string((i + 1) % 10)});
    for (int i = 0; i < 12; ++i)
        places.push_back({SDL_SCANCODE_F1 + i, "f" + std::to_string(i + 1)});
    ASSERT_EQ(places.size(), pc_keyboard::set_one().size()) << "every key of the PC has a place";
    std::set<int> placed;
    for (const Place& p : places) {
        ASSERT_NE(pc_keyboard::code_of(p.key), 0) << p.key;
        EXPECT_EQ(host::make_code_of_scancode(p.scancode), pc_keyboard::code_of(p.key))
            << p.key << " (scancode " << p.scancode << ")";
        placed.insert(p.scancode);
    }
    for (int scancode = 0; scancode < host::host_scancode_count(); ++scancode) {
        if (placed.count(scancode) == 0) {
            EXPECT_EQ(host::make_code_of_scancode(scancode), 0) << "scancode " << scancode;
        }
    }
}

} // namespace
