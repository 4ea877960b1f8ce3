/*
 * Decides what a touch between the player and a ghost means, and takes an eaten ghost's eyes back
 * to the house. Eating hides the ghost, starts a points popup in its place and sets freeze_timer;
 * once that has run out, eyes_update steps the eyes to the door, sinks them and revives the ghost.
 * Ghost::eaten carries this progress from whole through eyes_eaten and eyes_sinking back to whole.
 */
#include "ghosts/contact.h"

#include "pc/state_copy.h"

#include "game/bonus.h"
#include "game/maze.h"
#include "game/player.h"
#include "game/state.h"
#include "gfx/frame_buffer.h"
#include "gfx/slots.h"
#include "gfx/sprites.h"
#include "ghosts/motion.h"
#include "input/direction.h"
#include "sound/mixer.h"
#include "sound/samples.h"

int16_t popup_active, popup_x, popup_y, popup_timer, popup_sprite;
int16_t popup_drawn, popup_drawn_x, popup_drawn_y;

namespace {

constexpr int16_t freeze_frames = 50;
constexpr int16_t popup_calls = 100; // drawn in 99 of them
constexpr uint8_t no_colour_offset = 0;

struct PopupPicture {
    int16_t points, sprite;
};
constexpr PopupPicture popup_pictures[] = {{200, sprite_ghost_points_first},
                                           {400, sprite_ghost_points_first + 1},
                                           {800, sprite_ghost_points_wide},
                                           {1600, sprite_ghost_points_last}};

// The eyes aim for the house's exit point above the door and sink in below it.
constexpr int16_t door_last_entry = 81;
constexpr int16_t house_floor = 82;
constexpr int16_t revived_house_wait = 10;

constexpr int16_t revived_sprite = sprite_ghost_right;
constexpr uint16_t no_direction = 0;

bool within(int v, int low, int high) {
    return low <= v && v <= high;
}

// There is one popup record, so a ghost eaten while an earlier popup still shows takes it over and
// restarts the countdown.
void start_popup(const Ghost& g) {
    popup_active = 1;
    popup_x = g.x;
    popup_y = g.y;
    popup_timer = popup_calls;
    popup_drawn = 0;
}

// A score that is not in the table leaves the previous picture in popup_sprite.
void pick_popup_sprite() {
    for (const PopupPicture& p : popup_pictures) {
        if (p.points == ghost_eat_score) popup_sprite = p.sprite;
    }
}

bool at_door(const Ghost& g) {
    return g.x == house_exit_x && within(g.y, house_exit_y, door_last_entry);
}

void eyes_sprite_from_direction(Ghost& g) {
    switch (g.direction) {
    case static_cast<uint16_t>(dir_left): g.sprite = sprite_eyes_left; break;
    case static_cast<uint16_t>(dir_down): g.sprite = sprite_eyes_down; break;
    case static_cast<uint16_t>(dir_up): g.sprite = sprite_eyes_up; break;
    case static_cast<uint16_t>(dir_right): g.sprite = sprite_eyes_right; break;
    default: break;
    }
}

// A house_wait of 10 puts the ghost back under the house rules of ghost_update: nine calls of bob
// bring it down to 1, and then it slides out to the exit. With fright cleared, touching it counts
// as player_caught again.
void revive(Ghost& g) {
    g.house_wait = revived_house_wait;
    set_direction(g, dir_up);
    g.sprite = revived_sprite;
    g.anim = 0;
    g.eaten = ghost_whole;
    g.fright = 0;
    g.skip_count = 0;
}

} // namespace

ContactResult any_ghost_contact() {
    for (Ghost& g : ghosts) {
        const ContactResult result = ghost_contact(g);
        // Stopping here means at most one ghost is eaten per call; a second one touching the
        // player has to wait for a later call.
        if (result != no_contact) return result;
    }
    return no_contact;
}

ContactResult ghost_contact(Ghost& g) {
    if (g.eaten != ghost_whole) return no_contact;
    if (boxes_touch(player_x, player_y, g.x, g.y) == 0) return no_contact;
    // This comes before the house test, so house_wait exempts a frightened ghost only.
    if (g.fright == 0) return player_caught;
    if (g.house_wait != 0) return no_contact; // still in the house or on its way out
    ghost_eaten(g);
    // Once eaten is no longer ghost_whole, ghost_contact ignores the eyes and frighten_ghosts
    // passes them over.
    g.eaten = eyes_eaten;
    g.sprite = sprite_eyes_left;
    return ghost_was_eaten;
}

void ghost_eaten(Ghost& g) {
    start_popup(g);
    g.hidden = 1;
    freeze_timer = freeze_frames;
    // The picture and the score both need the value before it doubles. With ghost_eat_score at
    // 200, the 200 picture is chosen, 200 is added and 400 is left for the next ghost.
    pick_popup_sprite();
    if (extra_life_playing == 0) start_effect(ghost_eaten_sound, 0);
    score += static_cast<uint32_t>(ghost_eat_score);
    ghost_eat_score = static_cast<int16_t>(ghost_eat_score * 2);
}

void score_popup_update() {
    if (popup_active == 0) {
        popup_drawn = 0;
        return;
    }
    // The background must be saved before the picture is drawn over it, or the slot would keep the
    // popup's own pixels.
    save_background(popup_x, popup_y, popup_slot);
    popup_drawn = 1;
    popup_timer = wrap_add(popup_timer, -1);
    // The timer goes from 100 to 99 on the first call, which draws; the hundredth call reaches 0
    // and ends the popup without drawing.
    if (popup_timer == 0) {
        popup_active = 0;
        popup_drawn = 0;
        return;
    }
    draw_sprite(popup_x, popup_y, static_cast<uint8_t>(popup_sprite), no_colour_offset);
    popup_drawn_x = popup_x;
    popup_drawn_y = popup_y;
}

void eyes_update(Ghost& g) {
    if (g.hidden != 0) {
        if (freeze_timer != 0) return; // unseen while its points show
        // The call that finds the freeze over goes straight on to move the eyes.
        g.hidden = 0;
    }
    if (at_door(g)) {
        g.direction = no_direction;
        g.eaten = eyes_sinking;
    }
    if (g.eaten == eyes_eaten) {
        eyes_step(g);
        eyes_sprite_from_direction(g);
    }
    if (g.eaten == eyes_sinking) {
        g.sprite = sprite_eyes_down;
        // One pixel per call: at y 81 the eyes are still at the door and sink to 82, and the next
        // call finds them on the floor and revives the ghost.
        if (g.y < house_floor) {
            g.y = wrap_add(g.y, 1);
            return;
        }
        revive(g);
    }
}

void eyes_step(Ghost& g) {
    // The step comes first because both turns below read the pass flags it leaves. A turn towards
    // the exit is preferred, and the blocked turn is the fallback when the way ahead is shut.
    const int16_t blocked = ghost_step(g);
    if (turn_toward(g, house_exit_x, house_exit_y)) return;
    if (blocked != 0) ghost_turn_blocked(g);
}

void copy_contact_state(pc::StateCopy& copy) {
    copy.field(popup_active);
    copy.field(popup_x);
    copy.field(popup_y);
    copy.field(popup_timer);
    copy.field(popup_drawn);
    copy.field(popup_drawn_x);
    copy.field(popup_drawn_y);
    copy.field(popup_sprite);
}

void reset_contact_state() {
    popup_active = 0;
    popup_x = 0;
    popup_y = 0;
    popup_timer = 0;
    popup_drawn = 0;
    popup_drawn_x = 0;
    popup_drawn_y = 0;
    popup_sprite = 0;
}
