// The WAV the card plays into: 8-bit unsigned mono at 8000 Hz. Its header is made true at least
// once a second of sound and at the end; at the format's limit the file ends and says so.
#pragma once
#include <cstdint>

#include "session/outputs/output_files.h"

namespace session {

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

// The run's WAV file (--wav), fed by the card.
OutputFile& wav_output();
bool wav_open(OutputFile& out);
void wav_close();
// Where the run's WAV stands, and going back there (time travel): the file is cut to the samples
// it held then and its header is made true.
WavWriter run_wav_place();
void wav_cut_back(const WavWriter& place);
void reset_wav_output();

} // namespace session
