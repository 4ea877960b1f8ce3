// Which key of the PC each key of the host's keyboard is: SDL scancodes (physical key positions)
// to set-1 make codes, so the keys sit where a US keyboard has them on every layout.
#pragma once
#include <cstdint>

namespace host {

// The number of host scancodes there are; every one below it can be asked about.
int host_scancode_count();
// The make code of a host scancode, 0 for a key the game is not given.
uint8_t make_code_of_scancode(int scancode);

} // namespace host
