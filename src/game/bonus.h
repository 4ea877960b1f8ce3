// Bonus fruit, extra lives, lives and level icons.
#pragma once
#include <cstdint>

struct BonusState {
    uint16_t fruit_absent_timer = 0, fruit_visible_timer = 0, fruit_sprite = 0, fruit_eaten = 0;
    uint16_t extra_life_index = 0;
    uint32_t next_extra_life = 0;
};
extern BonusState bonus_state;

extern const uint32_t extra_life_steps[3];

void draw_lives(int16_t n);
void draw_level_icons();
void fruit_timer();
void fruit_check();
void extra_life_check();

// A game starts with its first extra life to come.
void bonus_game_start();
// A round starts with no fruit shown and the first one a while away.
void bonus_round_start();
