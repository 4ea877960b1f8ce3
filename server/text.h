// The words of the board's answers: players' names and JSON text.
#pragma once
#include <string>

namespace board {

// A name is 1 to 16 printable characters of UTF-8 (no control or formatting character), not
// only spaces. False with the reason.
bool check_name(const std::string& name, std::string& reason);

// The text as a JSON string, quotes included.
std::string json_string(const std::string& text);

// One JSON line of an error: {"error":"..."}.
std::string json_error(const std::string& message);

} // namespace board
