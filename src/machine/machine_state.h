// What the host holds while the program runs: its options, the input sources and open files.
#pragma once
#include <cstdio>
#include <vector>

#include "machine/host.h"
#include "machine/input_script.h"
#include "machine/output_files.h"

namespace machine {

struct EventSource {
    std::vector<InputEvent> events;
    size_t next = 0;
    bool travels_in_time = false; // holds a rewind, a save or a load
};

struct HostState {
    Options options;
    EventSource script;
    EventSource playback;
    bool playing_back = false;
    bool replay_end_is_last = false; // the replay's end line set options.frames
    RunSettings settings;            // what the run is set to: the card, BLASTER
    bool settings_ready = false;
    OutputFile record, trace, wav, video;
    std::vector<bool> snaps_taken; // by the index of the --snap
};

HostState& host_state();

// Applies an input event and records it; it joins the run's straight line of input.
void deliver(const InputEvent& event);

// Whether a trace is written, and one of its lines (without its line end), written whole.
bool trace_wanted();
void write_trace(const char* line, size_t size);

// Puts the whole machine back to its power-on state (for tests that run the program twice).
void reset_machine();

} // namespace machine
