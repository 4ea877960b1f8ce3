// The two mixer channels (background and effect), the start protocol and mix_block.
#pragma once
#include <atomic>
#include <cstdint>

#include "sound/samples.h"

namespace pc {
class StateCopy;
}

constexpr int mix_block_length = 256;

// Channel variables. A start writes the remaining count 0 first and last; the interrupt side
// ignores a channel whose count is 0. The counts and the flags the interrupt side writes are
// volatile and stay beside the unit's plain state.
struct MixerState {
    const uint8_t* bg_ptr = nullptr;
    uint16_t bg_loop = 0;
    const uint8_t* bg_loop_start = nullptr;
    uint16_t bg_loop_length = 0;
    const uint8_t* fx_ptr = nullptr;
    uint16_t fx_loop = 0;
    uint16_t fx_length = 0;
    uint8_t mix_buffer[mix_block_length] = {}; // silence after a reset
    uint16_t sound_muted = 0;
    // The sample last started on each channel (nullptr if none since start-up), for traces.
    const Sample* bg_sample = nullptr;
    const Sample* fx_sample = nullptr;
};
extern MixerState mixer_state;

extern volatile uint16_t bg_remaining;
extern volatile uint16_t fx_remaining;
// 1 from the start of the extra-life tune on the effect channel until that channel ends a
// one-shot sample: no ghost-eaten effect interrupts it meanwhile.
extern volatile uint8_t extra_life_playing;
extern volatile uint32_t irq_count;

void start_background(const Sample& sample, uint16_t loop);
void start_effect(const Sample& sample, uint16_t loop);
// Stops a channel: the count first, so that the interrupt side leaves it at once, then what a
// later block could restart it from (loop flag, length, place). The sample last started keeps
// its name for the traces; extra_life_playing stays, as only a one-shot sample's end clears it.
void stop_background();
void stop_effect();
// Silences the background channel at once and leaves the rest of it as it was: a siren cut short
// keeps its loop flag, which the traces show until the next start.
void cut_background();
// The driver's start: both channels stopped, no extra-life tune, the mix buffer silent.
void silence_mixer();
void mix_block();

void reset_mixer_state();
void copy_mixer_state(pc::StateCopy& copy);
