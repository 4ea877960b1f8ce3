#include "game/state.h"

#include "pc/state_copy.h"

GameState game_state;

void copy_game_state(pc::StateCopy& copy) {
    copy.field(game_state);
}

void reset_game_state() {
    game_state = {};
}

void game_round_start() {
    game_state.chomp_pending = 0;
    game_state.ghost_erase_stage = ghosts_live;
    game_state.freeze_timer = 0;
}
