// The identity of the page's module: a module has no load place, no stack guard and no build
// identity of its own, so the link's last step (tools/web/stamp-build-id.py) writes a hash of the
// module into the bytes below, which it finds by their mark. The game's stack stands at a fixed
// place of the module's memory.
#include <cstring>

#include "session/travel/fiber.h"
#include "session/travel/state_identity.h"

namespace session {

constexpr size_t stamp_size = 16;

struct BuildStamp {
    char mark[16];
    uint8_t id[stamp_size];
};

// Neither const nor internal, so that the compiler keeps the bytes in memory for the stamp.
BuildStamp build_stamp = {
    {'G', 'L', 'O', 'U', 'T', 'O', ' ', 'B', 'U', 'I', 'L', 'D', ' ', 'I', 'D', ':'},
    {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A,
     0x5A}};

const StateIdentity& this_process() {
    static const StateIdentity id = [] {
        StateIdentity made;
        made.stack_top = fiber::stack_top();
        made.build_id_size = stamp_size;
        std::memcpy(made.build_id, build_stamp.id, stamp_size);
        return made;
    }();
    return id;
}

} // namespace session
