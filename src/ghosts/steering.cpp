#include "ghosts/steering.h"

#include <cstdint>

#include "flow/program.h"
#include "game/direction.h"
#include "game/maze.h"
#include "game/player.h"
#include "game/random.h"
#include "gfx/display.h"
#include "ghosts/contact.h"

int16_t pass_left, pass_right, pass_up, pass_down;
int16_t frightened_count;

namespace {

constexpr int16_t anim_frames = 10;

// The tunnel row and its slow zone at both ends.
constexpr int16_t tunnel_y = 85;
constexpr int16_t tunnel_slow_left = 24;   // x at or left of this
constexpr int16_t tunnel_slow_right = 124; // x at or right of this
constexpr int16_t tunnel_period = 2;
constexpr int16_t wrap_left_from = 2, wrap_left_to = 150;
constexpr int16_t wrap_right_from = 151, wrap_right_to = 3;

constexpr int16_t fright_period = 3;
constexpr int16_t fright_period_psycho = 2;
constexpr int16_t fright_flash_below = 150;

// The house: bobbing bounds and the exit point above the door.
constexpr int16_t bob_top = 76;
constexpr int16_t bob_bottom = 85;
constexpr int16_t bob_period = 2;
constexpr int16_t exit_x = 77;
constexpr int16_t exit_y = 61;

constexpr int16_t sprite_left = 15;
constexpr int16_t sprite_down = 17;
constexpr int16_t sprite_up = 19;
constexpr int16_t sprite_right = 21;

// near_player: the box around the ghost that the player's left or right edge must fall in.
constexpr int16_t near_before = 16;
constexpr int16_t near_after = 32;
constexpr int16_t player_far_edge = 13;

int16_t add(int16_t a, int b) {
    return static_cast<int16_t>(a + b);
}

bool vertical(uint16_t d) {
    return d == static_cast<uint16_t>(dir_up) || d == static_cast<uint16_t>(dir_down);
}
bool horizontal(uint16_t d) {
    return d == static_cast<uint16_t>(dir_left) || d == static_cast<uint16_t>(dir_right);
}

void advance_anim(Ghost& g) {
    g.anim = add(g.anim, 1);
    if (g.anim == anim_frames) g.anim = 0;
}

// With PSYCHO MODE the counter grows every frame and is compared with nothing; it stops at the
// top of its range instead of wrapping negative, which would stall the fright and tunnel rules.
void count_skip(Ghost& g) {
    if (g.skip_count < INT16_MAX) g.skip_count = add(g.skip_count, 1);
}

bool in_tunnel_zone(const Ghost& g) {
    return g.y == tunnel_y && (g.x <= tunnel_slow_left || g.x >= tunnel_slow_right);
}

void count_fright(Ghost& g) {
    g.fright = add(g.fright, -1);
    frightened_count = add(frightened_count, 1);
    if (g.fright < fright_flash_below) fright_flashing = 1;
    if (g.fright == 0) fright_flashing = 0;
}

// Returns true when the ghost moves in this frame.
bool move_frame(Ghost& g, bool tunnel) {
    if (g.fright != 0) {
        count_fright(g);
        const int16_t limit = psycho_mode != 0 ? fright_period_psycho : fright_period;
        if (g.skip_count < limit) return false;
        g.skip_count = 0;
        return true;
    }
    if (tunnel) {
        if (g.skip_count < tunnel_period) return false;
        g.skip_count = 0;
        return true;
    }
    if (psycho_mode == 0) {
        if (g.skip_count >= g.speed) {
            g.skip_count = 0;
            return false;
        }
    }
    return true;
}

void bob(Ghost& g) {
    g.house_wait = add(g.house_wait, -1);
    g.bob_timer = add(g.bob_timer, -1);
    if (g.bob_timer != 0) return;
    g.bob_timer = bob_period;
    g.y = add(g.y, g.bob_step);
    if (g.y == bob_top || g.y == bob_bottom) g.bob_step = static_cast<int16_t>(-g.bob_step);
    g.sprite = g.bob_step < 0 ? sprite_up : sprite_down;
}

// Returns true while the ghost is still on its way out; false once it stands at the exit.
bool slide_out(Ghost& g) {
    if (g.x < exit_x) {
        g.x = add(g.x, 1);
        g.sprite = sprite_right;
        return true;
    }
    if (g.x > exit_x) {
        g.x = add(g.x, -1);
        g.sprite = sprite_left;
        return true;
    }
    if (g.y > exit_y) {
        g.y = add(g.y, -1);
        g.sprite = sprite_up;
        return true;
    }
    g.house_wait = 0;
    return false;
}

void sprite_from_direction(Ghost& g) {
    switch (g.direction) {
    case static_cast<uint16_t>(dir_left): g.sprite = sprite_left; break;
    case static_cast<uint16_t>(dir_down): g.sprite = sprite_down; break;
    case static_cast<uint16_t>(dir_up): g.sprite = sprite_up; break;
    case static_cast<uint16_t>(dir_right): g.sprite = sprite_right; break;
    default: break;
    }
}

void set_direction(Ghost& g, Direction d) {
    g.direction = static_cast<uint16_t>(d);
}

// Returns true when a turn towards the player was made.
bool chase_turn(Ghost& g) {
    if (vertical(g.direction)) {
        if (pass_right != 0 && g.x < player_x) {
            set_direction(g, dir_right);
            return true;
        }
        if (pass_left != 0 && g.x > player_x) {
            set_direction(g, dir_left);
            return true;
        }
    } else if (horizontal(g.direction)) {
        if (pass_up != 0 && g.y > player_y) {
            set_direction(g, dir_up);
            return true;
        }
        if (pass_down != 0 && g.y < player_y) {
            set_direction(g, dir_down);
            return true;
        }
    }
    return false;
}

// Turns to the right (or up) side when that side is open and r equals first, else to the
// left (or down) side when open and r does not. Returns true when a turn was made.
bool side_turn(Ghost& g, uint16_t r, uint16_t first) {
    if (vertical(g.direction)) {
        if (pass_right != 0 && r == first) {
            set_direction(g, dir_right);
            return true;
        }
        if (pass_left != 0 && r != first) {
            set_direction(g, dir_left);
            return true;
        }
    } else if (horizontal(g.direction)) {
        if (pass_up != 0 && r == first) {
            set_direction(g, dir_up);
            return true;
        }
        if (pass_down != 0 && r != first) {
            set_direction(g, dir_down);
            return true;
        }
    }
    return false;
}

// Three draws, always, whether or not a turn follows.
bool random_turn(Ghost& g, int16_t mode) {
    const uint16_t r = static_cast<uint16_t>(rand250() & 1u);
    const uint16_t a = rand250();
    const uint16_t b = rand250();
    if (a > b) return side_turn(g, r, 1);
    if (mode == HUNT) return false;
    return side_turn(g, r, 0);
}

void steer(Ghost& g, int16_t blocked) {
    int16_t mode = g.personality;
    if (near_player(g.x, g.y, player_x, player_y) != 0) mode = HUNT;
    if ((mode == CHASE || mode == HUNT) && g.fright == 0) {
        if (chase_turn(g)) return;
        if (blocked != 0) blocked = ghost_turn_blocked(g);
        if (mode == CHASE) return;
    }
    if (random_turn(g, mode)) return;
    if (blocked != 0) ghost_turn_blocked(g);
}

void set_pass_flags(const Ghost& g) {
    pass_right = can_go_right(g.x, g.y);
    pass_left = can_go_left(g.x, g.y);
    pass_up = can_go_up(g.x, g.y);
    pass_down = can_go_down(g.x, g.y);
}

int16_t move_one_pixel(Ghost& g) {
    switch (g.direction) {
    case static_cast<uint16_t>(dir_left):
        if (pass_left == 0) return 1;
        g.x = add(g.x, -1);
        return 0;
    case static_cast<uint16_t>(dir_right):
        if (pass_right == 0) return 1;
        g.x = add(g.x, 1);
        return 0;
    case static_cast<uint16_t>(dir_up):
        if (pass_up == 0) return 1;
        g.y = add(g.y, -1);
        return 0;
    case static_cast<uint16_t>(dir_down):
        if (pass_down == 0) return 1;
        g.y = add(g.y, 1);
        return 0;
    default: return 0;
    }
}

void tunnel_wrap(Ghost& g) {
    if (g.y != tunnel_y) return;
    if (g.x == wrap_left_from) g.x = wrap_left_to;
    if (g.x == wrap_right_from) g.x = wrap_right_to;
}

} // namespace

