// The game's own stack in the page (session/travel/fiber.h). WebAssembly keeps its call stack to
// itself: a parked game is what Asyncify leaves of it when it unwinds its frames, the data they
// were unwound into (each frame's locals and the call it stands in) and the used part of the game's
// C stack in the module's memory (the locals whose address is taken), with the stack pointer
// between them. Saving copies them out; restoring writes them back at the same places, and
// resuming rewinds the game's frames from them.
//
// The game runs nested under the host's frames: fiber_web.js enters it through an export of its
// own (glouto_fiber_run) with the stack pointer moved to the game's stack. So the page's yields,
// inside the game, unwind the game's frames and the host's as one stack and come back through
// both; a park unwinds the game's frames alone, into the game's own data, and returns to the
// host.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstring>

#include "session/travel/fiber.h"

namespace session::fiber {

namespace {

// Far more than the game's frames take: the C library's, and the page's calls into the program
// while the game is unwound, use it too.
constexpr size_t stack_bytes = size_t{1} << 20;
// The game's frames unwound take some 100 to 200 bytes.
constexpr size_t data_bytes = size_t{8} << 10;

// What fiber_web.js reads and writes, at these offsets.
struct Game {
    uint32_t data_end = 0;      // Asyncify's header: where the unwound frames end,
    uint32_t data_limit = 0;    // and where their room does
    uint32_t stack_pointer = 0; // the game's stack pointer: where it parked, or its top
    uint32_t parked = 0;        // 1 while the game is parked
    alignas(8) uint8_t data[data_bytes];
};
static_assert(offsetof(Game, stack_pointer) == 8 && offsetof(Game, parked) == 12 &&
              offsetof(Game, data) == 16);

alignas(16) uint8_t stack[stack_bytes];
Game game;
Entry entry;
bool on_game;
bool finished = true;

struct Header {
    uint64_t top;
    uint64_t stack_used;
    uint64_t data_used;
};

uint32_t address(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

uint32_t data_start() {
    return address(game.data);
}

size_t stack_used() {
    return stack_top() - game.stack_pointer;
}

size_t data_used() {
    return game.data_end - data_start();
}

} // namespace

} // namespace session::fiber

extern "C" {
// fiber_web.js: runs the game's stack until it parks (1) or its entry returns (0).
int glouto_fiber_enter(void* game);
// fiber_web.js: from the game's stack, back to the host until it enters the game again.
void glouto_fiber_park(void* game);

// The first frame of the game's stack, called from fiber_web.js as an export so that the page's
// yields, and the parks, unwind from it.
EMSCRIPTEN_KEEPALIVE void glouto_fiber_run() {
    session::fiber::entry();
    session::fiber::finished = true;
}
}

namespace session::fiber {

bool start(Entry e) {
    entry = e;
    finished = false;
    game.data_end = data_start();
    game.data_limit = data_start() + data_bytes;
    game.stack_pointer = static_cast<uint32_t>(stack_top());
    game.parked = 0;
    return resume();
}

bool resume() {
    if (finished) return false;
    on_game = true;
    const bool parked = glouto_fiber_enter(&game) != 0;
    on_game = false;
    return parked;
}

void park() {
    glouto_fiber_park(&game);
}

bool on_game_stack() {
    return on_game;
}

uintptr_t stack_top() {
    return reinterpret_cast<uintptr_t>(stack + stack_bytes);
}

// The module's memory is laid out by the link: the stack stands at the same place in every
// instance of this build.
bool stack_at_fixed_place() {
    return true;
}

bool frames_on_stack() {
    return true;
}

size_t saved_size() {
    return sizeof(Header) + stack_used() + data_used();
}

void save(std::vector<uint8_t>& out) {
    const size_t stack_size = stack_used(), data_size = data_used();
    const Header header{stack_top(), stack_size, data_size};
    const size_t at = out.size();
    out.resize(at + sizeof header + stack_size + data_size);
    uint8_t* to = out.data() + at;
    std::memcpy(to, &header, sizeof header);
    std::memcpy(to + sizeof header, reinterpret_cast<const uint8_t*>(game.stack_pointer),
                stack_size);
    std::memcpy(to + sizeof header + stack_size, game.data, data_size);
}

bool fits(const uint8_t* data, size_t size) {
    Header header{};
    if (size < sizeof header) return false;
    std::memcpy(&header, data, sizeof header);
    return header.top == stack_top() && header.stack_used <= stack_bytes &&
           header.data_used <= data_bytes &&
           size == sizeof header + header.stack_used + header.data_used;
}

bool restore(const uint8_t* data, size_t size) {
    if (!fits(data, size)) return false;
    Header header{};
    std::memcpy(&header, data, sizeof header);
    const auto stack_size = static_cast<size_t>(header.stack_used); // they fit, as fits() saw
    const auto data_size = static_cast<size_t>(header.data_used);
    game.stack_pointer = static_cast<uint32_t>(stack_top() - stack_size);
    game.data_end = data_start() + static_cast<uint32_t>(data_size);
    game.parked = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(game.stack_pointer), data + sizeof header, stack_size);
    std::memcpy(game.data, data + sizeof header + stack_size, data_size);
    finished = false;
    return true;
}

} // namespace session::fiber
