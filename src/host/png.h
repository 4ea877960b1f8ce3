// Pictures as PNG files: the snapshot of video memory and the screenshot of the window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Whether pictures can be encoded here (on the desktop, libpng can be loaded): false, with why.
bool can_encode_png(std::string& reason);

// The 320 x 200 picture of video memory with the DAC as an 8-bit palette PNG.
bool encode_palette_png(const uint8_t* pixels, const uint8_t* dac, std::vector<uint8_t>& out);
// An RGB PNG of the picture scaled to width x height (nearest pixel).
bool encode_scaled_png(const uint8_t* pixels, const uint8_t* dac, int width, int height,
                       std::vector<uint8_t>& out);

} // namespace host
