// The names of the PC keyboard's keys, as scripts and recordings write them and the page sends
// them, and their set-1 make codes. Keys that share a make code (the keypad's and the cursor
// block's, the right and left Ctrl and Alt) show the same byte to the program, and are written
// with the first name of the code.
#pragma once
#include <cstdint>
#include <string_view>

namespace pc {

const char* key_name(uint8_t make_code); // nullptr for a code no key of any back end sends
// A key's name, or "scan" and two hexadecimal digits for any code.
bool key_from_name(std::string_view name, uint8_t& make_code);
// The "scan" form of a code without a name.
constexpr std::string_view raw_key_prefix = "scan";

} // namespace pc
