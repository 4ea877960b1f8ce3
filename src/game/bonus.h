// Bonus fruit, extra lives, lives and level icons.
#pragma once
#include <cstdint>

namespace pc {
class StateCopy;
}

extern uint16_t fruit_absent_timer, fruit_visible_timer, fruit_sprite, fruit_eaten;
// Rises with each extra life and stops at 2, so from the second award on the threshold moves by
// 30000 points.
extern uint16_t extra_life_index;
extern uint32_t next_extra_life;

extern const uint32_t extra_life_steps[3];

void draw_lives(int16_t n);
void draw_level_icons();
void fruit_timer();
void fruit_check();
void extra_life_check();

void reset_bonus_state();
void copy_bonus_state(pc::StateCopy& copy);
