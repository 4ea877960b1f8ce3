/*
 * Writes 8-bit mono sound to a WAV as it is played: a header goes first, samples are appended, and
 * on a seekable file the header's sizes are rewritten as the data grows. The run's own writer is
 * fed by a sink registered with the sound card, which drops sound while the writer has no output.
 * Beginning sets a writer up and must precede appending; finishing settles the header and detaches
 * the file. A copy of the writer's state serves as a place to cut the file back to.
 */
#include "session/outputs/wav.h"

#include <cstdio>

#include "pc/clock.h"
#include "pc/sound_card.h"

namespace session {

namespace {

constexpr uint32_t sample_rate = 8000;
constexpr size_t header_bytes = 44;
constexpr uint32_t riff_extra_bytes = 36; // the RIFF size counts the header after its own field
constexpr uint16_t format_pcm = 1, channels = 1, block_align = 1, bits_per_sample = 8;
constexpr uint32_t format_chunk_bytes = 16;

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Low half first, as WAV numbers are little-endian: 8000 (0x1F40) becomes the bytes 40 1F 00 00.
void put32(uint8_t* p, uint32_t v) {
    put16(p, static_cast<uint16_t>(v & 0xFFFF));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

void make_header(uint8_t* h, uint32_t data_bytes) {
    const auto text = [&h](size_t at, const char* four) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(four[i]);
    };
    text(0, "RIFF");
    // With 8000 sample bytes this holds 8036, in a file of 8044 bytes.
    put32(h + 4, riff_extra_bytes + data_bytes);
    text(8, "WAVE");
    text(12, "fmt ");
    put32(h + 16, format_chunk_bytes);
    put16(h + 20, format_pcm);
    put16(h + 22, channels);
    put32(h + 24, sample_rate);
    put32(h + 28, sample_rate); // bytes per second
    put16(h + 32, block_align);
    put16(h + 34, bits_per_sample);
    text(36, "data");
    put32(h + 40, data_bytes);
}

// A file that cannot be sought (a pipe) gets one header that claims the most there can be, as
// streamed WAVs do: a reader plays on until the end.
void write_header(WavWriter& wav) {
    uint8_t h[header_bytes];
    if (wav.out->seekable) {
        make_header(h, wav.data_bytes);
        output_write_at(*wav.out, h, sizeof h, 0);
    }
    // Reset for a pipe too, so that the next attempt again waits for a second of sound.
    wav.since_header = 0;
}

WavWriter run_wav;
OutputFile run_file;

void wav_sink(const uint8_t* samples, int count) {
    if (run_wav.out != nullptr) wav_append(run_wav, samples, count, pc::retrace_count());
}

} // namespace

bool wav_begin(WavWriter& wav, OutputFile& out, uint64_t limit) {
    wav = WavWriter{};
    wav.out = &out;
    wav.limit = limit;
    uint8_t h[header_bytes];
    make_header(h, out.seekable ? 0 : static_cast<uint32_t>(wav_format_limit));
    return output_write(out, h, sizeof h);
}

void wav_append(WavWriter& wav, const uint8_t* samples, int count, uint32_t retrace) {
    if (wav.ended || wav.out->failed || count <= 0) return;
    uint64_t n = static_cast<uint64_t>(count);
    // Reaching the limit exactly also ends the file: with 90 bytes held and a limit of 100, a
    // block of 10 or of 15 writes 10. The count thus never passes the limit, and the subtraction
    // below cannot wrap.
    const bool at_limit = wav.data_bytes + n >= wav.limit;
    if (at_limit) n = wav.limit - wav.data_bytes;
    // A failed block is left out of the count, which wav_finish relies on when it mends the
    // header.
    if (!output_write(*wav.out, samples, static_cast<size_t>(n))) return;
    wav.data_bytes += static_cast<uint32_t>(n);
    wav.since_header += static_cast<uint32_t>(n);
    if (at_limit) {
        wav.ended = true;
        write_header(wav);
        std::fprintf(stderr,
                     "glouto: %s: the WAV is full (its format holds 4 GiB) at retrace %u; the "
                     "sound after it is not written\n",
                     wav.out->name.c_str(), retrace);
    } else if (wav.since_header >= sample_rate) {
        write_header(wav);
    }
}

void wav_finish(WavWriter& wav) {
    if (wav.out == nullptr) return;
    if (wav.out->failed) {
        // The samples written whole before the failure are claimed, so that the file plays.
        uint8_t h[header_bytes];
        make_header(h, wav.data_bytes);
        output_mend_at(*wav.out, h, sizeof h, 0);
    } else if (!wav.ended) {
        write_header(wav);
    }
    // A second finish then does nothing, and the sink ignores later blocks.
    wav.out = nullptr;
}

OutputFile& wav_output() {
    return run_file;
}

bool wav_open(OutputFile& out) {
    if (!wav_begin(run_wav, out)) return false;
    pc::add_audio_sink(wav_sink);
    return true;
}

void wav_close() {
    wav_finish(run_wav);
}

WavWriter run_wav_place() {
    return run_wav;
}

void wav_cut_back(const WavWriter& place) {
    OutputFile* out = run_wav.out;
    if (out == nullptr || out->failed) return;
    // The place brings back the ended flag as well, so a WAV that filled up after it takes sound
    // again.
    run_wav = place;
    run_wav.out = out;
    if (!output_cut(*out, static_cast<off_t>(header_bytes + place.data_bytes))) return;
    uint8_t h[header_bytes];
    make_header(h, place.data_bytes);
    output_write_at(*out, h, sizeof h, 0);
}

void reset_wav_output() {
    close_output(run_file);
    run_file = OutputFile{};
}

} // namespace session
