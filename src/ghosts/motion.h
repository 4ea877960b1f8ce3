// Moving a ghost: one pixel along its heading, the passages open around it, the tunnel, and the
// turns that both the steering and the eyes' way home make. Steering and contact decide where a
// ghost goes; this file is the only one that moves it.
#pragma once
#include <cstdint>

#include "ghosts/ghost.h"
#include "input/direction.h"

// Whether the ghost last stepped could go each way from where it stands, each 0 or 1; set twice by
// every ghost_step, before and after the move.
struct MotionState {
    int16_t pass_left = 0, pass_right = 0, pass_up = 0, pass_down = 0;
};
extern MotionState motion_state;

inline int16_t wrap_add(int16_t a, int b) {
    return static_cast<int16_t>(a + b);
}
inline bool heading_vertical(uint16_t d) {
    return d == static_cast<uint16_t>(dir_up) || d == static_cast<uint16_t>(dir_down);
}
inline bool heading_horizontal(uint16_t d) {
    return d == static_cast<uint16_t>(dir_left) || d == static_cast<uint16_t>(dir_right);
}
inline void set_direction(Ghost& g, Direction d) {
    g.direction = static_cast<uint16_t>(d);
}

// One pixel along the heading when that way is open, then through the tunnel's ends; the pass
// flags describe the place before the move while it is made and the new place afterwards.
// Returns 1 when the way ahead was shut and the ghost stayed, else 0.
int16_t ghost_step(Ghost& g);

// Turns a blocked ghost aside: a vertical one right or left, a horizontal one up or down, the
// first of each pair that is open. It always answers 0, and the callers that keep its answer as
// "still blocked" therefore never make a second blocked turn in the same frame.
int16_t ghost_turn_blocked(Ghost& g);

// Turns the ghost across its heading towards (x, y) when the side that leads there is open: a
// vertical one right or left, a horizontal one up or down. Returns true when it turned.
bool turn_toward(Ghost& g, int16_t x, int16_t y);
