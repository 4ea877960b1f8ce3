// The page's kept games: in the browser's storage, which the page itself keeps (web/board.js);
// the program hands it every GAME OVER and asks it for the best score at start.
#include <cstdio>

#include "machine/scores.h"
#include "machine/web/scores.h"

namespace machine {

// The page has no settings file (it always runs --no-config): any run that is not a replay keeps
// its games.
bool store_keeps_games(const Options& o) {
    return !o.headless && o.play_file.empty();
}

uint32_t store_best_score() {
    return glouto_web_best_kept();
}

void store_game_over(const KeptGame& game, const std::string& recording) {
    glouto_web_game_over(recording.c_str(), game.score, game.level, game.start, game.end,
                         game.assisted ? 1 : 0);
}

int store_list() {
    std::fprintf(stderr, "glouto: the page lists its kept games itself\n");
    return 2;
}

} // namespace machine
