// Time travel where the game's stack cannot be copied (the page: WebAssembly keeps its call
// stack to itself): the game runs as it is, and a script's rewind, save and load lines do
// nothing, with one line saying so.
#include "session/time_travel.h"

#include <cstdio>

#include "session/input_feed.h"

namespace session::time_travel {

void prepare(const std::vector<const OutputFile*>&, const OutputFile*, const Plan&) {
    if (!script_source().travels.empty())
        std::fprintf(stderr, "glouto: this build cannot save the game's state; time travel is off "
                             "for this run\n");
}

bool window_viewer(viewer::Request&) {
    return false;
}

bool active() {
    return false;
}

void run_game(pc::ProgramMain program_main, const pc::ProgramStart& start) {
    program_main(start);
}

void time_travel_retrace(uint32_t) {}

void take_state_at(uint32_t, StateTaker) {}

bool fits(const std::vector<uint8_t>&, std::string& error) {
    error = "this build cannot restore a saved state";
    return false;
}

void start_from(const std::vector<uint8_t>&) {}

void watch_headless_with(ViewerSource) {}

ViewerSource headless_viewer() {
    return nullptr;
}

size_t keyframes_kept() {
    return 0;
}

size_t keyframe_bytes() {
    return 0;
}

void reset_time_travel() {}

} // namespace session::time_travel
