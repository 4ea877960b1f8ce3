#include "pc/loaded_program.h"

#include <cstring>

#include "pc/clock.h"
#include "pc/state_copy.h"

namespace pc {

namespace {

struct Registry {
    TraceLine trace = nullptr;
    uint8_t icon[icon_bytes] = {};
    bool icon_given = false;
    GameListener listener = nullptr;
    uint32_t best = default_starting_best;
};
Registry registry;

} // namespace

void set_trace_line(TraceLine line) {
    registry.trace = line;
}

TraceLine trace_line() {
    return registry.trace;
}

void set_program_icon(const uint8_t (&rgba)[icon_bytes]) {
    std::memcpy(registry.icon, rgba, sizeof registry.icon);
    registry.icon_given = true;
}

const uint8_t* program_icon() {
    return registry.icon_given ? registry.icon : nullptr;
}

void report_game(GameEvent event, uint32_t score, uint16_t level) {
    if (registry.listener != nullptr) registry.listener({event, score, level, retrace_count()});
}

void set_game_listener(GameListener listener) {
    registry.listener = listener;
}

uint32_t starting_best() {
    return registry.best;
}

void set_starting_best(uint32_t best) {
    registry.best = best;
}

// The trace line the program set as it started; its icon, the listener and the best score to start
// at are the run's, given before it starts.
void copy_program_registry_state(StateCopy& copy) {
    copy.field(registry.trace);
}

void reset_program_registry() {
    registry = Registry{};
}

} // namespace pc
