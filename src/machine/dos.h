// What DOS gives the program: its environment and the console.
#pragma once

namespace machine {

// The program's environment as a DOS machine with a sound card would have it: the host's value
// when it is set (even when empty); BLASTER otherwise comes from the virtual card's settings.
// Returns nullptr when the variable is absent.
const char* dos_getenv(const char* name);

void console_print(const char* text); // text output, no line end added

} // namespace machine
