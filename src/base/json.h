// JSON strings, as glouto --verify and glouto-board write them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// The text as a JSON string, quotes included: always UTF-8, each byte that does not begin a
// well-formed character given as U+FFFD; controls (C0, DEL and C1) and the line and paragraph
// separators escaped.
std::string json_string(std::string_view text);

// Appends the start of `text` to `out` as the inside of a JSON string, `most` characters at most
// (a byte that is not UTF-8 counting as one); returns where in `text` it stopped.
size_t append_json(std::string_view text, size_t most, std::string& out);

} // namespace base
