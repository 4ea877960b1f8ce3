#include "pc/key_names.h"

#include <cstddef>

namespace pc {

namespace {

struct KeyName {
    const char* name;
    uint8_t code;
};

// Set-1 make codes of every key a script can name. A code's first name is the one written.
constexpr KeyName key_names[] = {
    {"escape", 0x01},
    {"1", 0x02},
    {"2", 0x03},
    {"3", 0x04},
    {"4", 0x05},
    {"5", 0x06},
    {"6", 0x07},
    {"7", 0x08},
    {"8", 0x09},
    {"9", 0x0A},
    {"0", 0x0B},
    {"minus", 0x0C},
    {"equals", 0x0D},
    {"backspace", 0x0E},
    {"tab", 0x0F},
    {"q", 0x10},
    {"w", 0x11},
    {"e", 0x12},
    {"r", 0x13},
    {"t", 0x14},
    {"y", 0x15},
    {"u", 0x16},
    {"i", 0x17},
    {"o", 0x18},
    {"p", 0x19},
    {"leftbracket", 0x1A},
    {"rightbracket", 0x1B},
    {"enter", 0x1C},
    {"lctrl", 0x1D},
    {"a", 0x1E},
    {"s", 0x1F},
    {"d", 0x20},
    {"f", 0x21},
    {"g", 0x22},
    {"h", 0x23},
    {"j", 0x24},
    {"k", 0x25},
    {"l", 0x26},
    {"semicolon", 0x27},
    {"apostrophe", 0x28},
    {"backquote", 0x29},
    {"lshift", 0x2A},
    {"backslash", 0x2B},
    {"z", 0x2C},
    {"x", 0x2D},
    {"c", 0x2E},
    {"v", 0x2F},
    {"b", 0x30},
    {"n", 0x31},
    {"m", 0x32},
    {"comma", 0x33},
    {"period", 0x34},
    {"slash", 0x35},
    {"rshift", 0x36},
    {"kpmultiply", 0x37},
    {"lalt", 0x38},
    {"space", 0x39},
    {"capslock", 0x3A},
    {"f1", 0x3B},
    {"f2", 0x3C},
    {"f3", 0x3D},
    {"f4", 0x3E},
    {"f5", 0x3F},
    {"f6", 0x40},
    {"f7", 0x41},
    {"f8", 0x42},
    {"f9", 0x43},
    {"f10", 0x44},
    {"numlock", 0x45},
    {"scrolllock", 0x46},
    {"home", 0x47},
    {"up", 0x48},
    {"pageup", 0x49},
    {"kpminus", 0x4A},
    {"left", 0x4B},
    {"kp5", 0x4C},
    {"right", 0x4D},
    {"kpplus", 0x4E},
    {"end", 0x4F},
    {"down", 0x50},
    {"pagedown", 0x51},
    {"insert", 0x52},
    {"delete", 0x53},
    {"f11", 0x57},
    {"f12", 0x58},
    {"lgui", 0x5B},
    {"rgui", 0x5C},
    {"menu", 0x5D},
    // Keys whose last byte at the keyboard port is that of a key above (their E0 prefix aside).
    {"rctrl", 0x1D},
    {"ralt", 0x38},
    {"kpenter", 0x1C},
    {"kpdivide", 0x35},
    {"kp7", 0x47},
    {"kp8", 0x48},
    {"kp9", 0x49},
    {"kp4", 0x4B},
    {"kp6", 0x4D},
    {"kp1", 0x4F},
    {"kp2", 0x50},
    {"kp3", 0x51},
    {"kp0", 0x52},
    {"kpperiod", 0x53},
};

// A code without a name (only a program driving the PC in-process can send one) is
// written as "scan" and two hexadecimal digits, and reads back as the same code.
constexpr size_t raw_key_digits = 2;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool raw_key(std::string_view name, uint8_t& code) {
    if (name.size() != raw_key_prefix.size() + raw_key_digits ||
        name.substr(0, raw_key_prefix.size()) != raw_key_prefix)
        return false;
    const int high = hex_digit(name[raw_key_prefix.size()]);
    const int low = hex_digit(name[raw_key_prefix.size() + 1]);
    if (high < 0 || low < 0) return false;
    code = static_cast<uint8_t>(high * 16 + low);
    return true;
}

} // namespace

const char* key_name(uint8_t make_code) {
    for (const auto& k : key_names) {
        if (k.code == make_code) return k.name;
    }
    return nullptr;
}

bool key_from_name(std::string_view name, uint8_t& make_code) {
    for (const auto& k : key_names) {
        if (name == k.name) {
            make_code = k.code;
            return true;
        }
    }
    return raw_key(name, make_code);
}

} // namespace pc
