/*
 * Accepts only plain decimal numbers within a range, and turns arbitrary bytes into short text
 * that fits on one line of a message.
 */
#include "session/options/words.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace session {

namespace {

constexpr size_t max_digits = 10;
constexpr size_t shown_limit = 32;

// Appends rather than prepends: GCC 12 sees an overlap that is not there in "'" + string&&
// when it inlines, and warns (-Wrestrict) in optimised builds.
void append_escaped_prefix(std::string& shown, const std::string& text) {
    // The limit counts bytes read, not characters shown: 32 control bytes come out as 128
    // characters.
    for (size_t i = 0; i < text.size() && i < shown_limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            // Backslash, x, two digits and the closing null.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        }
    }
}

const char* cut_mark(const std::string& text) {
    return text.size() > shown_limit ? "..." : "";
}

} // namespace

bool parse_decimal(const std::string& text, unsigned long lowest, unsigned long highest,
                   unsigned long& value) {
    if (text.empty() || text.size() > max_digits) return false;
    for (char c : text) {
        // strtoul alone would accept leading blanks or a sign, and stop quietly at a letter.
        if (c < '0' || c > '9') return false;
    }
    // Ten digits can exceed a 32-bit unsigned long; strtoul then sets ERANGE, which only a cleared
    // errno lets us see.
    errno = 0;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return errno == 0 && value >= lowest && value <= highest;
}

std::string printable(const std::string& text) {
    std::string shown;
    append_escaped_prefix(shown, text);
    shown += cut_mark(text);
    return shown;
}

std::string quoted_word(const std::string& word) {
    std::string shown = "'";
    append_escaped_prefix(shown, word);
    shown += '\'';
    shown += cut_mark(word);
    return shown;
}

} // namespace session
