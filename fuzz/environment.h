// Setting BLASTER for the fuzzers without growing the process: setenv keeps every value it
// replaces, which over millions of inputs fills the memory. One buffer handed to putenv once is
// rewritten in place instead.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

inline void set_blaster(const std::string& value) {
    static const char name[] = "BLASTER=";
    static char buffer[sizeof name - 1 + 65536 + 1] = "BLASTER=";
    static bool given = false;
    const size_t n = std::min(value.size(), sizeof buffer - sizeof name);
    std::memcpy(buffer + sizeof name - 1, value.data(), n);
    buffer[sizeof name - 1 + n] = '\0';
    if (!given) {
        putenv(buffer);
        given = true;
    }
}

} // namespace fuzz
