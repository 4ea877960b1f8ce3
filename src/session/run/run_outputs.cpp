#include "session/run/run_outputs.h"

#include <array>

#include "host/player_settings.h"
#include "host/window.h"
#include "pc/clock.h"
#include "session/options/snapshots.h"
#include "session/outputs/trace_file.h"
#include "session/outputs/video_run.h"
#include "session/outputs/wav.h"
#include "session/recordings/input_feed.h"
#include "session/recordings/script.h"

namespace session {

namespace {

template <std::string Options::*name> std::vector<std::string> named_by(const Options& o) {
    return {o.*name};
}

std::vector<std::string> snap_files(const Options& o) {
    std::vector<std::string> files;
    for (const Snap& snap : o.snaps) files.push_back(snap.file);
    return files;
}

// ---- an output in one file, cut back to its length

template <OutputFile& (*file)()> bool file_written() {
    return file().fd >= 0;
}

template <OutputFile& (*file)()> std::string file_uncuttable() {
    const OutputFile& out = file();
    if (out.fd < 0 || out.seekable) return "";
    return out.name + ": not a regular file, so it cannot be cut back";
}

template <OutputFile& (*file)()> time_travel::OutputPlace file_length() {
    return output_length(file());
}

template <OutputFile& (*file)()> void file_cut_back(const time_travel::OutputPlace& place) {
    if (file().fd >= 0) output_cut(file(), std::any_cast<off_t>(place));
}

template <OutputFile& (*file)()>
constexpr time_travel::Output cut_to_length = {file_written<file>, file_uncuttable<file>,
                                               file_length<file>, file_cut_back<file>};

// ---- the recording: its settings line first, the retrace it left at last

void begin_recording(OutputFile& out, const RunSettings& settings, const Options& o) {
    std::string line = format_settings(settings) + "\n";
    // Played slower in the window, the run's games are assisted, and its recording says so.
    if (host::window::is_open() && o.player.speed < host::full_speed)
        line += assisted_line(o.player.speed) + "\n";
    output_write(out, line.data(), line.size());
}

// The retrace at which the run left, last in its recording: a replay's length.
// A speed lowered on the settings screen during the run marks it assisted too, after its end.
void end_recording(const Options& o) {
    if (recording().fd < 0) return;
    std::string line = std::to_string(pc::retrace_count()) + " end\n";
    const int slowest = host::slowest_speed_of_run();
    if (host::window::is_open() && slowest < o.player.speed) line += assisted_line(slowest) + "\n";
    output_write(recording(), line.data(), line.size());
}

// ---- the WAV: cut back with its header count

void begin_wav(OutputFile& out, const RunSettings&, const Options&) {
    wav_open(out);
}

time_travel::OutputPlace wav_place() {
    return run_wav_place();
}

void wav_back(const time_travel::OutputPlace& place) {
    wav_cut_back(std::any_cast<const WavWriter&>(place));
}

// ---- the video: never cut back

// In the player's colours only when --palette asks.
void begin_video(OutputFile& out, const RunSettings&, const Options& o) {
    video_open(out, o.given.palette ? o.player.palette : host::Palette::game);
}

std::string video_uncuttable() {
    const OutputFile& out = video_output();
    return out.fd >= 0 ? out.name + ": a video cannot be cut back" : "";
}

// ---- the snapshots: whole files, taken again after a trip back

bool check_snaps(const Options& o, const std::string& last, std::string& error) {
    set_snapshots(o.snaps);
    return check_snapshots(o, error, last);
}

std::string cut_back_always() {
    return "";
}

time_travel::OutputPlace snaps_place() {
    return pc::retrace_count();
}

void snaps_back(const time_travel::OutputPlace& place) {
    take_snapshots_again_after(std::any_cast<uint32_t>(place));
}

const std::array outputs = {
    RunOutput{.option = "--record",
              .files = named_by<&Options::record_file>,
              .file = recording,
              .begin = begin_recording,
              .travel = cut_to_length<recording>,
              .at_end = end_recording},
    RunOutput{.option = "--trace",
              .files = named_by<&Options::trace_file>,
              .file = trace_output,
              .retrace = trace_retrace,
              .travel = cut_to_length<trace_output>,
              .reset = reset_trace_file},
    RunOutput{
        .option = "--wav",
        .files = named_by<&Options::wav_file>,
        .file = wav_output,
        .begin = begin_wav,
        .travel = {file_written<wav_output>, file_uncuttable<wav_output>, wav_place, wav_back},
        .finish = wav_close,
        .reset = reset_wav_output},
    RunOutput{.option = "--video",
              .files = named_by<&Options::video_file>,
              .file = video_output,
              .make = video_prepare,
              .named_when_closed = true,
              .begin = begin_video,
              .retrace = video_retrace,
              .travel = {file_written<video_output>, video_uncuttable, nullptr, nullptr},
              .finish = video_close,
              .reset = reset_video_output},
    RunOutput{.option = "--snap",
              .files = snap_files,
              .check = check_snaps,
              .retrace = snapshots_retrace,
              .travel = {snapshots_asked, cut_back_always, snaps_place, snaps_back},
              .report = report_missed_snapshots,
              .reset = reset_snapshots},
};

} // namespace

std::span<const RunOutput> run_outputs() {
    return outputs;
}

} // namespace session
