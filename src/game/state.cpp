/*
 * Holds the shared game state and clears its per-round flags, leaving score, lives and level
 * alone.
 */
#include "game/state.h"

GameState game_state;

void game_round_start() {
    game_state.chomp_pending = 0;
    game_state.ghost_erase_stage = ghosts_live;
    game_state.freeze_timer = 0;
}
