#include "base/utf8.h"

namespace base {

namespace {

constexpr uint32_t last_character = 0x10FFFF;
constexpr uint32_t first_surrogate = 0xD800, last_surrogate = 0xDFFF;

// How a character begins: the bits of its first byte that say its length, those that hold the
// value, and the least value of that length (a smaller one is an overlong form).
struct Lead {
    unsigned char mask, pattern;
    size_t length;
    uint32_t least;
};

constexpr Lead leads[] = {
    {0x80, 0x00, 1, 0x0},
    {0xE0, 0xC0, 2, 0x80},
    {0xF0, 0xE0, 3, 0x800},
    {0xF8, 0xF0, 4, 0x10000},
};

constexpr unsigned char continuation_mask = 0xC0, continuation = 0x80, continuation_bits = 0x3F;
constexpr int bits_per_continuation = 6;

} // namespace

bool next_character(std::string_view s, size_t& at, uint32_t& c) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(at);
    for (const Lead& lead : leads) {
        if ((b & lead.mask) != lead.pattern) continue;
        if (at + lead.length > s.size()) return false;
        c = b & static_cast<unsigned char>(~lead.mask);
        for (size_t i = 1; i < lead.length; ++i) {
            if ((byte(at + i) & continuation_mask) != continuation) return false;
            c = (c << bits_per_continuation) | (byte(at + i) & continuation_bits);
        }
        if (c < lead.least || c > last_character || (c >= first_surrogate && c <= last_surrogate))
            return false;
        at += lead.length;
        return true;
    }
    return false;
}

} // namespace base