void ghost_update(Ghost& g) {
    advance_anim(g);
    if (death_state != 0) return;
    if (g.eaten != 0) {
        eyes_update(g);
        return;
    }
    if (freeze_timer != 0) return;
    const bool tunnel = in_tunnel_zone(g);
    count_skip(g);
    if (!move_frame(g, tunnel)) return;
    if (g.house_wait > 1) {
        bob(g);
        return;
    }
    if (g.house_wait == 1 && slide_out(g)) return;
    const int16_t blocked = ghost_step(g);
    sprite_from_direction(g);
    steer(g, blocked);
}

int16_t ghost_step(Ghost& g) {
    set_pass_flags(g);
    const int16_t blocked = move_one_pixel(g);
    tunnel_wrap(g);
    set_pass_flags(g);
    return blocked;
}

int16_t ghost_turn_blocked(Ghost& g) {
    if (vertical(g.direction)) {
        if (pass_right != 0) {
            set_direction(g, dir_right);
            return 0;
        }
        if (pass_left != 0) {
            set_direction(g, dir_left);
            return 0;
        }
    }
    if (horizontal(g.direction)) {
        if (pass_up != 0) {
            set_direction(g, dir_up);
        } else if (pass_down != 0) {
            set_direction(g, dir_down);
        }
    }
    return 0;
}

int16_t near_player(int16_t gx, int16_t gy, int16_t px, int16_t py) {
    int16_t left = add(gx, -near_before);
    if (left < 0) left = 0;
    const int16_t right = add(gx, near_after);
    int16_t top = add(gy, -near_before);
    if (top < 0) top = 0;
    const int16_t bottom = add(gy, near_after);
    const int16_t px_far = add(px, player_far_edge);
    const int16_t py_far = add(py, player_far_edge);
    const bool near_x = (left <= px && px <= right) || (left <= px_far && px_far <= right);
    const bool near_y = (top <= py && py <= bottom) || (top <= py_far && py_far <= bottom);
    return near_x && near_y ? 1 : 0;
}

void reset_steering_state() {
    pass_left = 0;
    pass_right = 0;
    pass_up = 0;
    pass_down = 0;
    frightened_count = 0;
}
