// The page's sound: the card's blocks go to Web Audio, which plays them at 8000 samples a second
// resampled by the browser. Browsers let a page make sound only after a key or a click; until
// then the card plays into nothing, as with no audio device.
#include "host/audio.h"

#include <vector>

#include "host/player_settings.h"
#include "host/web/host.h"
#include "pc/sound_card.h"

namespace host::audio {

namespace {

bool opened;

void queue_sink(const uint8_t* samples, int count) {
    queue(samples, count);
}

} // namespace

bool open() {
    opened = glouto_web_audio_open(max_queued_samples) != 0;
    if (opened) pc::set_live_output(queue_sink);
    return opened;
}

void close() {
    if (!opened) return;
    glouto_web_audio_close();
    opened = false;
}

void queue(const uint8_t* samples, int count) {
    if (!opened) return;
    // The card's mix at the player's volume: the card's own sinks (WAV, video) keep it whole.
    std::vector<uint8_t> heard(samples, samples + count);
    apply_volume(heard.data(), count, player_settings().volume);
    glouto_web_audio_queue(heard.data(), count);
}

} // namespace host::audio
