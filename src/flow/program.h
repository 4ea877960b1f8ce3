// The whole program: start-up, the main loop of title and games, leaving. The state the rounds
// share is in game/state.h.
#pragma once
#include <cstdint>

#include "pc/loaded_program.h"

// Game variables of the main loop.
extern uint32_t game_score;
extern int16_t game_lives;
extern uint16_t game_pellets;
extern uint16_t game_level;

// The whole program: start-up, main loop of title and games, leaving. Returns when the player
// leaves from the title, or when the PC asks to stop; the leaving steps run in both cases.
void glouto_main(const pc::ProgramStart& start);

namespace pc {
class StateCopy;
}

// Passes over every variable of the program, for the state of a run that time travel saves and
// restores; every unit with a reset names its variables in a copy function beside it.
void copy_program_state(pc::StateCopy& copy);

// Puts every variable of the program back to its start-up value.
void reset_program_state();
