// The identity of the desktop's process image: the program's GNU build identity, its load place,
// the game's stack and the stack guard's seed.
#include "session/travel/state_identity.h"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>

#include <algorithm>
#include <cstring>

#include "session/travel/fiber.h"

namespace session {

namespace {

constexpr char gnu_note_name[] = "GNU";

// The GNU build identity note of the program, if the link gave it one.
void read_build_id(const dl_phdr_info& info, StateIdentity& id) {
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info.dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const auto* p = reinterpret_cast<const uint8_t*>(info.dlpi_addr + ph.p_vaddr);
        const uint8_t* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, p, sizeof note);
            const uint8_t* name = p + sizeof note;
            const uint8_t* desc = name + ((note.n_namesz + 3) & ~3u);
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == sizeof gnu_note_name &&
                std::memcmp(name, gnu_note_name, sizeof gnu_note_name) == 0) {
                id.build_id_size = std::min<uint32_t>(note.n_descsz, build_id_room);
                std::memcpy(id.build_id, desc, id.build_id_size);
                return;
            }
            p = desc + ((note.n_descsz + 3) & ~3u);
        }
    }
}

int note_program(dl_phdr_info* info, size_t, void* data) {
    auto* id = static_cast<StateIdentity*>(data);
    id->load_place = info->dlpi_addr; // the first object is the program itself
    read_build_id(*info, *id);
    return 1;
}

uint64_t stack_guard_seed() {
#if defined(__SSP__) || defined(__SSP_STRONG__) || defined(__SSP_ALL__) || defined(__SSP_EXPLICIT__)
    // The C library makes the guard from the first bytes the system handed the process.
    uint64_t seed = 0;
    if (const auto* random = reinterpret_cast<const uint8_t*>(getauxval(AT_RANDOM)))
        std::memcpy(&seed, random, sizeof seed);
    return seed;
#else
    return 0;
#endif
}

} // namespace

const StateIdentity& this_process() {
    static const StateIdentity id = [] {
        StateIdentity made;
        dl_iterate_phdr(note_program, &made);
        made.stack_top = fiber::stack_top();
        made.guard = stack_guard_seed();
        return made;
    }();
    return id;
}

} // namespace session
