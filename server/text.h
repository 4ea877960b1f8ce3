// The words of the board's answers: players' names and JSON text.
#pragma once
#include <string>

#include "base/json.h"

namespace board {

// A name is 1 to 16 characters of UTF-8 that all show: no control, format, private-use,
// unassigned, variation-selector, default-ignorable or blank character (Unicode's properties,
// from ICU). Spaces of any kind only between visible characters, an accent or other mark only
// after one. False with the reason.
bool check_name(const std::string& name, std::string& reason);

// The number of the first line of the text (from 1) that is not UTF-8; 0 when all of it is.
size_t first_line_not_utf8(const std::string& text);

// The text as a JSON string, quoted as glouto --verify quotes it (base/json.h).
using base::json_string;

// The same of a request's words echoed in an answer, cut at a character after its first 32,
// "..." after the closing quote saying so.
std::string json_excerpt(const std::string& text);

// One JSON line of an error: {"error":"..."}.
std::string json_error(const std::string& message);

} // namespace board
