// The state that the round, the ghosts, the screens and the traces share: the game's numbers
// carried from round to round, the play modes, and the round's few shared flags. Each variable has
// its home here and nowhere else; reset_program_state puts them back to their start-up values.
#pragma once
#include <cstdint>

constexpr uint16_t round_running = 0;
constexpr uint16_t round_quit = 1;
constexpr uint16_t round_life_lost = 2;
constexpr uint16_t round_cleared = 3;

constexpr uint32_t initial_high_score = 10000;

// How far the ghosts are from being gone once the player is caught: shown, erased one last time
// by the round loop, then gone for the rest of the round.
enum GhostEraseStage : uint16_t { ghosts_live = 0, ghosts_last_erase = 1, ghosts_gone = 2 };

struct GameState {
    // Round variables (loaded by the main loop before each round, read back after it).
    uint32_t score = 0;
    uint32_t high_score = initial_high_score; // never reset during the run
    int16_t lives = 0;
    uint16_t pellets_eaten = 0;
    uint16_t level = 0; // 0-based
    uint16_t round_result = round_running;
    // Play modes, each 0 or 1.
    uint16_t psycho_mode = 0; // the ghosts never rest and flee faster
    uint16_t demo_mode = 0;   // the attract-mode round: the player is steered for the show
    GhostEraseStage ghost_erase_stage = ghosts_live;
    uint16_t chomp_pending = 0;  // 1: a chomp waits for the effect channel to fall silent
    int16_t freeze_timer = 0;    // frames left while an eaten ghost's points show; all stand still
    int16_t ghost_eat_score = 0; // points for the next ghost eaten: 200, doubled at each
};
extern GameState game_state;

// A round starts with the ghosts live, nothing frozen and no chomp waiting.
void game_round_start();
