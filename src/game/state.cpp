#include "game/state.h"

#include "pc/state_copy.h"

GameState game_state;

void copy_game_state(pc::StateCopy& copy) {
    copy.field(game_state);
}

void reset_game_state() {
    game_state = {};
}
