/*
 * Writes the sound as a WAV file, 8000 mono 8-bit samples a second. wav_open writes a header with
 * a length of zero and registers the sink, which appends and counts each block; wav_close goes
 * back and writes the header again with the final count.
 */
#include <cstdio>

#include "machine/files.h"
#include "machine/sound_card.h"

namespace machine {

namespace {

constexpr uint32_t sample_rate = 8000;
constexpr long header_bytes = 44;
FILE* wav_file;
uint32_t data_bytes;

// Low byte first, as WAV requires, whatever the host's byte order.
void put16(FILE* f, uint16_t v) {
    std::fputc(v & 0xFF, f);
    std::fputc(v >> 8, f);
}
void put32(FILE* f, uint32_t v) {
    put16(f, static_cast<uint16_t>(v & 0xFFFF));
    put16(f, static_cast<uint16_t>(v >> 16));
}

void write_header(FILE* f) {
    std::fputs("RIFF", f);
    // The size leaves out the first 8 of the 44 header bytes: 8000 samples give 8036.
    put32(f, 36 + data_bytes);
    std::fputs("WAVEfmt ", f);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 1); // mono
    put32(f, sample_rate);
    put32(f, sample_rate); // bytes per second
    put16(f, 1);           // block align
    put16(f, 8);           // bits per sample
    std::fputs("data", f);
    put32(f, data_bytes);
}

void wav_sink(const uint8_t* samples, int count) {
    // Blocks that arrive after wav_close are dropped here.
    if (wav_file == nullptr) return;
    std::fwrite(samples, 1, static_cast<size_t>(count), wav_file);
    data_bytes += static_cast<uint32_t>(count);
}

} // namespace

bool wav_open(const std::string& path) {
    wav_file = std::fopen(path.c_str(), "wb");
    if (wav_file == nullptr) return false;
    data_bytes = 0;
    write_header(wav_file);
    add_audio_sink(wav_sink);
    return std::ferror(wav_file) == 0;
}

void wav_close() {
    if (wav_file == nullptr) return;
    std::fseek(wav_file, 0, SEEK_SET);
    write_header(wav_file);
    std::fseek(wav_file, header_bytes + data_bytes, SEEK_SET);
    std::fclose(wav_file);
    wav_file = nullptr;
}

} // namespace machine
