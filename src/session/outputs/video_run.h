// The run's video, written by a VideoWriter (session/outputs/video.h) to one of the run's outputs.
#pragma once
#include <cstdint>
#include <string>

#include "host/player_settings.h"
#include "session/outputs/output_files.h"

namespace session {

// The run's video: made beside its final name with the run's other outputs, fed at every retrace
// (after the card's blocks of that retrace and the trace), and given its name only once
// complete, so that a run that fails leaves an existing file as it was. A device, a pipe or the
// process's standard output is written in place.
OutputFile& video_output(); // --video's
bool video_prepare(const std::string& name, OutputFile& out, std::string& error);
// `palette`: the colours the video shows (--palette; the game's own unless asked).
bool video_open(OutputFile& out, host::Palette palette = host::Palette::game);
void video_retrace(uint32_t retrace);
void video_close();
void reset_video_output();

} // namespace session
