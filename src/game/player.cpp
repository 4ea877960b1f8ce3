/*
 * Moves, animates and draws the player and plays the death sequence. Each player_update is one
 * frame: a living player has its turn requests read, then moves a pixel unless the frame is left
 * out for speed, then the mouth and tunnel follow; otherwise the death state advances. player_draw
 * records where the player was drawn, and eat_at_player eats from that place, not from the newer
 * position. player_reset sets place and pose while player_round_start sets the speed, so a round
 * needs both before its first update.
 */
#include "game/player.h"

#include <cstdint>

#include "game/maze.h"
#include "game/state.h"
#include "gfx/frame_buffer.h"
#include "gfx/slots.h"
#include "gfx/sprites.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "sound/mixer.h"
#include "sound/samples.h"

PlayerState player_state;

// One frame in this many is left out, so a larger number is faster: 3 moves on two frames of
// three, 5 on four of five.
const int16_t skip_periods[6] = {3, 3, 4, 4, 4, 5};
// The mouth opening wider and wider, then the figure shrinking away.
const uint8_t death_sprites[14] = {
    sprite_player_right + 3, sprite_player_last,   sprite_player_left,     sprite_player_down,
    sprite_dying_first,      sprite_dying_first,   sprite_dying_first + 1, sprite_dying_first + 1,
    sprite_dying_first + 1,  sprite_dying_outline, sprite_dying_outline,   sprite_dying_outline,
    sprite_dying_last,       sprite_dying_last};

