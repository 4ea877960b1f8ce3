// Time travel in a run: going back to the state of an earlier retrace (rewind), keeping the state
// of this one (save) and going back to the one kept last (load), as a script asks. The run keeps
// whole states (keyframes) now and then and the straight line of input events that reached the
// PC since the start; a rewind restores the keyframe at or before its retrace and replays the
// straight line from there, fast and unheard. Every output then stays a straight line: the
// recording, the trace and the WAV are cut back to the restored retrace and written on from
// there, so that --play of the recording gives that trace and WAV. An output that cannot be cut
// back (a pipe, a device, standard output, a video) turns time travel off, with one line. What
// each output does for that is its entry in the run's table of outputs (session/run/run_outputs).
#pragma once
#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/loaded_program.h"
#include "session/outputs/output_files.h"
#include "session/recordings/script.h"
#include "session/travel/viewer.h"

namespace session::time_travel {

// The viewer's commands, one a call: false when none is waiting (the window's keys, the page's
// buttons, a tool's table).
using ViewerSource = bool (*)(viewer::Request& request);
// The window's keys while watching (host/window.h): Space, the arrows, the page keys, Home,
// - and +, Enter.
bool window_viewer(viewer::Request& request);

// An output of the run as time travel sees it: whether the run writes it, why it cannot be cut
// back ("" when it can), where it stands, and going back there. A place is whatever its output
// needs to go back (a file's length, the WAV's header count).
using OutputPlace = std::any;
struct Output {
    bool (*written)() = nullptr;
    std::string (*uncuttable)() = nullptr;
    OutputPlace (*place)() = nullptr;
    void (*cut_back)(const OutputPlace& place) = nullptr;
};

// How the run starts besides its script: watching a replay, from a retrace of it, or playing on
// from a recording's end.
struct Plan {
    ViewerSource watch = nullptr;  // watching the replay with the viewer, when set
    uint32_t end = 0;              // the replay's last retrace
    uint32_t start_at = 0;         // the first retrace shown, reached unseen (0 or 1: the start)
    bool take_over_at_end = false; // --continue: live input takes over at the end
    uint32_t last_retrace = 0;     // --frames: the run leaves there, without pausing (0: none)
    bool assisted = false;         // an input file is marked assisted: so is the run
    std::string played;            // the file played back, for messages
    // Where the console's text goes. A run that may take over a replay holds it until the end of
    // each retrace, so that a leaving it undoes is never said.
    pc::ConsoleSink console = nullptr;
};

// Readies the run's time travel once its inputs and outputs are open: on when its script
// rewinds, saves or loads, a window is open, a replay is watched or --continue plays on from one
// (which may have to go back before a key of the replay that left the program), unless one of
// its outputs cannot be cut back (a video never can). A run that goes back or takes over a
// replay is marked assisted, its recording with it.
void prepare(const std::vector<Output>& outputs, const Plan& plan = {});
bool active();

// Runs the program's main on the game's own stack, serving time travel where the game parks; a
// replay taken over never leaves the program (the run goes back before the replay's key).
void run_game(pc::ProgramMain program_main, const pc::ProgramStart& start);

// The hook on the clock, after the outputs of each retrace (session/run/run_outputs), before its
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

// A headless --play run is watched with this source (nullptr: it plays straight), and the
// source in use for one.
void watch_headless_with(ViewerSource source);
ViewerSource headless_viewer();

// The keyframes kept now and their bytes in all (for the benchmark and the tests).
size_t keyframes_kept();
size_t keyframe_bytes();

void reset_time_travel();

} // namespace session::time_travel
