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

#include "machine/input_script.h"
#include "machine/run.h"

namespace machine::time_travel {

// Readies the run's time travel once its inputs and outputs are open: on when its script
// rewinds, saves or loads, unless an output cannot be cut back.
void prepare();
bool active();

// Runs the program's main on the game's own stack, serving time travel where the game parks.
void run_game(GameMain game_main, int argc, const char* const* argv);

// The clock's part. While the run replays its straight line up to a rewind's retrace, no live
// input, script or input hook reaches the PC and nothing is paced or shown: the replayed events
// of each retrace are delivered instead.
bool replaying();
void deliver_replayed(uint32_t retrace);
// A rewind, save or load of the script is due at this retrace: true when it will be done once
// the retrace completes (the script then moves past it), false when time travel is off.
bool take_line(uint32_t retrace);
// An event reached the PC (from anywhere but the played-back recording, which replays by
// itself): it joins the straight line.
void note(const InputEvent& event);
// The end of a retrace, after its trace, pictures and video: where the game parks when time
// travel has something to do at this retrace.
void retrace_end(uint32_t retrace);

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

} // namespace machine::time_travel
