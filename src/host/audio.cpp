/*
 * Plays the sound card's samples through SDL's queue. open starts the device and sets queue_sink
 * as the card's live output; each block then reaches queue, which drops a stale backlog, scales a
 * copy to the player's volume and hands it to SDL. A device of 0 means closed, and then queue and
 * close do nothing.
 */
#include <time.h>

#include <vector>

#include "host/audio.h"

#include "host/host_log.h"
#include "host/libraries.h"
#include "host/player_settings.h"
#include "host/sdl.h"
#include "host/window.h"
#include "pc/clock.h"
#include "pc/sound_card.h"

namespace host::audio {

namespace {

constexpr int sample_rate = 8000;
constexpr int device_samples = 128;                     // the device takes 16 ms at a time
constexpr Uint32 max_queued_bytes = max_queued_samples; // one byte a sample

SDL_AudioDeviceID device;

void queue_sink(const uint8_t* samples, int count) {
    queue(samples, count);
}

} // namespace

bool open() {
    if (std::string reason; !load_sdl(reason)) return false;
    route_host_messages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = device_samples;
    // No changes are allowed to the wanted format, so SDL converts for the hardware and one byte
    // stays one sample, as max_queued_bytes needs.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    pc::set_live_output(queue_sink);
    // SDL opens a device paused; nothing is heard until this call.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void close() {
    if (device == 0) return;
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device = 0;
}

void queue(const uint8_t* samples, int count) {
    if (device == 0) return;
    const Uint32 queued = SDL_GetQueuedAudioSize(device);
    // Exactly 256 bytes waiting, 32 ms at 8000 Hz, are kept; 257 are all dropped before the new
    // block goes in.
    const bool stale = queued > max_queued_bytes;
    if (stale) SDL_ClearQueuedAudio(device);
    // The card's mix at the player's volume: the card's own sinks (WAV, video) keep it whole.
    std::vector<uint8_t> heard(samples, samples + count);
    apply_volume(heard.data(), count, player_settings().volume);
    SDL_QueueAudio(device, heard.data(), static_cast<Uint32>(count));
    if (std::FILE* log = window::timing_log()) {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        std::fprintf(log, "q %u %lld %u %d %d\n", pc::retrace_count(),
                     static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec, stale ? 0 : queued,
                     count, stale ? 1 : 0);
    }
}

} // namespace host::audio
