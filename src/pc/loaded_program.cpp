#include "pc/loaded_program.h"

#include <cstring>

#include "pc/state_copy.h"

namespace pc {

namespace {

struct Registry {
    TraceLine trace = nullptr;
    uint8_t icon[icon_bytes] = {};
    bool icon_given = false;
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

// The trace line the program set as it started; its icon is the host's, given before.
void copy_program_registry_state(StateCopy& copy) {
    copy.field(registry.trace);
}

void reset_program_registry() {
    registry = Registry{};
}

} // namespace pc
