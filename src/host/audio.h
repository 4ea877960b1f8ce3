// The host's audio device, which the sound card plays into as each block starts (SDL's audio on
// a desktop, audio.cpp; the page's Web Audio in the browser, web/audio.cpp).
#pragma once
#include <cstdint>

namespace host::audio {

// Blocks of 256 arrive at retraces, each as it starts to play. While more than this is still
// waiting to be heard, what waits is stale: it is dropped, so the block that starts now is heard
// at once (a sound started now within a few tens of milliseconds) and the queue never creeps up.
constexpr int max_queued_samples = 256;

bool open(); // false: no audio device
void close();
void queue(const uint8_t* samples, int count);

} // namespace host::audio
