#include "text.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>

namespace board {

namespace {

constexpr size_t longest_name = 16;
constexpr size_t longest_excerpt = 32; // characters of a request's words echoed in an answer
constexpr const char* replacement = "\xEF\xBF\xBD"; // U+FFFD, for a byte that is not UTF-8
constexpr const char* excerpt_cut = "...";

// Characters that show nothing and that no character property says so of: blank symbols.
constexpr uint32_t blank_symbols[] = {
    0x2800, // braille pattern blank
};

// The general categories of characters that do not print: controls, formats, private use,
// surrogates, unassigned, and the line and paragraph separators.
constexpr uint32_t hidden_categories = U_GC_C_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK;

// Characters a JSON string could hold as they are but that are escaped: C1 controls, which a
// terminal reading the log may obey, and the line and paragraph separators, which end a line
// of JavaScript.
constexpr uint32_t first_c1 = 0x80, last_c1 = 0x9F, line_separator = 0x2028,
                   paragraph_separator = 0x2029;

// The next character of UTF-8 text at `at`, moving past it; false for a malformed one
// (overlong forms, surrogates and values past U+10FFFF included), `at` then unmoved.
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
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    at += length;
    return true;
}

// What a character is to a name: something seen, a space, a mark that goes on the character
// before it, or nothing seen (which a name may not hold).
enum class Look { visible, space, mark, hidden };

Look look_of(uint32_t c) {
    const auto u = static_cast<UChar32>(c);
    const uint32_t category = U_GET_GC_MASK(u);
    if ((category & hidden_categories) != 0 ||
        u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
        u_hasBinaryProperty(u, UCHAR_VARIATION_SELECTOR))
        return Look::hidden;
    for (const uint32_t blank : blank_symbols) {
        if (c == blank) return Look::hidden;
    }
    if ((category & U_GC_ZS_MASK) != 0) return Look::space;
    if ((category & U_GC_M_MASK) != 0) return Look::mark;
    return Look::visible;
}

bool escaped_in_json(uint32_t c) {
    return c < 0x20 || c == 0x7F || (c >= first_c1 && c <= last_c1) || c == line_separator ||
           c == paragraph_separator;
}

// Appends the start of `text` to `out` as the inside of a JSON string, `most` characters at most
// (a byte that is not UTF-8 counting as one); returns where in `text` it stopped.
size_t append_json(const std::string& text, size_t most, std::string& out) {
    size_t at = 0;
    for (size_t count = 0; at < text.size() && count < most; ++count) {
        const size_t from = at;
        uint32_t c = 0;
        if (!next_character(text, at, c)) {
            out += replacement;
            ++at;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (escaped_in_json(c)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out.append(text, from, at - from);
        }
    }
    return at;
}

} // namespace

bool check_name(const std::string& name, std::string& reason) {
    size_t count = 0, at = 0;
    bool seen = false;
    Look first = Look::hidden, before = Look::space; // a mark may not begin the name
    while (at < name.size()) {
        uint32_t c = 0;
        if (!next_character(name, at, c)) {
            reason = "the name is not UTF-8 text";
            return false;
        }
        const Look look = look_of(c);
        if (look == Look::hidden) {
            reason = "the name holds a character that does not print";
            return false;
        }
        if (look == Look::mark && before == Look::space) {
            reason = "an accent or mark of a name goes on a visible character";
            return false;
        }
        if (count == 0) first = look;
        seen = seen || look == Look::visible;
        before = look;
        ++count;
    }
    if (count == 0 || count > longest_name || !seen) {
        reason = "a name is 1 to 16 printable characters";
        return false;
    }
    if (first == Look::space || before == Look::space) {
        reason = "a name has spaces only between visible characters";
        return false;
    }
    return true;
}

size_t first_line_not_utf8(const std::string& text) {
    size_t line = 1, at = 0;
    while (at < text.size()) {
        uint32_t c = 0;
        if (!next_character(text, at, c)) return line;
        if (c == '\n') ++line;
    }
    return 0;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    append_json(text, text.size(), out);
    return out + "\"";
}

std::string json_excerpt(const std::string& text) {
    std::string out = "\"";
    const bool cut = append_json(text, longest_excerpt, out) < text.size();
    return out + "\"" + (cut ? excerpt_cut : "");
}

std::string json_error(const std::string& message) {
    return "{\"error\":" + json_string(message) + "}\n";
}

} // namespace board
