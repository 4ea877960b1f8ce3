// The whole program: start-up, the main loop of title and games, leaving. The state the rounds
// share is in game/state.h.
#pragma once
#include <cstdint>

#include "pc/loaded_program.h"

struct ProgramState {
    // Game variables of the main loop.
    uint32_t game_score = 0;
    int16_t game_lives = 0;
    uint16_t game_pellets = 0;
    uint16_t game_level = 0;
    // True when sb_init succeeded: the card is then shut down on the way out, even when the
    // probe later found no interrupt, since the handler stays hooked until then.
    bool card_initialised = false;
};
extern ProgramState program_state;

// The whole program: start-up, main loop of title and games, leaving. Returns when the player
// leaves from the title, or when the PC asks to stop; the leaving steps run in both cases.
void glouto_main(const pc::ProgramStart& start);

namespace pc {
class StateCopy;
}

// Passes over every variable of the program, for the state of a run that time travel saves and
// restores; every unit with a reset copies its state struct in a copy function beside it.
void copy_program_state(pc::StateCopy& copy);

// Puts every variable of the program back to its start-up value.
void reset_program_state();
