// The run's video: fed by the clock with the picture of every retrace and by the card with what it
// plays, and given its final name only once it is whole.
#include "session/outputs/video_run.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/recolour.h"
#include "pc/clock.h"
#include "pc/sound_card.h"
#include "pc/vga.h"
#include "session/outputs/video.h"

namespace session {

namespace {

constexpr uint64_t card_rate = 8000;
constexpr uint8_t silence = 128;
constexpr size_t silence_chunk = 256;

VideoWriter run_video;
OutputFile run_file;
OutputFile* run_out;
host::Palette run_palette = host::Palette::game;

void video_sink(const uint8_t* samples, int count) {
    if (run_out != nullptr) run_video.add_sound(samples, count);
}

// While the card plays nothing (before the game starts it, after it stops, without a card) the
// sound track holds silence up to the end of this retrace, so that what the card plays later is
// heard with the pictures it goes with.
void keep_sound_with_pictures(uint32_t retrace) {
    if (pc::sound_card_playing()) return;
    static const std::vector<uint8_t> quiet(silence_chunk, silence);
    const uint64_t due = static_cast<uint64_t>(retrace) * card_rate / pc::retraces_per_second;
    while (run_video.sound_samples() < due) {
        const uint64_t n = std::min<uint64_t>(silence_chunk, due - run_video.sound_samples());
        run_video.add_sound(quiet.data(), static_cast<int>(n));
        if (!run_video.active()) return;
    }
}

} // namespace

OutputFile& video_output() {
    return run_file;
}

bool video_prepare(const std::string& name, OutputFile& out, std::string& error) {
    if (!prepare_output(name, out, error)) return false;
    if (out.empty_at_commit) {
        // Written in place, a run that failed would leave the file half overwritten.
        close_output(out);
        error = name + ": cannot be written (its folder takes no new file)";
        return false;
    }
    if (run_video.prepare(out, error)) return true;
    close_output(out);
    return false;
}

bool video_open(OutputFile& out, host::Palette palette) {
    run_out = &out;
    run_palette = palette;
    pc::add_audio_sink(video_sink);
    return run_video.begin();
}

void video_retrace(uint32_t retrace) {
    if (run_out == nullptr || !run_video.active()) return;
    keep_sound_with_pictures(retrace);
    if (run_palette == host::Palette::game) {
        run_video.add_picture(pc::video_memory(), pc::dac());
        return;
    }
    uint8_t shown[host::dac_bytes];
    host::recolour_dac(pc::dac(), run_palette, shown);
    run_video.add_picture(pc::video_memory(), shown);
}

void video_close() {
    const bool whole = run_video.finish();
    OutputFile* out = run_out;
    run_out = nullptr;
    if (out == nullptr || !whole || out->failed) return;
    std::string error;
    if (!commit_outputs({out}, error)) {
        // The message names the file; the report names it too.
        report_file_failure(out->name, error.substr(out->name.size() + 2));
    }
}

void reset_video_output() {
    close_output(run_file);
    run_file = OutputFile{};
}

} // namespace session
