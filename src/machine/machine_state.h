// What the host holds while the program runs: its options, the input sources and open files.
#pragma once
#include <cstdio>
#include <vector>

#include "machine/host.h"
#include "machine/input_script.h"

namespace machine {

struct EventSource {
    std::vector<InputEvent> events;
    size_t next = 0;
};

struct HostState {
    Options options;
    EventSource script;
    EventSource playback;
    bool playing_back = false;
    RunSettings settings; // what the run is set to: the card, BLASTER
    bool settings_ready = false;
    FILE* record = nullptr;
    FILE* trace = nullptr;
};

HostState& host_state();

// Applies an input event and records it.
void deliver(const InputEvent& event);

// The trace file, or nullptr: the game writes one line per retrace to it.
FILE* trace_file();

// Puts the whole machine back to its power-on state (for tests that run the program twice).
void reset_machine();

} // namespace machine
