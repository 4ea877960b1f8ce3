// The run's input at each retrace, hung on the PC's clock before its devices (after the host's
// window): the in-process driver's hook, then the events of the script and of the played-back
// recording that fall at this retrace. Every event that reaches the PC, live ones too, goes
// through deliver(), which applies it and writes it to the recording and to the kept games' copy
// of the run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/input_event.h"
#include "session/outputs/output_files.h"
#include "session/recordings/script.h"

namespace session {

// Events of one file, applied in file order as their frames come, and its time travel lines,
// each at its place among them.
struct EventSource {
    std::vector<pc::InputEvent> events;
    size_t next = 0;
    std::vector<TimeTravelLine> travels;
    size_t next_travel = 0;
};
EventSource& script_source();
EventSource& playback_source();
OutputFile& recording(); // the --record file, when one is open

// Applies an input event and records it; it joins the run's straight line of input.
void deliver(const pc::InputEvent& event);

// Input of a program that runs the game in-process: called at each retrace before the events of
// the script and the playback file are applied, with the game's state as its last frame left it.
// Whatever it hands to deliver() takes effect at this retrace, as a script event of this frame
// would (and is recorded like one). Unset by reset_input_feed.
using InputHook = void (*)(uint32_t retrace);
void set_input_hook(InputHook hook);

// The hook on the clock.
void input_feed_retrace(uint32_t retrace);

// Time travel (session/travel/time_travel.h, which stands above the feed) drives it through these.
// With time travel on, a time travel line of the script that falls at a retrace ends that
// retrace's script events and is due until the run has done it; with time travel off it does
// nothing, and the events after it go on.
void set_time_travel_on(bool on);
const TimeTravelLine* time_travel_line_due(); // nullptr when none
void pass_time_travel_line();                 // done: the script moves past it
// The straight line: every event that reached the PC while time travel is on, at its retrace
// (the played-back recording's aside, which replays by itself from its place).
std::vector<pc::InputEvent>& straight_line();
// Replays a stretch of the straight line: its events reach the PC at their retraces in place of
// the driver's, the script's and the window's, until end_replay().
void replay(std::vector<pc::InputEvent> events);
bool replaying();
void end_replay();

void reset_input_feed();

} // namespace session
