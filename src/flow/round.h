// One round: one life of the player in the current maze, or the attract-mode demo.
#pragma once
#include <cstdint>

extern uint16_t demo_frames_left;
extern uint16_t ghost_erase_stage;
extern uint16_t fright_siren_on;
extern uint16_t chomp_pending;

void play_round();

void reset_round_state();
