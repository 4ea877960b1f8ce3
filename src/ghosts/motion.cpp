/*
 * Moves a ghost one pixel and turns it at corners. ghost_step reads the maze into motion_state,
 * moves along the heading if that way is open, wraps at the tunnel and reads the maze again. The
 * two turn functions go by those last flags, which the ghosts share, so they must run before
 * another ghost steps.
 */
#include "ghosts/motion.h"

#include "game/maze.h"

MotionState motion_state;

namespace {

// The ghosts' tunnel ends: a ghost reaching one is put at the other.
constexpr int16_t wrap_left_from = 2, wrap_left_to = 150;
constexpr int16_t wrap_right_from = 151, wrap_right_to = 3;

void set_pass_flags(const Ghost& g) {
    motion_state.pass_right = can_go_right(g.x, g.y);
    motion_state.pass_left = can_go_left(g.x, g.y);
    motion_state.pass_up = can_go_up(g.x, g.y);
    motion_state.pass_down = can_go_down(g.x, g.y);
}

int16_t move_one_pixel(Ghost& g) {
    switch (g.direction) {
    case static_cast<uint16_t>(dir_left):
        if (motion_state.pass_left == 0) return 1;
        g.x = wrap_add(g.x, -1);
        return 0;
    case static_cast<uint16_t>(dir_right):
        if (motion_state.pass_right == 0) return 1;
        g.x = wrap_add(g.x, 1);
        return 0;
    case static_cast<uint16_t>(dir_up):
        if (motion_state.pass_up == 0) return 1;
        g.y = wrap_add(g.y, -1);
        return 0;
    case static_cast<uint16_t>(dir_down):
        if (motion_state.pass_down == 0) return 1;
        g.y = wrap_add(g.y, 1);
        return 0;
    // A heading of 0 or any other code stays put and counts as not blocked.
    default: return 0;
    }
}

// Each landing place lies one pixel short of the other trigger: a ghost stepping left onto 2 lands
// on 150, not 151, so the second test cannot send it back.
void tunnel_wrap(Ghost& g) {
    if (g.y != tunnel_y) return;
    if (g.x == wrap_left_from) g.x = wrap_left_to;
    if (g.x == wrap_right_from) g.x = wrap_right_to;
}

} // namespace

int16_t ghost_step(Ghost& g) {
    set_pass_flags(g);
    const int16_t blocked = move_one_pixel(g);
    tunnel_wrap(g);
    // The turns that follow must be judged from the new pixel, not the one just left.
    set_pass_flags(g);
    return blocked;
}

int16_t ghost_turn_blocked(Ghost& g) {
    if (heading_vertical(g.direction)) {
        if (motion_state.pass_right != 0) {
            set_direction(g, dir_right);
            return 0;
        }
        if (motion_state.pass_left != 0) {
            set_direction(g, dir_left);
            return 0;
        }
    }
    if (heading_horizontal(g.direction)) {
        if (motion_state.pass_up != 0) {
            set_direction(g, dir_up);
        } else if (motion_state.pass_down != 0) {
            set_direction(g, dir_down);
        }
    }
    return 0;
}

// Level with the target there is no turn: heading up at x 60 towards x 80 it goes right if open,
// at x 80 it returns false.
bool turn_toward(Ghost& g, int16_t x, int16_t y) {
    if (heading_vertical(g.direction)) {
        if (motion_state.pass_right != 0 && g.x < x) {
            set_direction(g, dir_right);
            return true;
        }
        if (motion_state.pass_left != 0 && g.x > x) {
            set_direction(g, dir_left);
            return true;
        }
    } else if (heading_horizontal(g.direction)) {
        if (motion_state.pass_up != 0 && g.y > y) {
            set_direction(g, dir_up);
            return true;
        }
        if (motion_state.pass_down != 0 && g.y < y) {
            set_direction(g, dir_down);
            return true;
        }
    }
    return false;
}
