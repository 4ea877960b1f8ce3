// What DOS gives the program: its environment and the console.
#pragma once
#include <string>

namespace pc {

// The program's environment as a DOS machine with a sound card would have it: what was set
// (even empty) or taken away, and otherwise BLASTER from the card's own settings. Returns
// nullptr when the variable is absent.
const char* dos_getenv(const char* name);
// Composing the environment before the program starts (the run does, from the host's).
void dos_setenv(const std::string& name, const std::string& value);
void dos_unsetenv(const std::string& name);

// Where the console's text goes; until one is set, nowhere.
using ConsoleSink = void (*)(const char* text);
void set_console(ConsoleSink sink);
void console_print(const char* text); // text output, no line end added; "" prints nothing

void reset_dos();

} // namespace pc
