// The state that the round, the ghosts, the screens and the traces share: the game's numbers
// carried from round to round, the play modes, and the round's few shared flags. Each variable has
// its home here and nowhere else; reset_game_state puts them back to their start-up values.
#pragma once
#include <cstdint>

namespace pc {
class StateCopy;
}

// Round variables (loaded by the main loop before each round, read back after it).
extern uint32_t score;
extern uint32_t high_score; // 10000 at start-up, never reset during the run
extern int16_t lives;
extern uint16_t pellets_eaten;
extern uint16_t level; // 0-based
extern uint16_t round_result;

constexpr uint16_t round_running = 0;
constexpr uint16_t round_quit = 1;
constexpr uint16_t round_life_lost = 2;
constexpr uint16_t round_cleared = 3;

constexpr uint32_t initial_high_score = 10000;

// Play modes, each 0 or 1.
extern uint16_t psycho_mode; // the ghosts never rest and flee faster
extern uint16_t demo_mode;   // the attract-mode round: the player is steered for the show

// How far the ghosts are from being gone once the player is caught: shown, erased one last time
// by the round loop, then gone for the rest of the round.
enum GhostEraseStage : uint16_t { ghosts_live = 0, ghosts_last_erase = 1, ghosts_gone = 2 };
extern GhostEraseStage ghost_erase_stage;

extern uint16_t chomp_pending;  // 1: a chomp waits for the effect channel to fall silent
extern int16_t freeze_timer;    // frames left while an eaten ghost's points show; all stand still
extern int16_t ghost_eat_score; // points for the next ghost eaten: 200, doubled at each

void reset_game_state();
void copy_game_state(pc::StateCopy& copy);
