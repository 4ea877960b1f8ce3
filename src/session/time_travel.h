// Time travel in a run: going back to the state of an earlier retrace (rewind), keeping the state
// of this one (save) and going back to the one kept last (load), as a script asks. The run keeps
// whole states (keyframes) now and then and the straight line of input events that reached the
// PC since the start; a rewind restores the keyframe at or before its retrace and replays the
// straight line from there, fast and unheard. Every output then stays a straight line: the
// recording, the trace and the WAV are cut back to the restored retrace and written on from
// there, so that --play of the recording gives that trace and WAV. An output that cannot be cut
// back (a pipe, a device, standard output, a video) turns time travel off, with one line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/loaded_program.h"
#include "session/output_files.h"
#include "session/script.h"

namespace session::time_travel {

// Readies the run's time travel once its inputs and outputs are open: on when its script
// rewinds, saves or loads, unless one of its outputs cannot be cut back (a video never can).
void prepare(const std::vector<const OutputFile*>& outputs, const OutputFile* video);
bool active();

// Runs the program's main on the game's own stack, serving time travel where the game parks.
void run_game(pc::ProgramMain program_main, const pc::ProgramStart& start);

// The hook on the clock, after the trace, the pictures and the video of each retrace, before its
// last frame is looked at: where the game parks when time travel has something to do.
void time_travel_retrace(uint32_t retrace);

// For tools and tests. A run state is a whole state and where the run's input files stood.
using StateTaker = void (*)(const std::vector<uint8_t>& run_state);
// Hands the run state of `retrace` to `take` when the run reaches it.
void take_state_at(uint32_t retrace, StateTaker take);
// Whether this process can start from the run state; false with one line in `error`.
bool fits(const std::vector<uint8_t>& run_state, std::string& error);
// The run then starts from it (the process's own outputs begin there) instead of the program's
// start. Check fits() first.
void start_from(const std::vector<uint8_t>& run_state);

// The keyframes kept now and their bytes in all (for the benchmark and the tests).
size_t keyframes_kept();
size_t keyframe_bytes();

void reset_time_travel();

} // namespace session::time_travel
