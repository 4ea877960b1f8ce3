// Runs the whole program on the machine: parses the command line, opens the back end, runs the
// game it is handed with the game's own arguments, and leaves. Returns the process exit status
// (0, 1 no display, 2 bad usage).
#pragma once

namespace machine {
using GameMain = void (*)(int argc, const char* const* argv);
int run_program(int argc, const char* const* argv, GameMain game_main);
} // namespace machine
