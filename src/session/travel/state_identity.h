// What ties a whole state to the process image that saved it (session/travel/whole_state.h): the
// program's build, where the program is loaded, where the game's stack stands and, in a build
// whose functions check a stack guard, the guard. The desktop reads them from the process
// (state_identity.cpp), the page from its module (state_identity_web.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

namespace session {

constexpr size_t build_id_room = 32;

struct StateIdentity {
    uint64_t load_place = 0;
    uint64_t stack_top = 0;
    uint64_t guard = 0; // the stack guard's seed, 0 in a build whose functions check none
    uint32_t build_id_size = 0;
    uint8_t build_id[build_id_room] = {};
};

// This process's, the same for every state it saves.
const StateIdentity& this_process();

} // namespace session
