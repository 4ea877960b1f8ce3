// The identity of a Windows process image: the program's build (the CodeView record the link
// writes with --build-id, else the image's time stamp and size), its load place, the game's stack
// and, in a build whose functions check a stack guard, the guard.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "session/travel/fiber.h"
#include "session/travel/state_identity.h"

#if defined(__SSP__) || defined(__SSP_STRONG__) || defined(__SSP_ALL__) || defined(__SSP_EXPLICIT__)
extern "C" uintptr_t __stack_chk_guard;
#endif

namespace session {

namespace {

constexpr DWORD codeview_signature = 0x53445352; // "RSDS"

struct CodeViewRecord {
    DWORD signature;
    uint8_t guid[16];
    DWORD age;
};

const IMAGE_NT_HEADERS* headers_of(const uint8_t* image) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
}

// The link's build identity: the GUID and age of the image's CodeView debug record.
bool read_codeview(const uint8_t* image, const IMAGE_NT_HEADERS& nt, StateIdentity& id) {
    const IMAGE_DATA_DIRECTORY& where =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
    const auto* entries =
        reinterpret_cast<const IMAGE_DEBUG_DIRECTORY*>(image + where.VirtualAddress);
    const size_t count = where.VirtualAddress == 0 ? 0 : where.Size / sizeof *entries;
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].Type != IMAGE_DEBUG_TYPE_CODEVIEW || entries[i].AddressOfRawData == 0 ||
            entries[i].SizeOfData < sizeof(CodeViewRecord))
            continue;
        CodeViewRecord record{};
        std::memcpy(&record, image + entries[i].AddressOfRawData, sizeof record);
        if (record.signature != codeview_signature) continue;
        id.build_id_size = sizeof record.guid + sizeof record.age;
        std::memcpy(id.build_id, record.guid, sizeof record.guid);
        std::memcpy(id.build_id + sizeof record.guid, &record.age, sizeof record.age);
        return true;
    }
    return false;
}

void read_build_id(const uint8_t* image, StateIdentity& id) {
    const IMAGE_NT_HEADERS* nt = headers_of(image);
    if (read_codeview(image, *nt, id)) return;
    const DWORD stamp = nt->FileHeader.TimeDateStamp, size = nt->OptionalHeader.SizeOfImage;
    id.build_id_size = sizeof stamp + sizeof size;
    std::memcpy(id.build_id, &stamp, sizeof stamp);
    std::memcpy(id.build_id + sizeof stamp, &size, sizeof size);
}

uint64_t stack_guard_seed() {
#if defined(__SSP__) || defined(__SSP_STRONG__) || defined(__SSP_ALL__) || defined(__SSP_EXPLICIT__)
    return __stack_chk_guard;
#else
    return 0;
#endif
}

} // namespace

const StateIdentity& this_process() {
    static const StateIdentity id = [] {
        StateIdentity made;
        const auto* image = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
        made.load_place = reinterpret_cast<uintptr_t>(image);
        read_build_id(image, made);
        made.stack_top = fiber::stack_top();
        made.guard = stack_guard_seed();
        return made;
    }();
    return id;
}

} // namespace session
