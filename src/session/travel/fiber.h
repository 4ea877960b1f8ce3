// The game's own stack. The game is written as nested frame loops, and where each of them stands
// (its counters, the screen it shows, the round it plays) lives in its frames. So that a run can
// be saved and restored whole, the program's main runs on a stack of its own, at a fixed place
// where the system allows it, and hands control back to the host only where the host asked for
// it (parks). A parked game is what the switch keeps of it (its registers on the desktop,
// fiber.cpp; its frames as Asyncify unwound them in the page, fiber_web.cpp) and the used part
// of this stack: saving copies them out, restoring copies them back, and resuming goes on from
// there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace session::fiber {

using Entry = void (*)();

// Starts `entry` on the game's stack and runs it until it parks or returns. True when it parked;
// on the desktop, an exception that leaves `entry` is thrown again here, on the host's stack.
bool start(Entry entry);
// Goes on from the last park, or from the context restore() put in place; true when it parked
// again, false when the entry has returned.
bool resume();
// From the game's stack: back to the host until it resumes the game. Nothing may be thrown
// across it: call it only where no exception is under way.
void park();
bool on_game_stack();

// Where the game's stack ends (it grows down from there): a state's stack belongs to this place.
uintptr_t stack_top();
// Whether the stack sits at its fixed place, the same in every process of this program.
bool stack_at_fixed_place();

// Whether every local of the game lives in its frames on this stack, so that a parked game can
// be saved: not under AddressSanitizer's detection of stack use after return, which moves locals
// into frames of its own elsewhere.
bool frames_on_stack();

// The parked game and the used part of its stack, appended to `out`.
void save(std::vector<uint8_t>& out);
// Whether the bytes are a parked game of this stack, as save() writes them.
bool fits(const uint8_t* data, size_t size);
// Puts back what save() wrote (at `data`, `size` bytes); the next resume() goes on from there.
// False, changing nothing, when the bytes are not a parked game of this stack.
bool restore(const uint8_t* data, size_t size);
// The bytes save() writes for the game as it is parked now.
size_t saved_size();

} // namespace session::fiber
