#include "text.h"

#include <cstdint>
#include <cstdio>

namespace board {

namespace {

constexpr size_t longest_name = 16;

// The next character of UTF-8 text at `at`, moving past it; false for a malformed one
// (overlong forms, surrogates and values past U+10FFFF included).
bool next_character(const std::string& s, size_t& at, uint32_t& c) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(at);
    size_t length = 0;
    uint32_t least = 0;
    if (b < 0x80) {
        c = b;
        length = 1;
    } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1Fu;
        length = 2;
        least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0Fu;
        length = 3;
        least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07u;
        length = 4;
        least = 0x10000;
    } else {
        return false;
    }
    if (at + length > s.size()) return false;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return false;
        c = (c << 6) | (byte(at + i) & 0x3Fu);
    }
    at += length;
    return c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Control characters, and the invisible ones that change how the text around them shows
// (zero-width spaces and joiners, direction marks and overrides, the byte order mark).
bool printable(uint32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E)) return false;
    if ((c >= 0x2060 && c <= 0x206F) || c == 0xFEFF) return false;
    return true;
}

} // namespace

bool check_name(const std::string& name, std::string& reason) {
    size_t count = 0, at = 0;
    bool blank = true;
    while (at < name.size()) {
        uint32_t c = 0;
        if (!next_character(name, at, c)) {
            reason = "the name is not UTF-8 text";
            return false;
        }
        if (!printable(c)) {
            reason = "the name holds a character that does not print";
            return false;
        }
        blank = blank && c == ' ';
        ++count;
    }
    if (count == 0 || count > longest_name || blank) {
        reason = "a name is 1 to 16 printable characters";
        return false;
    }
    return true;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string json_error(const std::string& message) {
    return "{\"error\":" + json_string(message) + "}\n";
}

} // namespace board
