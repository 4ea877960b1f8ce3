// The files the binding interfaces write: PNG pictures and the WAV of the card.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine/output_files.h"

namespace machine {

// The 320 x 200 picture of video memory with the DAC as an 8-bit palette PNG.
bool encode_palette_png(const uint8_t* pixels, const uint8_t* dac, std::vector<uint8_t>& out);
// An RGB PNG of the picture scaled to width x height (nearest pixel).
bool encode_scaled_png(const uint8_t* pixels, const uint8_t* dac, int width, int height,
                       std::vector<uint8_t>& out);

// The WAV the card plays into: 8-bit unsigned mono at 8000 Hz. Its header is made true at least
// once a second of sound and at the end; at the format's limit the file ends and says so.
struct WavWriter {
    OutputFile* out = nullptr;
    uint64_t limit = 0; // the most sample bytes the file may hold
    uint32_t data_bytes = 0;
    uint32_t since_header = 0;
    bool ended = false;
};

// The most sample bytes a WAV can hold: its RIFF size field counts them and 36 more bytes.
constexpr uint64_t wav_format_limit = 0xFFFFFFFFull - 36;

bool wav_begin(WavWriter& wav, OutputFile& out, uint64_t limit = wav_format_limit);
void wav_append(WavWriter& wav, const uint8_t* samples, int count, uint32_t retrace);
void wav_finish(WavWriter& wav);

// The run's WAV file, fed by the card.
bool wav_open(OutputFile& out);
void wav_close();
// Where the run's WAV stands, and going back there (time travel): the file is cut to the samples
// it held then and its header is made true.
WavWriter run_wav_place();
void wav_cut_back(const WavWriter& place);

} // namespace machine
