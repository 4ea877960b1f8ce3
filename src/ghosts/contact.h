// Contact with the player, eaten ghosts, the score popup and the eyes' way home.
#pragma once
#include <cstdint>

#include "ghosts/ghost.h"

extern int16_t popup_active, popup_x, popup_y, popup_timer, popup_sprite;
extern int16_t popup_drawn, popup_drawn_x, popup_drawn_y;

int16_t any_ghost_contact();
int16_t ghost_contact(Ghost& g);
void ghost_eaten(Ghost& g);
void score_popup_update();
void eyes_update(Ghost& g);
void eyes_step(Ghost& g);

void reset_contact_state();
