// Ghost steering: speed rule, house, stepping, chase, random and blocked turns.
#pragma once
#include <cstdint>

#include "ghosts/ghost.h"

extern int16_t pass_left, pass_right, pass_up, pass_down;
extern int16_t frightened_count;

void ghost_update(Ghost& g);
int16_t ghost_step(Ghost& g);
int16_t ghost_turn_blocked(Ghost& g);
int16_t near_player(int16_t gx, int16_t gy, int16_t px, int16_t py);

void reset_steering_state();
