// The player: input, turning, speed, mouth animation, tunnel and death sequence.
#pragma once
#include <cstdint>

#include "input/direction.h"

// The player's death: alive; caught and held still for death_timer frames; the sequence starting
// (the ghosts erased one last time); its pictures playing until death_done.
enum DeathState : int16_t {
    player_alive = 0,
    player_held = 1,
    death_starting = 2,
    death_playing = 3
};

struct PlayerState {
    int16_t player_x = 0, player_y = 0;
    int16_t player_drawn = 0, player_drawn_x = 0, player_drawn_y = 0;
    Direction wanted_dir = 0, moving_dir = 0;
    int16_t player_sprite_base = 0;
    int16_t anim_phase = 0, anim_step = 0, anim_toggle = 0;
    int16_t step_counter = 0, skip_period = 0;
    int16_t death_state = player_alive; // a DeathState
    int16_t death_timer = 0, death_done = 0;
};
extern PlayerState player_state;

extern const int16_t skip_periods[6];
extern const uint8_t death_sprites[14];

void player_reset();
void player_draw();
void player_update();
// Eats what lies under the player's drawn place (see eat_at); the round then frightens the ghosts
// when it was an energizer.
char eat_at_player();
// Whether two 16 x 16 bodies at these top-left places touch: their inner 8 x 8 boxes overlap.
// Returns 1 or 0.
int16_t boxes_touch(int16_t ax, int16_t ay, int16_t bx, int16_t by);

// A round starts with the player alive, at the speed of the level (game_state.level).
void player_round_start();
