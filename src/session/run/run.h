// Runs the whole program on the PC: parses the command line, opens the back end, runs the
// program it is handed with the program's own arguments, and leaves. Returns the process exit
// status (0, 1 no display, 2 bad usage or no window at all: SDL missing).
#pragma once
#include <cstdint>
#include <string>

#include "pc/loaded_program.h"
#include "session/options/options.h"
#include "session/recordings/script.h"

namespace session {

int run_program(int argc, const char* const* argv, pc::ProgramMain program_main);

enum class StartResult { ok, no_window, no_display, bad_file };
// Opens the back end and the files, and hangs the run on the PC's clock. On failure `error`
// holds one line for stderr.
StartResult start(const Options& options, std::string& error);
// Starts a headless replay of a recording already read (--verify): `options.play_file` names it.
StartResult start_replay(const Options& options, Script playback, std::string& error);
// Closes the back end and flushes every file; safe to call twice.
void stop();

const Options& options();
// The run leaves after this retrace (0: no limit), as --frames says.
void set_last_retrace(uint32_t retrace);

// Puts the whole program back to its start: the run, the host, the game and the PC (for tests
// that run the program twice).
void reset_session();

} // namespace session
