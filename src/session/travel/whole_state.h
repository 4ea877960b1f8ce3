// The whole state of a run at a retrace, as plain bytes: the parked game (session/travel/fiber.h:
// where its nested loops stand), the PC's devices and memory, and every global of the program
// (flow/program.h's copy_program_state). Restoring the state of retrace N and going on gives,
// retrace for retrace, what the run gave from N.
//
// The game's frames hold return addresses into the program (in the page, its functions' indices)
// and addresses of its globals and of its stack, so a state belongs to one process image
// (session/travel/state_identity.h): this very program (its build identity), loaded at the same
// place, with its game stack at the same place, and, in a build whose functions check a stack
// guard, the same guard. Another process of the same program meets all of these only where the
// system places it the same way (address randomisation off; in the page, always); a state that does
// not belong is refused with a line, never restored.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace session {

// Changes whenever what a state holds, or how, changes.
constexpr uint32_t whole_state_version = 2;

// Saves the run as it stands at the retrace where the game is parked (fiber::park), from the
// host's side. `out` is replaced.
void save_whole_state(std::vector<uint8_t>& out);

// Whether this process can restore the bytes: false with one line in `error` when they are no
// state of this version, of this process image, or are cut short.
bool whole_state_fits(const std::vector<uint8_t>& bytes, std::string& error);

// Puts a saved state back, so that the next fiber::resume() goes on from it. False, with one
// line in `error` and nothing changed, when the bytes are not a state this process can restore;
// false with a line too when a copy pass did not read its part whole (a fault of the program,
// which leaves the run half restored).
bool restore_whole_state(const std::vector<uint8_t>& bytes, std::string& error);

// The retrace at which a state was saved (0 when the bytes are no state).
uint32_t whole_state_retrace(const std::vector<uint8_t>& bytes);

} // namespace session
