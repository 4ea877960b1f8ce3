// The information screen: name, version and credits, with a ghost walking along the top, a
// player bouncing on a second ghost's head, and ghosts 3 and 4 roaming as in the maze.
#include <cstdint>

#include "game/maze.h"
#include "game/player.h"
#include "gfx/frame_buffer.h"
#include "gfx/layout.h"
#include "gfx/pacing.h"
#include "gfx/sprites.h"
#include "ghosts/ghost.h"
#include "ghosts/steering.h"
#include "input/keys.h"
#include "screens/current_screen.h"
#include "screens/screens.h"
#include "sound/blaster.h"
#include "sound/mixer.h"
#include "sound/samples.h"

namespace {

constexpr char contact_line[] = "GLOUTO - BP 42 - 75000 PARIS";
static_assert(sizeof contact_line - 1 == 28, "the contact line fills 28 cells");

// In the order they are drawn.
constexpr ScreenText info_texts[] = {
    {"GLOUTO V1.1  ", {0, 8}, 10},
    {"------------ ", {0, 16}, 10},
    {"", {0, 40}, 8},
    {"   ", {0, 56}, 8},
    {"          ", {0, 64}, 8},
    {"TOUTES RESSEMBLANCES AVEC DES JEUX   ", {0, 80}, 8},
    {"VIVANTS OU MORTS SERAIT FORTUITES     ", {0, 88}, 8},
    {"MERCI A D.MIRAL LE CREATEUR DE CE JEU", {0, 104}, 8},
    {"VOUS POUVEZ ECRIRE A ...     ", {0, 128}, 8},
    {contact_line, {0, 136}, 8},
    {"---PRESSEZ ESPACE----", {60, 170}, 15},
};

// Steps of the jumping player's y, each applied on two consecutive frames; they add up to 0.
constexpr int16_t bounce_steps[19] = {-4, -4, -3, -3, -3, -2, -1, -1, -1, 0,
                                      1,  1,  1,  2,  3,  3,  3,  4,  4};
constexpr uint16_t bounce_last_index = 37;

constexpr int16_t walk_y = 24;
constexpr int16_t lower_y = 152;
constexpr int16_t walk_start_x = 1;
constexpr int16_t walk_start_step = 1; // to the right
constexpr int16_t jump_start_y = 141;
constexpr int16_t low_from_y = 130; // the player is low, landing on the ghost, from here down
constexpr int16_t mirror_x = 300;
constexpr int16_t turn_right_x = 300;
constexpr int16_t turn_left_x = 0;

constexpr uint8_t ghost_left_base = sprite_ghost_left;
constexpr uint8_t ghost_right_base = sprite_ghost_right;
constexpr uint8_t startled_ghost_sprite = sprite_startled_ghost;
constexpr uint8_t jump_first_sprite = sprite_player_up; // and the next three, one per frame
constexpr uint16_t jump_sprite_mask = 3;
constexpr uint16_t two_frame_bit = 8;
constexpr uint16_t anim_mask = 0xFF;
constexpr uint8_t walking_offset = 16;
constexpr uint8_t lower_offset = 25;

constexpr uint8_t blank_slot = 1;
constexpr uint8_t jump_slot = 2;
constexpr uint8_t lower_slot = 3;

// Ghosts 3 and 4 roam from the house exit point and are drawn this far right of their place.
constexpr int roamer_a = 2;
constexpr int roamer_b = 3;
constexpr uint8_t roamer_a_slot = 6, roamer_a_offset = 19;
constexpr uint8_t roamer_b_slot = 7, roamer_b_offset = 22;
constexpr int16_t roam_shift_x = 56;
constexpr int16_t roam_start_x = house_exit_x, roam_start_y = house_exit_y;
constexpr int16_t roam_speed = 8;
constexpr int16_t roam_house_wait = 0;

struct Info {
    int16_t x, step;
    int16_t y;
    uint16_t bounce;
    uint16_t anim;
    uint8_t walking_base, lower_base;
    bool sound_started;
};

uint8_t two_frame(uint8_t base, uint16_t anim) {
    return (anim & two_frame_bit) != 0 ? static_cast<uint8_t>(base + 1) : base;
}

void draw_lower_ghost(Info& s, int16_t m) {
    uint8_t sprite = two_frame(s.lower_base, s.anim);
    if (s.y < low_from_y) {
        s.sound_started = false;
    } else {
        if (!s.sound_started && blaster_state.sound_absent == 0 && fx_remaining == 0) {
            s.sound_started = true;
            start_effect(info_sound, 0);
        }
        sprite = startled_ghost_sprite;
    }
    save_background(m, lower_y, lower_slot);
    draw_sprite(m, lower_y, sprite, lower_offset);
}

void shift_roamers(int16_t dx) {
    ghosts[roamer_a].x = static_cast<int16_t>(ghosts[roamer_a].x + dx);
    ghosts[roamer_b].x = static_cast<int16_t>(ghosts[roamer_b].x + dx);
}

// The records remember the shifted place as their drawn position.
void draw_roamers() {
    shift_roamers(roam_shift_x);
    ghost_draw(ghosts[roamer_a], roamer_a_slot, roamer_a_offset);
    ghost_draw(ghosts[roamer_b], roamer_b_slot, roamer_b_offset);
    shift_roamers(static_cast<int16_t>(-roam_shift_x));
}

void move_roamer(Ghost& g, uint8_t slot) {
    if (g.drawn != 0) restore_background(g.drawn_x, g.drawn_y, slot);
    ghost_update(g);
}

void advance(Info& s) {
    s.y = static_cast<int16_t>(s.y + bounce_steps[s.bounce / 2]);
    s.bounce = s.bounce >= bounce_last_index ? 0 : static_cast<uint16_t>(s.bounce + 1);
    s.x = static_cast<int16_t>(s.x + s.step);
    if (s.x == turn_right_x || s.x == turn_left_x) s.step = static_cast<int16_t>(-s.step);
    if (s.step < 0) {
        s.walking_base = ghost_left_base;
        s.lower_base = ghost_right_base;
    } else {
        s.walking_base = ghost_right_base;
        s.lower_base = ghost_left_base;
    }
}

void one_frame(Info& s) {
    draw_sprite(s.x, walk_y, two_frame(s.walking_base, s.anim), walking_offset);
    const int16_t m = static_cast<int16_t>(mirror_x - s.x);
    draw_lower_ghost(s, m);
    save_background(m, s.y, jump_slot);
    draw_sprite(m, s.y, static_cast<uint8_t>(jump_first_sprite + (s.anim & jump_sprite_mask)), 0);
    s.anim = static_cast<uint16_t>((s.anim + 1) & anim_mask);
    draw_roamers();
    // Only the keystroke and the port are read; prev_scan_code is left alone.
    keys_state.key_word = read_key();
    keys_state.scan_code = read_scan_code();
    wait_retrace();
    present_frame();
    move_roamer(ghosts[roamer_b], roamer_b_slot);
    move_roamer(ghosts[roamer_a], roamer_a_slot);
    restore_background(s.x, walk_y, blank_slot);
    restore_background(m, s.y, jump_slot);
    restore_background(m, lower_y, lower_slot);
    advance(s);
}

} // namespace

void info_screen() {
    ScreenScope scope("info");
    clear_back_buffer();
    save_background(0, 0, blank_slot);
    for (const ScreenText& t : info_texts) draw_screen_text(t);
    present_frame();
    keys_state.key_word = 0;
    // The first frame shows the walking ghost looking left although it moves right.
    Info s{walk_start_x,    walk_start_step,  jump_start_y, 0, 0,
           ghost_left_base, ghost_right_base, false};
    ghost_reset(ghosts[roamer_a], roam_start_x, roam_start_y, roam_speed, roam_house_wait, roamer);
    ghost_reset(ghosts[roamer_b], roam_start_x, roam_start_y, roam_speed, roam_house_wait, roamer);
    player_state.death_state = player_alive;
    while (keys_state.key_word != key_space_word) one_frame(s);
    clear_back_buffer();
    keys_state.key_word = 0;
}
