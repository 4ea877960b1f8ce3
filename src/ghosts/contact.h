// Contact with the player, eaten ghosts, the score popup and the eyes' way home.
#pragma once
#include <cstdint>

#include "ghosts/ghost.h"

namespace pc {
class StateCopy;
}

extern int16_t popup_active, popup_x, popup_y, popup_timer, popup_sprite;
extern int16_t popup_drawn, popup_drawn_x, popup_drawn_y;

// What a contact between the player and a ghost came to.
enum ContactResult : int16_t { no_contact = 0, player_caught = 1, ghost_was_eaten = 2 };

// The first of the four ghosts, in order, that the player touches decides.
ContactResult any_ghost_contact();
ContactResult ghost_contact(Ghost& g);
void ghost_eaten(Ghost& g);
void score_popup_update();
void eyes_update(Ghost& g);
void eyes_step(Ghost& g);

void reset_contact_state();
void copy_contact_state(pc::StateCopy& copy);
