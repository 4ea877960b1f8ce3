// The page's kept games: in the browser's storage, which the page itself keeps (web/board.js).
// The run decides what is kept and hands every GAME OVER to the page, through the calls of the
// page's back end (host/web/scores.h), which know nothing of games.
#include <cstdio>

#include "host/web/scores.h"
#include "session/recordings/scores.h"

namespace session {

// The page has no settings file (it always runs --no-config): any run that is not a replay keeps
// its games.
bool store_keeps_games(const Options& o) {
    return !o.headless && o.play_file.empty();
}

// A score MEILLEUR cannot show is no kept game's, as in the desktop's scores folder.
uint32_t store_best_score() {
    const uint32_t best = glouto_web_best_kept();
    return best <= max_starting_best ? best : 0;
}

void store_game_over(const KeptGame& game, const std::string& recording) {
    if (glouto_web_game_over(recording.c_str(), game.score, game.level, game.start, game.end,
                             game.assisted ? 1 : 0) != 0) {
        say_game_kept(game.score, "Scores shows them");
    }
}

int store_list() {
    std::fprintf(stderr, "glouto: the page lists its kept games itself\n");
    return 2;
}

} // namespace session