namespace {

// The inner box of a 16 x 16 body, inclusive.
constexpr int16_t box_first = 3;
constexpr int16_t box_last = 10;

bool within(int v, int low, int high) {
    return low <= v && v <= high;
}

constexpr int16_t skip_period_levels = 6; // skip_periods covers levels 0..5
constexpr int16_t skip_period_last = 5;

constexpr int16_t start_x = 77; // cell (10, 17), below the ghost house
constexpr int16_t start_y = 133;

// First sprite of each direction's mouth sequence; the sprite is base + phase.
constexpr int16_t base_left = sprite_player_left;
constexpr int16_t base_right = sprite_player_right;
constexpr int16_t base_down = sprite_player_down;
constexpr int16_t base_up = sprite_player_up;
constexpr int16_t base_dying = sprite_dying_first;

constexpr int16_t mouth_start_phase = 1;
constexpr int16_t mouth_widest = 0;
constexpr int16_t mouth_closed = 3;

// The death sequence, in frames.
constexpr int16_t death_first_step_frames = 11;
constexpr int16_t death_step_frames = 8;
// Must equal the length of death_sprites, since the phase indexes that table.
constexpr int16_t death_steps = 14;

// Where the player leaves and re-enters the tunnel row.
constexpr int16_t tunnel_left_exit = 1;
constexpr int16_t tunnel_left_entry = 154;
constexpr int16_t tunnel_right_exit = 155;
constexpr int16_t tunnel_right_entry = 1;

constexpr uint16_t keys_right[] = {scan_period, scan_right};
constexpr uint16_t keys_left[] = {scan_comma, scan_left};
constexpr uint16_t keys_up[] = {scan_a, scan_up};
constexpr uint16_t keys_down[] = {scan_z, scan_down};

int16_t add(int16_t a, int b) {
    return static_cast<int16_t>(a + b);
}

bool is_key(const uint16_t (&keys)[2]) {
    return keys_state.scan_code == keys[0] || keys_state.scan_code == keys[1];
}

// One turn request: a remembered, keyed or joystick request for `dir` turns the player when the
// maze allows it, and is remembered in any case.
void request_turn(Direction dir, const uint16_t (&keys)[2], int16_t (*can_go)(int16_t, int16_t)) {
    // The remembered direction counts as a request on every frame, so a turn asked for ahead of a
    // corner is tried again until the maze opens.
    if (player_state.wanted_dir != dir && !is_key(keys) && joystick_state.joystick_wanted != dir)
        return;
    // A blocked request leaves moving_dir alone, and the player runs on in the old direction in
    // the meantime.
    if (can_go(player_state.player_x, player_state.player_y) != 0) player_state.moving_dir = dir;
    player_state.wanted_dir = dir;
}

// The order matters because the calls share wanted_dir and moving_dir. With right remembered and
// up pressed, right may set moving_dir first; then up replaces it if the way is open, and becomes
// the remembered request either way.
void read_turn_requests() {
    request_turn(dir_right, keys_right, can_go_right);
    request_turn(dir_left, keys_left, can_go_left);
    request_turn(dir_up, keys_up, can_go_up);
    request_turn(dir_down, keys_down, can_go_down);
}

// True when this frame is the one left out of every skip_period frames.
bool frame_left_out() {
    if (game_state.psycho_mode != 0) {
        // Not compared in PSYCHO MODE; held at its ceiling so that it never wraps.
        if (player_state.step_counter < INT16_MAX)
            player_state.step_counter = add(player_state.step_counter, 1);
        return false;
    }
    player_state.step_counter = add(player_state.step_counter, 1);
    // With a period of 3 the counter goes 1, 2, 3, and the third frame is dropped and restarts it.
    // The test is for equality, so the counter has to start below the period; player_round_start
    // sets both.
    if (player_state.step_counter != player_state.skip_period) return false;
    player_state.step_counter = 0;
    return true;
}

// The sprite base changes only together with a real step, so a player stopped by a wall keeps
// facing the way it last moved. The result tells animate_mouth whether to run.
bool move_one_pixel() {
    if (player_state.moving_dir == dir_right &&
        can_go_right(player_state.player_x, player_state.player_y) != 0) {
        player_state.player_sprite_base = base_right;
        player_state.player_x = add(player_state.player_x, 1);
        return true;
    }
    if (player_state.moving_dir == dir_left &&
        can_go_left(player_state.player_x, player_state.player_y) != 0) {
        player_state.player_sprite_base = base_left;
        player_state.player_x = add(player_state.player_x, -1);
        return true;
    }
    if (player_state.moving_dir == dir_up &&
        can_go_up(player_state.player_x, player_state.player_y) != 0) {
        player_state.player_sprite_base = base_up;
        player_state.player_y = add(player_state.player_y, -1);
        return true;
    }
    if (player_state.moving_dir == dir_down &&
        can_go_down(player_state.player_x, player_state.player_y) != 0) {
        player_state.player_sprite_base = base_down;
        player_state.player_y = add(player_state.player_y, 1);
        return true;
    }
    return false;
}

// The phase ping-pongs 1, 2, 3, 2, 1, 0, 1, ... advancing on every second moving frame.
void animate_mouth(bool moved) {
    // The toggle makes every other moving frame pass without a change. A blocked frame clears it
    // and freezes the phase, so the first frame of new movement advances the mouth at once.
    if (!moved || player_state.anim_toggle != 0) {
        player_state.anim_toggle = 0;
        return;
    }
    player_state.anim_phase = add(player_state.anim_phase, player_state.anim_step);
    if (player_state.anim_phase == mouth_closed || player_state.anim_phase == mouth_widest) {
        // Turning round at both ends keeps the phase in 0..3, which matters because base + phase
        // selects the sprite.
        player_state.anim_step = static_cast<int16_t>(-player_state.anim_step);
    }
    player_state.anim_toggle = 1;
}

// The left exit must be tested first. In the other order a player at x = 155 would be moved to 1
// and then straight on to 154 within the same call.
void wrap_through_tunnel() {
    if (player_state.player_x == tunnel_left_exit && player_state.player_y == tunnel_y)
        player_state.player_x = tunnel_left_entry;
    if (player_state.player_x == tunnel_right_exit && player_state.player_y == tunnel_y)
        player_state.player_x = tunnel_right_entry;
}

// Requests are read before the frame can be left out, so a brief key press on a skipped frame
// still counts. A skipped frame changes neither position nor mouth.
void update_alive() {
    joystick_direction();
    read_turn_requests();
    if (frame_left_out()) return;
    animate_mouth(move_one_pixel());
    wrap_through_tunnel();
}

void start_death_animation() {
    player_state.death_state = death_playing;
    player_state.anim_phase = 0;
    player_state.death_timer = death_first_step_frames;
    player_state.player_sprite_base = base_dying;
    start_background(death_tune, 0);
}

// The first picture lasts 11 calls and the others 8, so death_done is set after 11 + 13 * 8 = 115
// calls, when the phase reaches 14.
void update_dying() {
    player_state.death_timer = add(player_state.death_timer, -1);
    if (player_state.death_timer > 0) return;
    player_state.death_timer = death_step_frames;
    player_state.anim_phase = add(player_state.anim_phase, 1);
    if (player_state.anim_phase == death_steps) player_state.death_done = 1;
}

void update_death() {
    // Whoever sets player_held must also set death_timer, as it is only counted down here; a value
    // of 1 or less ends the hold on the first call.
    if (player_state.death_state == player_held) {
        player_state.death_timer = add(player_state.death_timer, -1);
        if (player_state.death_timer > 0) return;
        player_state.death_state = death_starting;
        game_state.ghost_erase_stage =
            ghosts_last_erase; // ghosts and popup vanish, the fruit stays as drawn
    }
    // The end of the hold falls through to here in the same call, so no frame is lost between the
    // two. The return keeps update_dying from taking one of the first picture's 11 frames at once.
    if (player_state.death_state == death_starting) {
        start_death_animation();
        return;
    }
    if (player_state.death_state == death_playing) update_dying();
}

uint8_t death_sprite() {
    // The round ends before the phase past the last step can be drawn; keep the index in the
    // table all the same.
    const int16_t step =
        player_state.anim_phase < 0
            ? 0
            : (player_state.anim_phase >= death_steps ? death_steps - 1 : player_state.anim_phase);
    return death_sprites[step];
}

} // namespace

