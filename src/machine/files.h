// The files the binding interfaces write: PNG snapshots, the WAV of the card, recorded input.
#pragma once
#include <cstdint>
#include <string>

namespace machine {

// Writes the 320 x 200 picture of video memory with the DAC as an 8-bit palette PNG.
bool write_palette_png(const std::string& path, const uint8_t* pixels, const uint8_t* dac);
// Writes an RGB PNG of the picture scaled to width x height (nearest pixel).
bool write_scaled_png(const std::string& path, const uint8_t* pixels, const uint8_t* dac, int width,
                      int height);

bool wav_open(const std::string& path);
void wav_close();

} // namespace machine
