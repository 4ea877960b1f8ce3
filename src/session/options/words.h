// Words from outside the program (command line, scripts): reading numbers from them, and
// showing them in one-line messages.
#pragma once
#include <string>

namespace session {

// A decimal number of at most ten digits and nothing else, within lowest..highest.
bool parse_decimal(const std::string& text, unsigned long lowest, unsigned long highest,
                   unsigned long& value);

// The text as a message shows it: printable characters as typed, any other byte as \xNN, and
// at most 32 characters followed by "..." when it is longer, so that the message stays one line.
std::string printable(const std::string& text);
// The same between single quotes (the "..." of a long word after the closing quote).
std::string quoted_word(const std::string& word);

} // namespace session