// Both start coordinates put the body exactly on a cell, so it can run left at once. The phase
// starts at 1 with a step of +1, inside the range that animate_mouth keeps. Speed and step counter
// are left to player_round_start.
void player_reset() {
    player_state.player_x = start_x;
    player_state.player_y = start_y;
    player_state.player_drawn = 0;
    player_state.wanted_dir = dir_left;
    player_state.moving_dir = dir_left;
    player_state.player_sprite_base = base_left;
    player_state.anim_phase = mouth_start_phase;
    player_state.anim_step = 1;
    player_state.anim_toggle = 0;
    player_state.death_state = player_alive;
}

void player_draw() {
    // The background has to be saved before the sprite is drawn, or the saved patch would contain
    // the player. This and the drawn place are kept up to date even on frames where the player is
    // hidden.
    save_background(player_state.player_x, player_state.player_y, player_slot);
    player_state.player_drawn_x = player_state.player_x;
    player_state.player_drawn_y = player_state.player_y;
    player_state.player_drawn = 1;
    if (game_state.freeze_timer != 0)
        return; // an eaten ghost's score is showing: the player is hidden
    // A caught player keeps its ordinary sprite while the erase stage is still ghosts_live; the
    // death pictures take over once update_death has moved the stage on.
    if (player_state.death_state == player_alive || game_state.ghost_erase_stage == ghosts_live) {
        draw_sprite(player_state.player_x, player_state.player_y,
                    static_cast<uint8_t>(player_state.player_sprite_base + player_state.anim_phase),
                    0);
    } else {
        draw_sprite(player_state.player_x, player_state.player_y, death_sprite(), 0);
    }
}

void player_update() {
    if (player_state.death_state != player_alive) {
        update_death();
    } else {
        update_alive();
    }
}

char eat_at_player() {
    // player_reset does not touch the drawn coordinates, so a player_draw has to come first for
    // them to be current.
    return eat_at(player_state.player_drawn_x, player_state.player_drawn_y);
}

// Testing only the edges of the second box is enough because both boxes are the same size: if they
// overlap, one of its edges lies inside the first. Bodies at x = 77 and 84 share pixel 87 and
// touch; at 77 and 85 they do not. Both axes must overlap.
int16_t boxes_touch(int16_t ax, int16_t ay, int16_t bx, int16_t by) {
    const int a_left = ax + box_first, a_right = ax + box_last;
    const int a_top = ay + box_first, a_bottom = ay + box_last;
    const bool touch_x =
        within(bx + box_first, a_left, a_right) || within(bx + box_last, a_left, a_right);
    const bool touch_y =
        within(by + box_first, a_top, a_bottom) || within(by + box_last, a_top, a_bottom);
    return touch_x && touch_y ? 1 : 0;
}

void player_round_start() {
    // Left set, it would still report the previous death as finished.
    player_state.death_done = 0;
    player_state.step_counter = 0;
    player_state.death_state = player_alive;
    // Levels 0 and 1 get period 3, levels 2 to 4 get 4, and everything from level 5 on gets 5; the
    // test also keeps the index inside the table.
    player_state.skip_period =
        game_state.level < skip_period_levels ? skip_periods[game_state.level] : skip_period_last;
}
