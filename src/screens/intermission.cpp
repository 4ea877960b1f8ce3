// The intermission: the player runs right with a red ghost behind it; at the right edge they
// turn, and a big player chases the frightened ghost back to the left. The keyboard is not read.
#include <cstdint>

#include "gfx/frame_buffer.h"
#include "gfx/layout.h"
#include "gfx/pacing.h"
#include "gfx/slots.h"
#include "gfx/sprites.h"
#include "screens/current_screen.h"
#include "screens/screens.h"
#include "sound/blaster.h"
#include "sound/mixer.h"
#include "sound/samples.h"

namespace {

constexpr int16_t small_y = 90;
constexpr int16_t big_y = 77;

constexpr uint8_t ghost_slot = 2;
constexpr uint8_t blank_slot = 8;
// The strips x 0..31 and x 271..318 of rows 77..108, blackened every frame.
constexpr Place edge_blocks[] = {{0, 77},   {16, 77},  {0, 93},   {16, 93},  {271, 77},
                                 {271, 93}, {287, 77}, {287, 93}, {303, 77}, {303, 93}};

constexpr int16_t player_start_x = -30;
constexpr int16_t ghost_start_x = -63;
constexpr int16_t shown_below_x = 288; // the player is drawn while 0 < x < 288
constexpr int16_t turn_x = 300;
constexpr uint8_t small_right_base = sprite_player_right;
constexpr int16_t small_anim_last = 6;
constexpr uint8_t big_first_frame = 1;
constexpr int16_t big_anim_last = 4;
constexpr uint8_t ghost_right_base = sprite_ghost_right;
constexpr uint8_t ghost_frightened_base = sprite_frightened_first;
constexpr uint8_t ghost_red_offset = 16;
constexpr uint16_t ghost_anim_bit = 4;
constexpr int16_t extra_step_period = 20; // while chased, the ghost gains a pixel this often

enum Half : uint8_t { small_half, big_half };

struct Scene {
    int16_t player_x, player_step;
    int16_t anim, anim_step;
    Half half;
    int16_t ghost_x, ghost_step;
    uint8_t ghost_base, ghost_offset;
    uint16_t ghost_anim;
    int16_t extra_steps;
    bool done;
};

bool player_shown(const Scene& s) {
    return s.player_x > 0 && s.player_x < shown_below_x;
}

// The counter runs 0, 1, ..., last, ..., 1, 0, 1, ...
void advance_anim(Scene& s, int16_t last) {
    s.anim = static_cast<int16_t>(s.anim + s.anim_step);
    if (s.anim == 0 || s.anim == last) s.anim_step = static_cast<int16_t>(-s.anim_step);
}

void draw_player(Scene& s) {
    if (!player_shown(s)) return;
    if (s.half == small_half) {
        save_background(s.player_x, small_y, player_slot);
        draw_sprite(s.player_x, small_y, static_cast<uint8_t>(small_right_base + s.anim / 2), 0);
        advance_anim(s, small_anim_last);
    } else {
        // Opaque and never erased: the black last column of each frame wipes its own trail.
        draw_big_sprite(s.player_x, big_y, static_cast<uint8_t>(big_first_frame + s.anim / 2));
        advance_anim(s, big_anim_last);
    }
}

void draw_ghost(const Scene& s) {
    if (s.ghost_x <= 0) return;
    save_background(s.ghost_x, small_y, ghost_slot);
    const uint8_t sprite = (s.ghost_anim & ghost_anim_bit) != 0 ? s.ghost_base + 1 : s.ghost_base;
    draw_sprite(s.ghost_x, small_y, sprite, s.ghost_offset);
}

void erase_actors(const Scene& s) {
    if (s.ghost_x > 0) restore_background(s.ghost_x, small_y, ghost_slot);
    if (s.half == small_half && player_shown(s)) {
        restore_background(s.player_x, small_y, player_slot);
    }
}

void turn_round(Scene& s) {
    s.player_step = -1;
    s.half = big_half;
    s.anim = 0;
    s.anim_step = 1;
    s.ghost_step = -1;
    s.ghost_base = ghost_frightened_base;
    s.ghost_offset = 0;
}

void move_actors(Scene& s) {
    s.ghost_x = static_cast<int16_t>(s.ghost_x + s.ghost_step);
    if (s.ghost_step == 1 && s.extra_steps == extra_step_period) {
        s.ghost_x = static_cast<int16_t>(s.ghost_x + 1);
        s.extra_steps = 0;
    }
    s.extra_steps = static_cast<int16_t>(s.extra_steps + 1);
    s.player_x = static_cast<int16_t>(s.player_x + s.player_step);
    s.ghost_anim = static_cast<uint16_t>(s.ghost_anim + 1);
    if (s.player_x == turn_x) turn_round(s);
    if (s.player_x < 0 && s.half == big_half) s.done = true;
}

void one_frame(Scene& s) {
    draw_player(s);
    draw_ghost(s);
    for (const Place& p : edge_blocks) restore_background(p.x, p.y, blank_slot);
    wait_retrace();
    present_frame();
    erase_actors(s);
    move_actors(s);
}

// The tune loops, so its count never rests at 0: when a pass ends the mixer reloads it with the
// tune's length, which reads as negative in 16 bits, and that ends the wait. A count already
// above 32767 (a muted looping channel stands still) ends it at once.
void wait_for_end_of_pass() {
    while (blaster_state.sound_absent == 0 && static_cast<int16_t>(bg_remaining) > 0)
        wait_retrace();
}

} // namespace

void intermission() {
    ScreenScope scope("intermission");
    wait_retrace();
    clear_back_buffer();
    present_frame();
    start_background(intermission_tune, 1);
    save_background(0, 0, blank_slot);
    Scene s{player_start_x,   1, 0, 1,    small_half, ghost_start_x, 1, ghost_right_base,
            ghost_red_offset, 0, 0, false};
    while (!s.done) one_frame(s);
    wait_for_end_of_pass();
    stop_background();
}
