// The ghost record, the per-level tables, placement, drawing and the turn away from the player.
#pragma once
#include <cstdint>

namespace pc {
class StateCopy;
}

struct Ghost {
    int16_t drawn, drawn_x, drawn_y;
    int16_t x, y;
    int16_t sprite, anim;
    int16_t
        skip_count; // grows only up to INT16_MAX: it must never wrap in a long PSYCHO MODE round
    int16_t speed;
    uint16_t direction; // character code 'L', 'R', 'U', 'D'; 0 while eyes sink into the house
    int16_t house_wait, bob_step, bob_timer;
    int16_t personality; // a Personality
    int16_t fright;
    int16_t eaten; // an EatenState
    int16_t hidden;
};

// Ghost::eaten: whole, eyes on their way to the door, eyes sinking into the house.
enum EatenState : int16_t { ghost_whole = 0, eyes_eaten = 1, eyes_sinking = 2 };

// Ghost::personality: how the ghost steers. A roamer turns at random; a chaser turns towards the
// player; a hunter does both, and every ghost near the player hunts.
enum Personality : int16_t { roamer = 1, chaser = 9, hunter = 10 };

extern Ghost ghosts[4]; // ghost 1 is ghosts[0]
extern const int16_t ghost_personality[8][4];
extern const int16_t ghost_speed[8][4];
extern const int16_t fright_time[8]; // frames of fright by level; the last serves beyond

void setup_ghosts();
void ghost_reset(Ghost& g, int16_t x, int16_t y, int16_t speed, int16_t house_wait,
                 int16_t personality);
void ghost_draw(Ghost& g, uint8_t slot, uint8_t colour_offset);
void ghost_flee(Ghost& g);
// A look's four sprites, by the way it faces.
struct FacingSprites {
    uint8_t left, down, up, right;
};
// The ghost takes its look's sprite of its heading; with none (0) it keeps the one it has.
void face_heading(Ghost& g, const FacingSprites& look);
// An energizer eaten: every ghost but the eyes on their way home is frightened for its level's
// time and turns away from the player.
void frighten_ghosts();

void reset_ghost_state();
void copy_ghost_state(pc::StateCopy& copy);
