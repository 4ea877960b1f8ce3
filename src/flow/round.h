// One round: one life of the player in the current maze, or the attract-mode demo.
#pragma once
#include <cstdint>

struct RoundState {
    uint16_t demo_frames_left = 0;
    uint16_t fright_siren_on = 0;
};
extern RoundState round_state;

void play_round();
