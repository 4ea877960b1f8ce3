/*
 * Holds the score, lives, level, play modes and round flags as plain globals shared by the rest of
 * the game. The copy and reset routines list the same twelve variables, so a new one must be added
 * to both.
 */
#include "game/state.h"

#include "pc/state_copy.h"

uint32_t score;
uint32_t high_score = initial_high_score; // stored with the program
int16_t lives;
uint16_t pellets_eaten;
uint16_t level;
uint16_t round_result;

uint16_t psycho_mode;
uint16_t demo_mode;

GhostEraseStage ghost_erase_stage;
uint16_t chomp_pending;
int16_t freeze_timer, ghost_eat_score;

void copy_game_state(pc::StateCopy& copy) {
    copy.field(score);
    copy.field(high_score);
    copy.field(lives);
    copy.field(pellets_eaten);
    copy.field(level);
    copy.field(round_result);
    copy.field(psycho_mode);
    copy.field(demo_mode);
    copy.field(ghost_erase_stage);
    copy.field(chomp_pending);
    copy.field(freeze_timer);
    copy.field(ghost_eat_score);
}

void reset_game_state() {
    score = 0;
    // Goes back to the initial 10000, not to zero like the other numbers.
    high_score = initial_high_score;
    lives = 0;
    pellets_eaten = 0;
    level = 0;
    round_result = 0;
    psycho_mode = 0;
    demo_mode = 0;
    ghost_erase_stage = ghosts_live;
    chomp_pending = 0;
    freeze_timer = 0;
    ghost_eat_score = 0;
}
