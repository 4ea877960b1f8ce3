/*
 * Saves and restores a run as one block of bytes: a header, the parked game's fiber, the PC's
 * state and the program's globals, in that order. The same two copy passes serve for counting,
 * saving and restoring, so the three agree on what a part holds. Restoring first runs every check
 * of whole_state_fits, and only then writes over the running state. The game must be parked when a
 * state is saved.
 */
#include "session/travel/whole_state.h"

#include <cstring>

#include "flow/program.h"
#include "pc/clock.h"
#include "pc/power.h"
#include "pc/state_copy.h"
#include "session/travel/fiber.h"
#include "session/travel/state_identity.h"

namespace session {

namespace {

constexpr char state_magic[8] = {'G', 'L', 'O', 'U', 'T', 'O', 'S', 'T'};

// Copied to and from the block as raw bytes, so a change to its fields or their order changes the
// saved format and needs a new whole_state_version.
struct Header {
    char magic[sizeof state_magic];
    uint32_t version;
    uint32_t retrace;
    StateIdentity identity;
    uint64_t fiber_bytes, pc_bytes, program_bytes;
};

// Runs the pass over a list of places instead of a byte buffer, so the sizes can be added up
// without copying the state.
size_t count_copied(void (*pass)(pc::StateCopy&)) {
    std::vector<pc::StateCopy::Place> places;
    pc::StateCopy list(places);
    pass(list);
    size_t total = 0;
    for (const pc::StateCopy::Place& p : places) total += p.size;
    return total;
}

// The bytes each pass saves: the same for every state of this program, counted once.
size_t pc_size() {
    static const size_t size = count_copied(pc::copy_pc_state);
    return size;
}

size_t program_size() {
    static const size_t size = count_copied(copy_program_state);
    return size;
}

void save_part(void (*pass)(pc::StateCopy&), std::vector<uint8_t>& out) {
    pc::StateCopy copy(out);
    pass(copy);
}

// Whether the pass read its part whole: every field, and up to where the part ends.
bool restore_part(void (*pass)(pc::StateCopy&), const std::vector<uint8_t>& bytes, size_t at,
                  size_t size) {
    pc::StateCopy copy(bytes, at);
    pass(copy);
    return copy.ok() && copy.offset() == at + size;
}

// Gives the first difference found, or an empty string when the state belongs here. The build id
// sizes are compared first, so memcmp runs only over a length both sides share.
std::string mismatch(const StateIdentity& saved, const StateIdentity& here) {
    if (saved.build_id_size != here.build_id_size ||
        std::memcmp(saved.build_id, here.build_id, here.build_id_size) != 0)
        return "a state of another build of the program";
    if (saved.load_place != here.load_place)
        return "a state of the program loaded at another place (address randomisation): it "
               "belongs to the process that saved it";
    if (saved.stack_top != here.stack_top) return "a state whose game stack stood at another place";
    if (saved.guard != here.guard)
        return "a state of another process: this build checks a stack guard in its functions, "
               "which every process draws anew";
    return "";
}

// The size is checked before the copy, so a short or empty block is refused unread. On a wrong
// magic h has been filled all the same; its fields mean nothing unless this returns true.
bool read_header(const std::vector<uint8_t>& bytes, Header& h) {
    if (bytes.size() < sizeof h) return false;
    std::memcpy(&h, bytes.data(), sizeof h);
    return std::memcmp(h.magic, state_magic, sizeof state_magic) == 0;
}

} // namespace

void save_whole_state(std::vector<uint8_t>& out) {
    Header h{};
    std::memcpy(h.magic, state_magic, sizeof state_magic);
    h.version = whole_state_version;
    h.retrace = pc::retrace_count();
    h.identity = this_process();
    out.clear();
    out.reserve(sizeof h + fiber::saved_size() + pc_size() + program_size());
    // Leaves room for the header, which is written last because the part sizes are known only once
    // each part has been appended.
    out.resize(sizeof h);
    fiber::save(out);
    h.fiber_bytes = out.size() - sizeof h;
    save_part(pc::copy_pc_state, out);
    // Each size is what the block grew by: the total less the header and the parts before it.
    h.pc_bytes = out.size() - sizeof h - h.fiber_bytes;
    save_part(copy_program_state, out);
    h.program_bytes = out.size() - sizeof h - h.fiber_bytes - h.pc_bytes;
    std::memcpy(out.data(), &h, sizeof h);
}

bool whole_state_fits(const std::vector<uint8_t>& bytes, std::string& error) {
    Header h{};
    if (!read_header(bytes, h)) {
        error = "not a saved state of this program";
        return false;
    }
    // The version is settled before the identity and sizes are used, since another version may
    // mean something else by those fields.
    if (h.version != whole_state_version) {
        error = "a state of version " + std::to_string(h.version) + "; this program restores " +
                "version " + std::to_string(whole_state_version);
        return false;
    }
    error = mismatch(h.identity, this_process());
    if (!error.empty()) return false;
    // The order of these tests matters. Bounding fiber_bytes by the block's length keeps the sum
    // from wrapping: with a block 100 bytes shorter than the header and the two fixed parts, a
    // fiber_bytes of 2^64 - 100 would otherwise add up to the right length. fiber::fits comes
    // last, when its bytes are known to lie inside the block.
    const bool shaped = h.pc_bytes == pc_size() && h.program_bytes == program_size() &&
                        h.fiber_bytes <= bytes.size() &&
                        bytes.size() == sizeof h + h.fiber_bytes + h.pc_bytes + h.program_bytes &&
                        fiber::fits(bytes.data() + sizeof h, static_cast<size_t>(h.fiber_bytes));
    if (!shaped) error = "a state cut short or of another shape";
    return shaped;
}

bool restore_whole_state(const std::vector<uint8_t>& bytes, std::string& error) {
    if (!whole_state_fits(bytes, error)) return false;
    Header h{};
    // The result needs no test: whole_state_fits has just read this same header.
    read_header(bytes, h);
    // The sizes fit (whole_state_fits), in a 32-bit module too.
    const auto fiber_bytes = static_cast<size_t>(h.fiber_bytes);
    const size_t pc_at = sizeof h + fiber_bytes;
    const auto pc_bytes = static_cast<size_t>(h.pc_bytes);
    // The run changes from here on. A pass that fails below leaves the fiber already replaced, and
    // when the PC's part fails the program's globals are not read at all.
    fiber::restore(bytes.data() + sizeof h, fiber_bytes);
    // The sizes were checked: a part not read whole is a fault of the program's copy passes.
    const bool whole = restore_part(pc::copy_pc_state, bytes, pc_at, pc_bytes) &&
                       restore_part(copy_program_state, bytes, pc_at + pc_bytes,
                                    static_cast<size_t>(h.program_bytes));
    if (!whole) error = "a state that its copy passes did not read back whole";
    return whole;
}

// Checks only the length and the magic, so a retrace other than 0 does not mean that this process
// can restore the state; whole_state_fits answers that.
uint32_t whole_state_retrace(const std::vector<uint8_t>& bytes) {
    Header h{};
    return read_header(bytes, h) ? h.retrace : 0;
}

} // namespace session
