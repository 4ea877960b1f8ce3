/*
 * Keeps the four ghosts, sets them up from the level's tables, draws them and frightens them.
 * setup_ghosts picks one table row for speed and personality and passes it with the start places
 * to ghost_reset. Drawing depends on the ghost's state: eyes, frightened or whole. The eaten,
 * fright and hidden fields that choose the picture are also used by the contact code, so their
 * meanings must stay in step.
 */
#include "ghosts/ghost.h"

#include "pc/state_copy.h"

#include "game/maze.h"
#include "game/player.h"
#include "game/state.h"
#include "gfx/frame_buffer.h"
#include "gfx/sprites.h"
#include "input/direction.h"

Ghost ghosts[4];

// Rows by level pair (see setup_ghosts); columns are ghosts 1..4.
const int16_t ghost_personality[8][4] = {
    {roamer, roamer, roamer, roamer}, {roamer, roamer, roamer, hunter},
    {roamer, roamer, hunter, hunter}, {roamer, roamer, chaser, chaser},
    {roamer, hunter, chaser, chaser}, {roamer, hunter, hunter, chaser},
    {hunter, hunter, chaser, chaser}, {roamer, hunter, hunter, hunter},
};

const int16_t ghost_speed[8][4] = {
    {3, 2, 3, 2}, {2, 2, 3, 3}, {2, 3, 2, 2}, {2, 5, 2, 3},
    {3, 5, 3, 3}, {4, 3, 3, 3}, {3, 5, 3, 4}, {3, 5, 5, 3},
};

const int16_t fright_time[8] = {750, 650, 650, 500, 450, 400, 350, 300};

namespace {

constexpr int fright_levels = 8;

struct StartPlace {
    int16_t x, y, house_wait;
};
// The growing house_wait values stagger the ghosts' departure; ghost 1 has none, as it starts
// outside.
constexpr StartPlace start_places[4] = {
    {house_exit_x, house_exit_y, 0}, // ghost 1 starts outside, at the exit point
    {70, 78, 40},
    {77, 80, 80},
    {84, 82, 160},
};

constexpr uint16_t level_low_byte = 0xFF;
constexpr uint16_t level_pair_mask = 0xFE;
constexpr uint16_t last_paired_level = 15;
constexpr uint16_t cycle_mask = 7; // levels past 15 cycle through the last four rows
constexpr uint16_t cycle_base = 8;

constexpr int16_t reset_sprite = sprite_ghost_right;
constexpr int16_t reset_bob_step = -1;
constexpr int16_t reset_bob_timer = 3;

constexpr int16_t anim_first_frame_above = 5; // anim 6..9 shows the first frame of a pair
constexpr uint8_t no_colour_offset = 0;

// Two successive levels share a row: levels 4 and 5 both give 4 / 2 = row 2. Past 15 the rows
// repeat from 4 to 7: level 18 gives (18 & 7) + 8 = 10, so row 5. The result stays within 0 to 7
// for any level, since only the low byte counts.
uint16_t table_row(uint16_t lvl) {
    uint16_t r = static_cast<uint16_t>(lvl & level_low_byte & level_pair_mask);
    if (r > last_paired_level) r = static_cast<uint16_t>((r & cycle_mask) + cycle_base);
    return static_cast<uint16_t>(r / 2);
}

uint8_t sprite_number(int16_t sprite) {
    return static_cast<uint8_t>(sprite);
}

} // namespace

void setup_ghosts() {
    const uint16_t row = table_row(game_state.level);
    for (int n = 0; n < 4; ++n) {
        const StartPlace& p = start_places[n];
        ghost_reset(ghosts[n], p.x, p.y, ghost_speed[row][n], p.house_wait,
                    ghost_personality[row][n]);
    }
}

