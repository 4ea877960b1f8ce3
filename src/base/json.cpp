#include "base/json.h"

#include <cstdint>
#include <cstdio>

#include "base/utf8.h"

namespace base {

namespace {

constexpr const char* replacement = "\xEF\xBF\xBD"; // U+FFFD, for a byte that is not UTF-8

// Characters a JSON string could hold as they are but that are escaped: DEL and the C1
// controls, which a terminal reading a log may obey, and the line and paragraph separators,
// which end a line of JavaScript.
constexpr uint32_t first_printable = 0x20, delete_character = 0x7F, first_c1 = 0x80, last_c1 = 0x9F,
                   line_separator = 0x2028, paragraph_separator = 0x2029;

bool escaped_in_json(uint32_t c) {
    return c < first_printable || c == delete_character || (c >= first_c1 && c <= last_c1) ||
           c == line_separator || c == paragraph_separator;
}

} // namespace

size_t append_json(std::string_view text, size_t most, std::string& out) {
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

std::string json_string(std::string_view text) {
    std::string out = "\"";
    append_json(text, text.size(), out);
    return out + "\"";
}

} // namespace base
