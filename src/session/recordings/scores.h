// The kept best games. A run that keeps its games (a window or page run that is not a replay)
// holds its own recording in memory; at each GAME OVER it hands the store the recording of the
// run up to there, and the store keeps it when it is among the ten best: as a file of the
// scores folder on the desktop (scores_folder.h), in the browser's storage in the page. MEILLEUR
// starts at the best kept score, and the recordings' settings line carries it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "session/options/options.h"
#include "session/recordings/script.h"

namespace session {

// Time travel calls this when the player rewinds or loads a state. Every game the run keeps from
// then on is marked assisted: its recording holds the whole run up to its GAME OVER, and from the
// straight line that recording shows no one can tell which moments were played again.
void mark_run_assisted();
bool run_assisted();

struct KeptGame {
    uint32_t score = 0;
    uint16_t level = 0;          // counted from 1: the level the game ended in
    uint32_t start = 0, end = 0; // the retraces of its start and of its GAME OVER
    bool assisted = false;
    int speed = host::full_speed; // below it: played slower, an assist too
    std::string stamp;            // when it was kept, local time: YYYYMMDD-HHMMSS
    std::string file;             // where it is kept
};

constexpr size_t kept_games_limit = 10;

// Best first: the higher score; between equal scores, the game kept first.
bool ranks_before(const KeptGame& a, const KeptGame& b);
// Whether a new game of this score enters the ten best of `kept` (sorted best first): a tie with
// the tenth does not, since the older game ranks first.
bool enters_kept_games(const std::vector<KeptGame>& kept, uint32_t score);

// The first line of a kept recording, and reading it back. False for a line of another kind.
std::string kept_header(const KeptGame& game);
bool parse_kept_header(const std::string& line, KeptGame& game);
// The whole kept recording: its header, the assisted mark, the settings line, the run's events
// and the end line at the GAME OVER.
std::string kept_recording(const KeptGame& game, const std::string& settings_line,
                           const std::string& events);

// One line of --scores: rank, score, level, date, length, file, and the assisted mark.
std::string kept_game_line(size_t rank, const KeptGame& game);

// Decides where MEILLEUR starts for this run and whether it keeps its games. `file_settings`:
// an input file's settings line set the run, its best with it; else a run that keeps its games
// starts at the best kept score (at least 10000).
void prepare_scores(const Options& options, bool file_settings, RunSettings& settings);
// Whether the run's recording is being kept in memory, and one of its event lines (with its end).
bool keeping_games();
void keep_event_line(const std::string& line);
// Where the kept recording stands, and going back there (time travel): the events after it are
// dropped, and the run is marked assisted.
struct KeptPlace {
    size_t events = 0; // bytes of event lines
    uint32_t game_start = 0;
    bool in_game = false; // a game started and has not ended
};
KeptPlace kept_place();
void back_to_kept_place(const KeptPlace& place);

// --scores: lists the kept games; the process exit status.
int list_kept_games();

void reset_scores();

// Says in the window's title for a moment that a GAME OVER was kept, and where the kept games
// are listed: a player who started the game from the desktop's menu sees no terminal.
void say_game_kept(uint32_t score, const std::string& listed_by);

// What the back end's store does (scores_folder.cpp on the desktop, scores_page.cpp in the
// page).
bool store_keeps_games(const Options& options);
uint32_t store_best_score(); // 0 when none is kept
void store_game_over(const KeptGame& game, const std::string& recording);
int store_list();

} // namespace session
