// Ghost steering: the speed rule, the house, and the choice of turn: towards the player, at
// random or aside when blocked. The moves themselves are in ghosts/motion.h.
#pragma once
#include <cstdint>

#include "ghosts/ghost.h"

namespace pc {
class StateCopy;
}

extern int16_t frightened_count;

void ghost_update(Ghost& g);
int16_t near_player(int16_t gx, int16_t gy, int16_t px, int16_t py);

// A round starts with no ghost frightened.
void steering_round_start();

void reset_steering_state();
void copy_steering_state(pc::StateCopy& copy);