void ghost_reset(Ghost& g, int16_t x, int16_t y, int16_t speed, int16_t house_wait,
                 int16_t personality) {
    // Nothing of this ghost has been drawn yet, so no earlier position may count as its last one.
    g.drawn = 0;
    g.drawn_x = 0;
    g.drawn_y = 0;
    g.x = x;
    g.y = y;
    g.sprite = reset_sprite;
    g.anim = 0;
    g.skip_count = 0;
    g.speed = speed;
    g.direction = dir_up;
    g.house_wait = house_wait;
    g.bob_step = reset_bob_step;
    g.bob_timer = reset_bob_timer;
    g.personality = personality;
    g.fright = 0;
    g.eaten = ghost_whole;
    g.hidden = 0;
}

// Saves the background and records the position even when the ghost is hidden and nothing is
// drawn, so that slot and drawn position agree in each case.
void ghost_draw(Ghost& g, uint8_t slot, uint8_t colour_offset) {
    save_background(g.x, g.y, slot);
    g.drawn = 1;
    g.drawn_x = g.x;
    g.drawn_y = g.y;
    if (g.eaten != ghost_whole) {
        // The score popup stands in the place of the ghost just eaten.
        if (game_state.freeze_timer != 0 && g.hidden != 0) return;
        draw_sprite(g.x, g.y, sprite_number(g.sprite), no_colour_offset);
    } else if (g.fright != 0) {
        draw_sprite(g.x, g.y,
                    g.anim > anim_first_frame_above ? sprite_frightened_first
                                                    : sprite_frightened_second,
                    no_colour_offset);
    } else {
        // A ghost's sprite names the first picture of its direction; the second frame is the next
        // number. Only whole, unfrightened ghosts take the colour offset.
        const int16_t frame = g.anim > anim_first_frame_above ? 0 : 1;
        draw_sprite(g.x, g.y, sprite_number(static_cast<int16_t>(g.sprite + frame)), colour_offset);
    }
}

// Takes the first open direction that leads away from the player, tried as down, left, up, right.
// A ghost at (100, 50) with the player at (80, 60) skips down and left, then goes up if it can,
// otherwise right. Equal coordinates count as away on both sides. With no match the direction
// stays as it was.
void ghost_flee(Ghost& g) {
    if (g.y >= player_state.player_y && can_go_down(g.x, g.y) != 0) {
        g.direction = dir_down;
    } else if (g.x <= player_state.player_x && can_go_left(g.x, g.y) != 0) {
        g.direction = dir_left;
    } else if (g.y <= player_state.player_y && can_go_up(g.x, g.y) != 0) {
        g.direction = dir_up;
    } else if (g.x >= player_state.player_x && can_go_right(g.x, g.y) != 0) {
        g.direction = dir_right;
    }
}

void frighten_ghosts() {
    // Indexed by the level itself, not by level pair as the other tables are; from level 7 on the
    // time stays at 300.
    const int16_t t = game_state.level < fright_levels ? fright_time[game_state.level]
                                                       : fright_time[fright_levels - 1];
    for (Ghost& g : ghosts) {
        if (g.eaten != ghost_whole) continue; // eyes on their way home are left alone
        // Replaces the time left rather than adding to it. Ghosts waiting in the house are
        // frightened too, though ghost_contact does not let them be eaten there.
        g.fright = t;
        ghost_flee(g);
    }
}

void copy_ghost_state(pc::StateCopy& copy) {
    copy.field(ghosts);
}

// A direction outside the four, such as the 0 of eyes at the door, keeps the current picture.
void face_heading(Ghost& g, const FacingSprites& look) {
    switch (g.direction) {
    case static_cast<uint16_t>(dir_left): g.sprite = look.left; break;
    case static_cast<uint16_t>(dir_down): g.sprite = look.down; break;
    case static_cast<uint16_t>(dir_up): g.sprite = look.up; break;
    case static_cast<uint16_t>(dir_right): g.sprite = look.right; break;
    default: break;
    }
}

// Goes back to the default values only; setup_ghosts must still run to give the ghosts their
// places and speeds.
void reset_ghost_state() {
    for (Ghost& g : ghosts) g = Ghost{};
}
