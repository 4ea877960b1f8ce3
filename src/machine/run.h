// Runs the whole program on the machine: parses the command line, opens the back end, runs the
// game and leaves. Returns the process exit status (0, 1 no display, 2 bad usage).
#pragma once

namespace machine {
int run_program(int argc, const char* const* argv);
}
