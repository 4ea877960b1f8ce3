// Contact with the player, eaten ghosts, the score popup and the eyes' way home.
#pragma once
#include <cstdint>

#include "ghosts/ghost.h"

struct ContactState {
    int16_t popup_active = 0, popup_x = 0, popup_y = 0, popup_timer = 0, popup_sprite = 0;
    int16_t popup_drawn = 0, popup_drawn_x = 0, popup_drawn_y = 0;
};
extern ContactState contact_state;

// What a contact between the player and a ghost came to.
enum ContactResult : int16_t { no_contact = 0, player_caught = 1, ghost_was_eaten = 2 };

// The first of the four ghosts, in order, that the player touches decides.
ContactResult any_ghost_contact();
ContactResult ghost_contact(Ghost& g);
void ghost_eaten(Ghost& g);
void score_popup_update();
void eyes_update(Ghost& g);
void eyes_step(Ghost& g);

// A round starts with no score popup.
void contact_round_start();
