// The PC keyboard as its scan-code set 1 numbers it, written out for the tests independently of
// the PC's own tables: each key by its script name and its make code. Set 1 counts the
// keys of the original keyboard row by row, from Escape to the keypad's full stop, so most codes
// come in runs; the keys added later (F11, F12, the Windows keys, and those that double a key
// with an E0 prefix before its byte) have codes of their own.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pc_keyboard {

struct Run {
    const char* names; // keys in the order of their codes, separated by spaces
    uint8_t first;     // the make code of the first
};

inline const Run set_one_runs[] = {
    {"escape 1 2 3 4 5 6 7 8 9 0 minus equals backspace", 0x01},
    {"tab q w e r t y u i o p leftbracket rightbracket enter", 0x0F},
    {"lctrl a s d f g h j k l semicolon apostrophe backquote", 0x1D},
    {"lshift backslash z x c v b n m comma period slash rshift", 0x2A},
    {"kpmultiply lalt space capslock f1 f2 f3 f4 f5 f6 f7 f8 f9 f10 numlock scrolllock", 0x37},
    {"kp7 kp8 kp9 kpminus kp4 kp5 kp6 kpplus kp1 kp2 kp3 kp0 kpperiod", 0x47},
    {"f11 f12", 0x57},
    {"lgui rgui menu", 0x5B},
    // After an E0 prefix: the byte of the key each doubles.
    {"rctrl", 0x1D},
    {"ralt", 0x38},
    {"kpenter", 0x1C},
    {"kpdivide", 0x35},
    {"home up pageup", 0x47},
    {"left", 0x4B},
    {"right", 0x4D},
    {"end down pagedown insert delete", 0x4F},
};

// Every key's name and make code.
inline std::vector<std::pair<std::string, uint8_t>> set_one() {
    std::vector<std::pair<std::string, uint8_t>> keys;
    for (const Run& run : set_one_runs) {
        std::istringstream names(run.names);
        uint8_t code = run.first;
        for (std::string name; names >> name; ++code) keys.emplace_back(name, code);
    }
    return keys;
}

// The make code of a key by its name; 0 for a name the keyboard has not.
inline uint8_t code_of(const std::string& name) {
    for (const auto& [key, code] : set_one()) {
        if (key == name) return code;
    }
    return 0;
}

} // namespace pc_keyboard
