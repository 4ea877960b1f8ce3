// The desktop's kept games: files of $XDG_DATA_HOME/glouto/scores/ (else
// ~/.local/share/glouto/scores/), each the recording of its run up to its GAME OVER, named
// YYYYMMDD-HHMMSS-SCORE.txt for the moment it was kept.
#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "session/recordings/scores.h"

namespace session {

// The scores folder for this environment; empty when neither XDG_DATA_HOME (an absolute path)
// nor HOME names one.
std::string scores_folder();

// The kept games of `folder`, best first. A file of another name, or whose first line is not
// the header of a kept game of that score, or whose score is more than MEILLEUR shows, is not one.
std::vector<KeptGame> read_kept_games(const std::string& folder);

// The same with what --scores says besides: why the folder cannot be read (`error`, when it is
// not there that is no error: nothing is kept yet), and each file named as a kept game that is
// not one, with the reason ("FILE: not a kept game: REASON").
struct KeptFolder {
    std::vector<KeptGame> games;
    std::vector<std::string> not_kept;
    std::string error;
};
KeptFolder read_kept_folder(const std::string& folder);

enum class KeepResult { kept, not_among_the_best, failed };
// Keeps the game in `folder` (made when missing) when it enters the ten best, written whole
// before it takes its name, never over another file; then removes the kept games past the
// tenth. `when` names it. On failure `error` holds the reason and nothing is left behind.
KeepResult keep_game(const std::string& folder, KeptGame& game, const std::string& recording,
                     std::time_t when, std::string& error);

} // namespace session
