#include "sound/mixer.h"

#include <algorithm>
#include <iterator>

#include "pc/state_copy.h"

MixerState mixer_state;
volatile uint16_t bg_remaining;
volatile uint16_t fx_remaining;
volatile uint8_t extra_life_playing;
volatile uint32_t irq_count;

namespace {

constexpr int silence = 128;

// Half amplitude, truncating toward zero: 0 gives -64, 127 and 129 give 0, 255 gives 63.
int8_t halve(uint8_t s) {
    // Halving leaves headroom to add both channels without clipping.
    return static_cast<int8_t>((s - silence) / 2);
}

} // namespace

void start_background(const Sample& sample, uint16_t loop) {
    bg_remaining = 0;
    mixer_state.bg_ptr = sample.data;
    mixer_state.bg_loop_start = sample.data;
    mixer_state.bg_loop = loop;
    mixer_state.bg_loop_length = sample.length;
    mixer_state.bg_sample = &sample;
    bg_remaining = sample.length;
}

void start_effect(const Sample& sample, uint16_t loop) {
    fx_remaining = 0;
    mixer_state.fx_ptr = sample.data;
    mixer_state.fx_loop = loop;
    mixer_state.fx_length = sample.length;
    mixer_state.fx_sample = &sample;
    fx_remaining = sample.length;
}

void stop_background() {
    bg_remaining = 0;
    mixer_state.bg_loop = 0;
    mixer_state.bg_loop_length = 0;
    mixer_state.bg_ptr = nullptr;
    mixer_state.bg_loop_start = nullptr;
}

void stop_effect() {
    fx_remaining = 0;
    mixer_state.fx_loop = 0;
    mixer_state.fx_length = 0;
    mixer_state.fx_ptr = nullptr;
}

void cut_background() {
    bg_remaining = 0;
}

void silence_mixer() {
    stop_background();
    stop_effect();
    extra_life_playing = 0;
    for (auto& b : mixer_state.mix_buffer) b = silence;
}

namespace {

// Muted, a block is silence and a channel that does not loop is stopped; one that loops waits
// where it is.
void mix_muted_block() {
    if (mixer_state.bg_loop == 0) bg_remaining = 0;
    if (mixer_state.fx_loop == 0) fx_remaining = 0;
    std::fill(std::begin(mixer_state.mix_buffer), std::end(mixer_state.mix_buffer),
              static_cast<uint8_t>(silence));
}

// Adds to `mix` the channel's samples from `at` up to its end or `count` of them, whichever
// comes first, and moves the channel on; how many it added.
int add_run(int* mix, const uint8_t*& at, uint16_t& left, int count) {
    const int run = std::min(count, static_cast<int>(left));
    for (int k = 0; k < run; ++k) mix[k] += halve(at[k]);
    at += run;
    left = static_cast<uint16_t>(left - run);
    return run;
}

} // namespace

// One channel after the other, each in runs up to its end, with its place and count in locals
// over the block (nothing else runs while it is mixed): the same samples as mixing both a sample
// at a time, as neither channel's end touches the other.
void mix_block() {
    if (mixer_state.sound_muted != 0) return mix_muted_block();
    int mix[mix_block_length] = {};
    const uint8_t* bg = mixer_state.bg_ptr;
    uint16_t bg_left = bg_remaining;
    for (int i = 0; i < mix_block_length && bg_left != 0;) {
        i += add_run(mix + i, bg, bg_left, mix_block_length - i);
        if (bg_left == 0 && mixer_state.bg_loop != 0) {
            bg = mixer_state.bg_loop_start;
            bg_left = mixer_state.bg_loop_length;
        }
    }
    const uint8_t* fx = mixer_state.fx_ptr;
    uint16_t fx_left = fx_remaining;
    for (int i = 0; i < mix_block_length && fx_left != 0;) {
        i += add_run(mix + i, fx, fx_left, mix_block_length - i);
        if (fx_left != 0) continue;
        if (mixer_state.fx_loop != 0) {
            fx -= mixer_state.fx_length;
            fx_left = mixer_state.fx_length;
        } else {
            extra_life_playing = 0;
        }
    }
    for (int i = 0; i < mix_block_length; ++i)
        mixer_state.mix_buffer[i] = static_cast<uint8_t>(mix[i] + silence);
    mixer_state.bg_ptr = bg;
    bg_remaining = bg_left;
    mixer_state.fx_ptr = fx;
    fx_remaining = fx_left;
}

void copy_mixer_state(pc::StateCopy& copy) {
    copy.field(mixer_state);
    copy.field(bg_remaining);
    copy.field(fx_remaining);
    copy.field(extra_life_playing);
    copy.field(irq_count);
}

void reset_mixer_state() {
    mixer_state = {};
    std::fill(std::begin(mixer_state.mix_buffer), std::end(mixer_state.mix_buffer), silence);
    bg_remaining = 0;
    fx_remaining = 0;
    extra_life_playing = 0;
    irq_count = 0;
}
