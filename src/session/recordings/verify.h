// --verify FILE: what a recording proves. The recording is replayed headless to its end. With an
// end line the recorded run left there, and a game still in progress at it did not end; without
// one (older recordings, hand-written scripts), a game still in progress at the last event plays
// on without input to its GAME OVER, for at most three hours of play. One JSON line is written
// for each game that ended with a GAME OVER, then a line of the whole, which counts a game still
// in progress when the replay stopped as unfinished (only when there is one):
//   {"game":1,"score":12340,"level":2,"start":812,"end":23015,"assisted":false}
//   {"frames":23015,"games":1,"settings":"card \"A220 I5 D1\" blaster \"A220 I5 D1\""}
//   {"frames":400,"games":0,"unfinished":1,"settings":"nosound"}
// A recording played slower (its "# assisted speed N" line) says so after the settings, where a
// reader of the line's beginning and end still finds them:
//   {"frames":1824,"games":1,"settings":"nosound","assist":"speed 50"}
// No settings file is read and no score is kept. `--frames N` stops the replay at retrace N
// (where a game still goes on, the summary's frames are N).
#pragma once
#include <string>

#include "session/options/options.h"
#include "session/recordings/script.h"

namespace session {

// The most retraces a game still in progress at the recording's end plays on: three hours.
constexpr uint32_t verify_play_on_limit = 3u * 60u * 60u * 70u;

// The run (run.cpp) does the verification in three steps. First the recording is read, and the
// options of its replay are made from those of the command line; false on a malformed recording,
// with one line naming the file and the line in `error`.
bool prepare_verification(const Options& command_line, Options& replay, Script& recording,
                          std::string& error);
// Once the replay has started, the verification listens to its games and its retraces.
void listen_to_replay();
// After the replay, the verdict on standard output; returns the exit status: 0, or 1 when
// standard output could not be written.
int write_verdict(const RunSettings& settings);

// The JSON line of one game, and the last line (`speed`: the recording's assisted speed).
std::string verified_game_line(unsigned number, uint32_t score, uint16_t level, uint32_t start,
                               uint32_t end, bool assisted);
std::string verified_summary_line(uint32_t frames, unsigned games, unsigned unfinished,
                                  const std::string& settings, int speed = host::full_speed);

} // namespace session
