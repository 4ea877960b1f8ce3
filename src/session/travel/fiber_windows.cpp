// The game's stack on Windows: a fiber of its own. Windows keeps a parked fiber's registers in
// its own record, out of reach, so a park keeps its own: GCC's __builtin_setjmp holds the frame,
// the stack pointer and where to go on (every other register is on the stack at that point).
// A restored state's bytes are put back from the game's stack itself, by a frame that stands
// below them, and the jump then lands in the restored park. Windows chooses where a fiber's
// stack stands: a state belongs to its process.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "session/travel/fiber.h"

namespace session::fiber {

namespace {

// As much as a thread gets; only the pages the game touches are ever made.
constexpr size_t stack_bytes = size_t{8} << 20;
// What the frame that puts a state back keeps below the restored bytes: its own calls.
constexpr size_t copy_frame_room = 4096;
// __builtin_setjmp's buffer: the frame, where to go on, the stack pointer, and two spare.
constexpr size_t jump_words = 5;
constexpr size_t stack_pointer_word = 2;

using Jump = void* [jump_words];

LPVOID host_fiber, game_fiber;
uintptr_t stack_high; // where the game's stack ends
Entry entry;
bool on_game;
bool finished = true;
bool restart;
std::exception_ptr failure;
Jump base_jump, park_jump, restored_jump;
std::vector<uint8_t> pending; // a restored stack, put in place when the game resumes

struct Header {
    uint64_t top;
    uint64_t used;
};

void after_switch_back();

// From the game's stack to the host's, and on from there when the host resumes the game.
void switch_to_host() {
    on_game = false;
    SwitchToFiber(host_fiber);
    on_game = true;
    after_switch_back();
}

void run_entry() {
    try {
        entry();
    } catch (...) {
        failure = std::current_exception();
    }
    finished = true;
}

// The first frame of the game's stack: it runs the entry each start asks for, and never returns
// (a fiber that returns ends its thread).
void WINAPI fiber_main(void*) {
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high); // the fiber's own
    stack_high = high;
    if (__builtin_setjmp(base_jump) == 0) switch_to_host();
    for (;;) {
        run_entry();
        switch_to_host();
    }
}

// The running fiber, read from the thread's block (GCC 12 takes that read for one out of bounds).
LPVOID this_fiber() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    return GetCurrentFiber();
#pragma GCC diagnostic pop
}

void make_fibers_once() {
    if (game_fiber != nullptr) return;
    host_fiber = IsThreadAFiber() ? this_fiber() : ConvertThreadToFiber(nullptr);
    game_fiber = CreateFiberEx(0, stack_bytes, FIBER_FLAG_FLOAT_SWITCH, fiber_main, nullptr);
    if (host_fiber == nullptr || game_fiber == nullptr) std::abort();
    SwitchToFiber(game_fiber); // it notes where its stack ends and waits for a start
}

// Copies the restored stack in place and goes on in its park. Called below the bytes it writes.
[[gnu::noinline]] void put_back_pending() {
    Header header{};
    std::memcpy(&header, pending.data(), sizeof header);
    std::memcpy(restored_jump, pending.data() + sizeof header, sizeof(Jump));
    std::memcpy(reinterpret_cast<void*>(stack_high - header.used),
                pending.data() + sizeof header + sizeof(Jump), header.used);
    pending.clear();
    __builtin_longjmp(restored_jump, 1);
}

[[gnu::noinline]] void jump_into_pending() {
    Header header{};
    std::memcpy(&header, pending.data(), sizeof header);
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const uintptr_t low = stack_high - header.used;
    const size_t room = (here > low ? here - low : 0) + copy_frame_room;
    // Moves this frame's calls below the bytes to be written; Windows' stack probe makes the
    // pages on the way.
    volatile auto* below = static_cast<uint8_t*>(__builtin_alloca(room));
    below[0] = 0;
    put_back_pending();
}

void after_switch_back() {
    if (restart) {
        restart = false;
        __builtin_longjmp(base_jump, 1);
    }
    if (!pending.empty()) jump_into_pending();
}

uintptr_t parked_stack_pointer() {
    return reinterpret_cast<uintptr_t>(park_jump[stack_pointer_word]);
}

} // namespace

bool start(Entry e) {
    make_fibers_once();
    entry = e;
    failure = nullptr;
    finished = false;
    pending.clear();
    restart = true;
    return resume();
}

bool resume() {
    if (finished) return false;
    on_game = true;
    SwitchToFiber(game_fiber);
    on_game = false;
    if (finished && failure) {
        std::exception_ptr f = failure;
        failure = nullptr;
        std::rethrow_exception(f);
    }
    return !finished;
}

[[gnu::noinline]] void park() {
    if (__builtin_setjmp(park_jump) == 0) switch_to_host();
}

bool on_game_stack() {
    return on_game;
}

uintptr_t stack_top() {
    make_fibers_once();
    return stack_high;
}

bool stack_at_fixed_place() {
    return false;
}

bool frames_on_stack() {
    return true;
}

size_t saved_size() {
    if (!pending.empty()) return pending.size();
    return sizeof(Header) + sizeof(Jump) + (stack_top() - parked_stack_pointer());
}

void save(std::vector<uint8_t>& out) {
    if (!pending.empty()) {
        out.insert(out.end(), pending.begin(), pending.end());
        return;
    }
    const uintptr_t low = parked_stack_pointer();
    const Header header{stack_top(), stack_top() - low};
    const size_t at = out.size();
    out.resize(at + sizeof header + sizeof(Jump) + header.used);
    std::memcpy(out.data() + at, &header, sizeof header);
    std::memcpy(out.data() + at + sizeof header, park_jump, sizeof(Jump));
    std::memcpy(out.data() + at + sizeof header + sizeof(Jump), reinterpret_cast<void*>(low),
                header.used);
}

bool fits(const uint8_t* data, size_t size) {
    Header header{};
    if (size < sizeof header + sizeof(Jump)) return false;
    std::memcpy(&header, data, sizeof header);
    return header.top == stack_top() && header.used <= stack_bytes - copy_frame_room &&
           size == sizeof header + sizeof(Jump) + header.used;
}

bool restore(const uint8_t* data, size_t size) {
    if (!fits(data, size)) return false;
    pending.assign(data, data + size);
    std::memcpy(park_jump, data + sizeof(Header), sizeof(Jump));
    failure = nullptr;
    finished = false;
    restart = false;
    return true;
}

} // namespace session::fiber
