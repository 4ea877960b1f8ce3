// Reading UTF-8 text one character at a time, as every program of the tree reads it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace base {

// The next character of UTF-8 text at `at`, moving past it; false for a malformed one
// (overlong forms, surrogates and values past U+10FFFF included), `at` then unmoved.
bool next_character(std::string_view s, size_t& at, uint32_t& c);

} // namespace base
