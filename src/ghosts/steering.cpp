#include "ghosts/steering.h"

#include "pc/state_copy.h"

#include <cstdint>

#include "game/maze.h"
#include "game/player.h"
#include "game/random.h"
#include "game/state.h"
#include "gfx/palette.h"
#include "gfx/sprites.h"
#include "ghosts/contact.h"
#include "ghosts/motion.h"
#include "input/direction.h"

int16_t frightened_count;

namespace {

constexpr int16_t anim_frames = 10;

// The slow zone at both ends of the tunnel row.
constexpr int16_t tunnel_slow_left = 24;   // x at or left of this
constexpr int16_t tunnel_slow_right = 124; // x at or right of this
constexpr int16_t tunnel_period = 2;

constexpr int16_t fright_period = 3;
constexpr int16_t fright_period_psycho = 2;
constexpr int16_t fright_flash_below = 150;

// The house's bobbing bounds.
constexpr int16_t bob_top = 76;
constexpr int16_t bob_bottom = 85;
constexpr int16_t bob_period = 2;

// near_player: the box around the ghost that the player's left or right edge must fall in.
constexpr int16_t near_before = 16;
constexpr int16_t near_after = 32;
constexpr int16_t player_far_edge = 13;

void advance_anim(Ghost& g) {
    g.anim = wrap_add(g.anim, 1);
    if (g.anim == anim_frames) g.anim = 0;
}

// With PSYCHO MODE the counter grows every frame and is compared with nothing; it stops at the
// top of its range instead of wrapping negative, which would stall the fright and tunnel rules.
void count_skip(Ghost& g) {
    if (g.skip_count < INT16_MAX) g.skip_count = wrap_add(g.skip_count, 1);
}

bool in_tunnel_zone(const Ghost& g) {
    return g.y == tunnel_y && (g.x <= tunnel_slow_left || g.x >= tunnel_slow_right);
}

void count_fright(Ghost& g) {
    g.fright = wrap_add(g.fright, -1);
    frightened_count = wrap_add(frightened_count, 1);
    if (g.fright < fright_flash_below) palette_state.fright_flashing = 1;
    if (g.fright == 0) palette_state.fright_flashing = 0;
}

// Returns true when the ghost moves in this frame.
bool move_frame(Ghost& g, bool tunnel) {
    if (g.fright != 0) {
        count_fright(g);
        const int16_t limit = game_state.psycho_mode != 0 ? fright_period_psycho : fright_period;
        if (g.skip_count < limit) return false;
        g.skip_count = 0;
        return true;
    }
    if (tunnel) {
        if (g.skip_count < tunnel_period) return false;
        g.skip_count = 0;
        return true;
    }
    if (game_state.psycho_mode == 0) {
        if (g.skip_count >= g.speed) {
            g.skip_count = 0;
            return false;
        }
    }
    return true;
}

void bob(Ghost& g) {
    g.house_wait = wrap_add(g.house_wait, -1);
    g.bob_timer = wrap_add(g.bob_timer, -1);
    if (g.bob_timer != 0) return;
    g.bob_timer = bob_period;
    g.y = wrap_add(g.y, g.bob_step);
    if (g.y == bob_top || g.y == bob_bottom) g.bob_step = static_cast<int16_t>(-g.bob_step);
    g.sprite = g.bob_step < 0 ? sprite_ghost_up : sprite_ghost_down;
}

// Returns true while the ghost is still on its way out; false once it stands at the exit.
bool slide_out(Ghost& g) {
    if (g.x < house_exit_x) {
        g.x = wrap_add(g.x, 1);
        g.sprite = sprite_ghost_right;
        return true;
    }
    if (g.x > house_exit_x) {
        g.x = wrap_add(g.x, -1);
        g.sprite = sprite_ghost_left;
        return true;
    }
    if (g.y > house_exit_y) {
        g.y = wrap_add(g.y, -1);
        g.sprite = sprite_ghost_up;
        return true;
    }
    g.house_wait = 0;
    return false;
}

constexpr FacingSprites ghost_look = {sprite_ghost_left, sprite_ghost_down, sprite_ghost_up,
                                      sprite_ghost_right};

bool turn_if_open(Ghost& g, Direction d, int16_t pass) {
    if (pass == 0) return false;
    set_direction(g, d);
    return true;
}

// Turns to the right (or up) side when that side is open and r equals first, else to the
// left (or down) side when open and r does not. Returns true when a turn was made.
bool side_turn(Ghost& g, uint16_t r, uint16_t first) {
    const MotionState& m = motion_state;
    if (heading_vertical(g.direction)) {
        return r == first ? turn_if_open(g, dir_right, m.pass_right)
                          : turn_if_open(g, dir_left, m.pass_left);
    }
    if (heading_horizontal(g.direction)) {
        return r == first ? turn_if_open(g, dir_up, m.pass_up)
                          : turn_if_open(g, dir_down, m.pass_down);
    }
    return false;
}

// Three draws, always, whether or not a turn follows.
bool random_turn(Ghost& g, int16_t mode) {
    const uint16_t r = static_cast<uint16_t>(rand250() & 1u);
    const uint16_t a = rand250();
    const uint16_t b = rand250();
    if (a > b) return side_turn(g, r, 1);
    if (mode == hunter) return false;
    return side_turn(g, r, 0);
}

void steer(Ghost& g, int16_t blocked) {
    int16_t mode = g.personality;
    if (near_player(g.x, g.y, player_state.player_x, player_state.player_y) != 0) mode = hunter;
    if ((mode == chaser || mode == hunter) && g.fright == 0) {
        if (turn_toward(g, player_state.player_x, player_state.player_y)) return;
        if (blocked != 0) blocked = ghost_turn_blocked(g);
        if (mode == chaser) return;
    }
    if (random_turn(g, mode)) return;
    if (blocked != 0) ghost_turn_blocked(g);
}

} // namespace

void ghost_update(Ghost& g) {
    advance_anim(g);
    if (player_state.death_state != player_alive) return;
    if (g.eaten != ghost_whole) {
        eyes_update(g);
        return;
    }
    if (game_state.freeze_timer != 0) return;
    const bool tunnel = in_tunnel_zone(g);
    count_skip(g);
    if (!move_frame(g, tunnel)) return;
    if (g.house_wait > 1) {
        bob(g);
        return;
    }
    if (g.house_wait == 1 && slide_out(g)) return;
    const int16_t blocked = ghost_step(g);
    face_heading(g, ghost_look);
    steer(g, blocked);
}

int16_t near_player(int16_t gx, int16_t gy, int16_t px, int16_t py) {
    int16_t left = wrap_add(gx, -near_before);
    if (left < 0) left = 0;
    const int16_t right = wrap_add(gx, near_after);
    int16_t top = wrap_add(gy, -near_before);
    if (top < 0) top = 0;
    const int16_t bottom = wrap_add(gy, near_after);
    const int16_t px_far = wrap_add(px, player_far_edge);
    const int16_t py_far = wrap_add(py, player_far_edge);
    const bool near_x = (left <= px && px <= right) || (left <= px_far && px_far <= right);
    const bool near_y = (top <= py && py <= bottom) || (top <= py_far && py_far <= bottom);
    return near_x && near_y ? 1 : 0;
}

void copy_steering_state(pc::StateCopy& copy) {
    copy.field(frightened_count);
}

void reset_steering_state() {
    frightened_count = 0;
}

void steering_round_start() {
    frightened_count = 0;
}
