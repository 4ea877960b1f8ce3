#include "text.h"

#include <unicode/uchar.h>

#include <cstdint>

#include "base/json.h"
#include "base/utf8.h"

namespace board {

namespace {

constexpr size_t longest_name = 16;
constexpr size_t longest_excerpt = 32; // characters of a request's words echoed in an answer
constexpr const char* excerpt_cut = "...";

// Characters that show nothing and that no character property says so of: blank symbols.
constexpr uint32_t blank_symbols[] = {
    0x2800, // braille pattern blank
};

// The general categories of characters that do not print: controls, formats, private use,
// surrogates, unassigned, and the line and paragraph separators.
constexpr uint32_t hidden_categories = U_GC_C_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK;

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

} // namespace

bool check_name(const std::string& name, std::string& reason) {
    size_t count = 0, at = 0;
    bool seen = false;
    Look first = Look::hidden, before = Look::space; // a mark may not begin the name
    while (at < name.size()) {
        uint32_t c = 0;
        if (!base::next_character(name, at, c)) {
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
        if (!base::next_character(text, at, c)) return line;
        if (c == '\n') ++line;
    }
    return 0;
}

std::string json_excerpt(const std::string& text) {
    std::string out = "\"";
    const bool cut = base::append_json(text, longest_excerpt, out) < text.size();
    return out + "\"" + (cut ? excerpt_cut : "");
}

std::string json_error(const std::string& message) {
    return "{\"error\":" + json_string(message) + "}\n";
}

} // namespace board
