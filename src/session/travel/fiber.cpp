#include "session/travel/fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#if defined(__SANITIZE_ADDRESS__)
#define GLOUTO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLOUTO_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef GLOUTO_ADDRESS_SANITIZER
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace session::fiber {

namespace {

// As much as a thread gets; only the pages the game touches are ever made.
constexpr size_t stack_bytes = size_t{8} << 20;
// A page that nothing may touch below the stack, so that running out of it faults at once.
constexpr size_t guard_bytes = size_t{64} << 10;
// Far from where the system puts programs, libraries and their stacks on a 64-bit machine, and
// where AddressSanitizer keeps ordinary memory.
constexpr uintptr_t fixed_place = sizeof(void*) == 8 ? uintptr_t{0x200000000000} : 0;
#if !defined(__x86_64__) && !defined(__i386__) && !defined(__aarch64__)
// Without a known register for the parked stack pointer, the used stack is taken from a mark in
// park()'s frame down by this much, more than that frame holds.
constexpr uintptr_t unknown_frame_margin = 4096;
#endif

uint8_t* stack_low; // lowest byte of the stack, above the guard
bool fixed;

ucontext_t host_context, game_context;
Entry entry;
bool on_game;
bool finished = true;
std::exception_ptr failure;
[[maybe_unused]] uintptr_t park_mark;

#ifdef GLOUTO_ADDRESS_SANITIZER
const void* host_bottom;
size_t host_size;
// The C library's own switch: the sanitizer's stand-in for it warns on stderr and clears the
// marks of the whole stack it switches to, where these switches announce themselves instead.
using Swap = int (*)(ucontext_t*, const ucontext_t*);
int swap(ucontext_t* from, const ucontext_t* to) {
    static const Swap library = [] {
        void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        void* own = libc != nullptr ? dlsym(libc, "swapcontext") : nullptr;
        return own != nullptr ? reinterpret_cast<Swap>(own) : &swapcontext;
    }();
    return library(from, to);
}
void start_switch(void** fake, const void* bottom, size_t size) {
    __sanitizer_start_switch_fiber(fake, bottom, size);
}
void finish_switch(void* fake, const void** bottom, size_t* size) {
    __sanitizer_finish_switch_fiber(fake, bottom, size);
}
// The frames of a parked or restored stack keep no poisoned red zones: their bytes are copied
// whole, and restored frames stand where other ones were.
void unpoison(const void* at, size_t size) {
    __asan_unpoison_memory_region(at, size);
}
#else
void start_switch(void**, const void*, size_t) {}
void finish_switch(void*, const void**, size_t*) {}
void unpoison(const void*, size_t) {}
int swap(ucontext_t* from, const ucontext_t* to) {
    return swapcontext(from, to);
}
#endif

void map_stack_once() {
    if (stack_low != nullptr) return;
    const size_t total = guard_bytes + stack_bytes;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK;
    void* want = reinterpret_cast<void*>(fixed_place);
    void* at = MAP_FAILED;
    if (fixed_place != 0)
        at = mmap(want, total, PROT_READ | PROT_WRITE, flags | MAP_FIXED_NOREPLACE, -1, 0);
    // Taken, or an older system that reads the place as a hint: anywhere, then.
    fixed = at == want;
    if (at != MAP_FAILED && !fixed) munmap(at, total);
    if (!fixed) at = mmap(nullptr, total, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (at == MAP_FAILED) std::abort();
    mprotect(at, guard_bytes, PROT_NONE);
    stack_low = static_cast<uint8_t*>(at) + guard_bytes;
}

void switch_to_game() {
    void* fake = nullptr;
    start_switch(&fake, stack_low, stack_bytes);
    on_game = true;
    swap(&host_context, &game_context);
    on_game = false;
    finish_switch(fake, nullptr, nullptr);
}

void switch_to_host([[maybe_unused]] bool for_good) {
#ifdef GLOUTO_ADDRESS_SANITIZER
    void* fake = nullptr;
    start_switch(for_good ? nullptr : &fake, host_bottom, host_size);
    swap(&game_context, &host_context);
    finish_switch(fake, &host_bottom, &host_size);
#else
    swap(&game_context, &host_context);
#endif
}

// The first frame of the game's stack. It never returns: what the system put above it (the
// library's own return path) is not part of a state.
void trampoline() {
#ifdef GLOUTO_ADDRESS_SANITIZER
    finish_switch(nullptr, &host_bottom, &host_size);
#endif
    try {
        entry();
    } catch (...) {
        failure = std::current_exception();
    }
    finished = true;
    switch_to_host(true);
    std::abort(); // a finished game is never resumed
}

uintptr_t parked_stack_pointer() {
#if defined(__x86_64__)
    return static_cast<uintptr_t>(game_context.uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
    return static_cast<uintptr_t>(game_context.uc_mcontext.gregs[REG_ESP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(game_context.uc_mcontext.sp);
#else
    return park_mark - unknown_frame_margin;
#endif
}

struct Header {
    uint64_t top;
    uint64_t used;
};

} // namespace

bool start(Entry e) {
    map_stack_once();
    entry = e;
    failure = nullptr;
    finished = false;
    getcontext(&game_context);
    game_context.uc_stack.ss_sp = stack_low;
    game_context.uc_stack.ss_size = stack_bytes;
    game_context.uc_link = nullptr;
    makecontext(&game_context, trampoline, 0);
    return resume();
}

bool resume() {
    if (finished) return false;
    switch_to_game();
    if (finished && failure) {
        std::exception_ptr f = failure;
        failure = nullptr;
        std::rethrow_exception(f);
    }
    return !finished;
}

void park() {
    volatile char mark = 0;
    park_mark = reinterpret_cast<uintptr_t>(&mark);
    switch_to_host(false);
}

bool on_game_stack() {
    return on_game;
}

uintptr_t stack_top() {
    map_stack_once();
    return reinterpret_cast<uintptr_t>(stack_low) + stack_bytes;
}

bool stack_at_fixed_place() {
    map_stack_once();
    return fixed;
}

bool frames_on_stack() {
#ifdef GLOUTO_ADDRESS_SANITIZER
    return __asan_get_current_fake_stack() == nullptr;
#else
    return true;
#endif
}

size_t saved_size() {
    return sizeof(Header) + sizeof game_context + (stack_top() - parked_stack_pointer());
}

void save(std::vector<uint8_t>& out) {
    const uintptr_t low = parked_stack_pointer();
    const Header header{stack_top(), stack_top() - low};
    const auto* stack = reinterpret_cast<const uint8_t*>(low);
    unpoison(stack, header.used);
    const auto* h = reinterpret_cast<const uint8_t*>(&header);
    const auto* context = reinterpret_cast<const uint8_t*>(&game_context);
    const size_t at = out.size();
    out.resize(at + sizeof header + sizeof game_context + header.used);
    std::memcpy(out.data() + at, h, sizeof header);
    std::memcpy(out.data() + at + sizeof header, context, sizeof game_context);
    std::memcpy(out.data() + at + sizeof header + sizeof game_context, stack, header.used);
}

bool fits(const uint8_t* data, size_t size) {
    Header header{};
    if (size < sizeof header + sizeof game_context) return false;
    std::memcpy(&header, data, sizeof header);
    return header.top == stack_top() && header.used <= stack_bytes &&
           size == sizeof header + sizeof game_context + header.used;
}

bool restore(const uint8_t* data, size_t size) {
    if (!fits(data, size)) return false;
    Header header{};
    std::memcpy(&header, data, sizeof header);
    auto* stack = reinterpret_cast<uint8_t*>(stack_top() - header.used);
    // Poisoned red zones lie only in live frames: those of the game parked now, or none.
    const uintptr_t parked = finished ? stack_top() : parked_stack_pointer();
    const uintptr_t low = std::min(parked, reinterpret_cast<uintptr_t>(stack));
    unpoison(reinterpret_cast<const void*>(low), stack_top() - low);
    std::memcpy(&game_context, data + sizeof header, sizeof game_context);
    std::memcpy(stack, data + sizeof header + sizeof game_context, header.used);
    failure = nullptr;
    finished = false;
    return true;
}

} // namespace session::fiber
