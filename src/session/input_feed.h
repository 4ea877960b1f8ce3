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
#include "session/output_files.h"

namespace session {

// Events of one file, applied in file order as their frames come.
struct EventSource {
    std::vector<pc::InputEvent> events;
    size_t next = 0;
};
EventSource& script_source();
EventSource& playback_source();
OutputFile& recording(); // the --record file, when one is open

// Applies an input event and records it.
void deliver(const pc::InputEvent& event);

// Input of a program that runs the game in-process: called at each retrace before the events of
// the script and the playback file are applied, with the game's state as its last frame left it.
// Whatever it hands to deliver() takes effect at this retrace, as a script event of this frame
// would (and is recorded like one). Unset by reset_input_feed.
using InputHook = void (*)(uint32_t retrace);
void set_input_hook(InputHook hook);

// The hook on the clock.
void input_feed_retrace(uint32_t retrace);

void reset_input_feed();

} // namespace session
