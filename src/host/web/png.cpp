// PNG files without a compression library: the image data in stored (uncompressed) deflate
// blocks, which every PNG reader takes.
#include <algorithm>
#include <vector>

#include "host/png.h"
#include "pc/vga.h"

namespace host {

namespace {

constexpr uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t colour_palette = 3;
constexpr size_t stored_block_max = 65535;
constexpr uint32_t adler_modulus = 65521;

// Bitwise CRC-32, low bit first: the mask 0u - (crc & 1u) is all ones when the low bit is set and
// zero otherwise, so the polynomial is applied without a branch. Inverting on entry and exit lets
// an earlier result passed as `crc` be continued.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// High byte first, as PNG fields and the zlib checksum need.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    // Marks the type's first byte: a chunk's CRC covers type and data but not the length before
    // them.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks around `raw`.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        // Reducing at each byte keeps both sums below 65521, so b << 16 | a packs them without
        // overlap.
        a = (a + byte) % adler_modulus;
        b = (b + a) % adler_modulus;
    }
    size_t at = 0;
    // Runs at least once, so empty input still gets its final block. A 320 x 200 picture is 200 *
    // 321 = 64200 bytes with its filter bytes, which fits one block.
    do {
        const size_t n = std::min(stored_block_max, raw.size() - at);
        const bool final = at + n == raw.size();
        z.push_back(final ? 1 : 0);
        // The length and its complement go low byte first, unlike the fields put32 writes.
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at),
                 raw.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < raw.size());
    // The checksum is of the raw bytes, without the block headers.
    put32(z, b << 16 | a);
    return z;
}

void encode_png(int width, int height, uint8_t colour_type, const std::vector<uint8_t>& palette,
                const std::vector<uint8_t>& raw, std::vector<uint8_t>& out) {
    out.assign(signature, signature + sizeof signature);
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    // Bit depth 8, the colour type, then compression, filter method and no interlacing.
    header.insert(header.end(), {8, colour_type, 0, 0, 0});
    chunk(out, "IHDR", header);
    // The palette must come before the image data that indexes it.
    if (!palette.empty()) chunk(out, "PLTE", palette);
    chunk(out, "IDAT", zlib_stored(raw));
    chunk(out, "IEND", {});
}

} // namespace

// Nothing has to be loaded, so the reason string stays untouched.
bool can_encode_png(std::string&) {
    return true;
}

bool encode_palette_png(const uint8_t* pixels, const uint8_t* dac, std::vector<uint8_t>& out) {
    std::vector<uint8_t> palette;
    for (int i = 0; i < 256 * 3; ++i) palette.push_back(pc::dac_to_8bit(dac[i]));
    std::vector<uint8_t> raw;
    for (int y = 0; y < pc::screen_height; ++y) {
        raw.push_back(0); // no filter
        raw.insert(raw.end(), pixels + y * pc::screen_width, pixels + (y + 1) * pc::screen_width);
    }
    encode_png(pc::screen_width, pc::screen_height, colour_palette, palette, raw, out);
    return true;
}

} // namespace host
