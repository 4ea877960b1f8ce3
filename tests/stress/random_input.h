// Random input scripts for the soak and determinism tests, generated from a seed: key presses,
// releases and taps of every key a script can name, and stick events.
#pragma once
#include <cstdint>
#include <string>

namespace stress {

struct ScriptShape {
    uint32_t seed = 1;
    uint32_t last_frame = 1000; // no event after this frame
    // Escape at the title leaves the program, so a stream meant to last to the end leaves it out.
    bool escape = false;
    uint32_t mean_gap = 12; // frames between events, on average
};

// The script text, one event a line, with the seed in its first line as a comment.
std::string random_script(const ScriptShape& shape);

} // namespace stress
