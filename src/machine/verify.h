// --verify FILE: what a recording proves. The recording is replayed headless to its end (its end
// line, else its last event); a game still in progress there plays on without input to its
// GAME OVER, for at most three hours of play. One JSON line is written for each game that
// ended with a GAME OVER, then a line of the whole:
//   {"game":1,"score":12340,"level":2,"start":812,"end":23015,"assisted":false}
//   {"frames":23015,"games":1,"settings":"card \"A220 I5 D1\" blaster \"A220 I5 D1\""}
// No settings file is read and no score is kept. `--frames N` stops the replay at retrace N.
#pragma once
#include <string>

#include "machine/host.h"
#include "machine/run.h"

namespace machine {

// The most retraces a game still in progress at the recording's end plays on: three hours.
constexpr uint32_t verify_play_on_limit = 3u * 60u * 60u * 70u;

// Runs the verification; returns the exit status: 0 a well-formed recording, 2 a malformed one
// (one line naming the file and the line), 1 when standard output could not be written.
int verify_recording(const Options& options, GameMain game_main);

// --verify takes no option that sets up a run, --frames, --headless and --no-config aside.
bool check_verify_options(const Options& options, std::string& error);

// The JSON line of one game, and the last line.
std::string verified_game_line(unsigned number, uint32_t score, uint16_t level, uint32_t start,
                               uint32_t end, bool assisted);
std::string verified_summary_line(uint32_t frames, unsigned games, const std::string& settings);

} // namespace machine
