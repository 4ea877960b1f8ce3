// The points screen: what a pellet and an energizer are worth, and a short chase along one row
// in which the player eats an energizer and the ghosts flee.
#include <cstdint>

#include "gfx/frame_buffer.h"
#include "gfx/layout.h"
#include "gfx/pacing.h"
#include "gfx/palette.h"
#include "gfx/slots.h"
#include "gfx/sprites.h"
#include "input/keys.h"
#include "screens/current_screen.h"
#include "screens/menu_keys.h"
#include "screens/screens.h"

namespace {

constexpr uint8_t pellet_glyph = 95;
constexpr uint8_t energizer_glyph = 96;
constexpr uint8_t colour_energizer = 3; // blinks
constexpr uint8_t colour_pellet = 15;
constexpr uint8_t colour_text = 8;

constexpr Place target_energizer{256, 93};
constexpr Place pellet_text{110, 116};
constexpr Place energizer_text{110, 124};
constexpr Place pellet_sample{190, 116};
constexpr Place energizer_sample{190, 124};

constexpr int16_t row_y = 90;
constexpr int ghost_count = 4;
constexpr int16_t ghost_spacing = 17;
constexpr uint8_t colour_offsets[ghost_count] = {16, 19, 22, 25};

constexpr uint8_t first_ghost_slot = 2;
constexpr uint8_t blank_slot = 8;
constexpr int16_t edge_blocks_x[] = {0, 16}; // x 0..31 of the row, blackened every frame

constexpr int16_t player_start_x = 16;
constexpr int16_t lead_start_x = -35;
constexpr int16_t turn_x = 256;  // the energizer's place
constexpr int16_t finish_x = 17; // on the way back
constexpr uint8_t player_right_base = sprite_player_right;
constexpr uint8_t player_left_base = sprite_player_left;
constexpr int16_t player_anim_last = 6;
constexpr uint8_t ghost_right_base = sprite_ghost_right;
constexpr uint8_t ghost_frightened_base = sprite_frightened_first;
constexpr uint16_t ghost_anim_bit = 4;
constexpr int16_t extra_step_period = 8; // while chasing, the ghosts gain a pixel this often

// lead_x places all four ghosts, the others trailing it at fixed distances. ghost_base also marks
// the phase: the ghosts chase until it equals ghost_frightened_base.
struct Chase {
    int16_t player_x, player_step;
    uint8_t player_base;
    int16_t player_anim, player_anim_step;
    int16_t lead_x, ghost_step;
    uint8_t ghost_base;
    uint16_t ghost_anim;
    int16_t extra_steps;
    uint8_t offsets[ghost_count];
    bool done;
};

void draw_static_items() {
    draw_glyph(target_energizer.x, target_energizer.y, energizer_glyph, colour_energizer);
    draw_text("10 POINTS", pellet_text.x, pellet_text.y, colour_text);
    draw_text("40 POINTS", energizer_text.x, energizer_text.y, colour_text);
    draw_glyph(pellet_sample.x, pellet_sample.y, pellet_glyph, colour_pellet);
    draw_glyph(energizer_sample.x, energizer_sample.y, energizer_glyph, colour_energizer);
}

int16_t ghost_x(const Chase& c, int k) {
    return static_cast<int16_t>(c.lead_x - ghost_spacing * k);
}

// A ghost whose x would be 0 or less is neither drawn nor erased.
bool ghost_shown(const Chase& c, int k) {
    // With lead_x 51 the fourth ghost (k = 3) would stand at 0 and is hidden; at 52 it stands at 1
    // and appears.
    return c.lead_x > ghost_spacing * k;
}

uint8_t ghost_slot(int k) {
    return static_cast<uint8_t>(first_ghost_slot + k);
}

void draw_actors(const Chase& c) {
    save_background(c.player_x, row_y, player_slot);
    // player_anim runs from 0 to 6 and back, so half of it picks base + 0 to base + 3; a count of
    // 5 gives base + 2.
    draw_sprite(c.player_x, row_y, static_cast<uint8_t>(c.player_base + c.player_anim / 2), 0);
    const uint8_t g = (c.ghost_anim & ghost_anim_bit) != 0 ? c.ghost_base + 1 : c.ghost_base;
    for (int k = 0; k < ghost_count; ++k) {
        if (!ghost_shown(c, k)) continue;
        save_background(ghost_x(c, k), row_y, ghost_slot(k));
        draw_sprite(ghost_x(c, k), row_y, g, c.offsets[k]);
    }
}

// Changes picture counters but no position, so it can run between draw_actors and erase_actors,
// which must see the same places.
void animate(Chase& c) {
    c.ghost_anim = static_cast<uint16_t>(c.ghost_anim + 1);
    c.player_anim = static_cast<int16_t>(c.player_anim + c.player_anim_step);
    // Tested after the step, so the starting 0 does not flip the direction: the counter is already
    // 1 by then.
    if (c.player_anim == 0 || c.player_anim == player_anim_last) {
        c.player_anim_step = static_cast<int16_t>(-c.player_anim_step);
    }
}

void erase_actors(const Chase& c) {
    // Reverse of the drawing order, player last: where sprites overlap, a later save holds part of
    // an earlier sprite and has to be undone first.
    for (int k = ghost_count - 1; k >= 0; --k) {
        if (ghost_shown(c, k)) restore_background(ghost_x(c, k), row_y, ghost_slot(k));
    }
    restore_background(c.player_x, row_y, player_slot);
}

void eat_energizer(Chase& c) {
    // The actors are already erased here. Blanked any earlier, the energizer would come back with
    // the player's saved background, which covers it at this x.
    draw_glyph(target_energizer.x, target_energizer.y, ' ', colour_energizer);
    c.player_step = -1;
    c.ghost_step = -1;
    c.ghost_base = ghost_frightened_base;
    for (uint8_t& offset : c.offsets) offset = 0;
    c.player_base = player_left_base;
}

void move_actors(Chase& c) {
    c.lead_x = static_cast<int16_t>(c.lead_x + c.ghost_step);
    c.extra_steps = static_cast<int16_t>(c.extra_steps + 1);
    // One extra pixel every eighth frame makes 30 over the 240 frames to the energizer, so the gap
    // shrinks from 51 to 21. In flight both sides move 1 pixel a frame and it stays 21.
    if (c.ghost_base != ghost_frightened_base && c.extra_steps == extra_step_period) {
        c.lead_x = static_cast<int16_t>(c.lead_x + 1);
        c.extra_steps = 0;
    }
    c.player_x = static_cast<int16_t>(c.player_x + c.player_step);
    if (c.player_x == turn_x) eat_energizer(c);
    // The player starts at 16 and so also reaches 17 on the first frame, going right; the step
    // test keeps that from ending the chase. On the way back lead_x is -4 by then, and no ghost is
    // in view.
    if (c.player_x == finish_x && c.player_step == -1) c.done = true;
}

void one_frame(Chase& c) {
    draw_actors(c);
    animate(c);
    // Laid over the actors, so a sprite at the left edge slides out from behind x 32 instead of
    // popping up whole at x 1.
    for (int16_t x : edge_blocks_x) restore_background(x, row_y, blank_slot);
    wait_retrace();
    present_frame();
    blink_update();
    // Has to precede move_actors, because the places to restore are worked out from the current
    // positions.
    erase_actors(c);
    move_actors(c);
    poll_keyboard();
    if (attract_menu_key()) c.done = true;
}

} // namespace

void points_screen() {
    ScreenScope scope("points");
    wait_retrace();
    present_frame();
    draw_static_items();
    // The top left corner serves as the black block for the edges. Nothing here clears the buffer,
    // so the caller must leave that corner black.
    save_background(0, 0, blank_slot);
    Chase c{player_start_x,
            1,
            player_right_base,
            0,
            1,
            lead_start_x,
            1,
            ghost_right_base,
            0,
            0,
            {colour_offsets[0], colour_offsets[1], colour_offsets[2], colour_offsets[3]},
            false};
    while (!c.done) one_frame(c);
}
