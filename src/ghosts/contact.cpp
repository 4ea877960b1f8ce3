/*
 * Decides what happens when the player and a ghost touch, and carries an eaten ghost through to
 * its revival. A contact with a frightened ghost starts the score popup and the freeze, and turns
 * the ghost into eyes. From then on eyes_update moves it to the door, sinks it into the house and
 * makes it whole again. The popup lives in contact_state, apart from the ghost, so it stays in
 * place when the eyes leave.
 */
#include "ghosts/contact.h"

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

ContactState contact_state;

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

void start_popup(const Ghost& g) {
    contact_state.popup_active = 1;
    contact_state.popup_x = g.x;
    contact_state.popup_y = g.y;
    contact_state.popup_timer = popup_calls;
    contact_state.popup_drawn = 0;
}

// Must run before the score is doubled, as it looks up the points of the ghost just eaten. A value
// outside the table leaves the previous picture in place.
void pick_popup_sprite() {
    for (const PopupPicture& p : popup_pictures) {
        if (p.points == game_state.ghost_eat_score) contact_state.popup_sprite = p.sprite;
    }
}

bool at_door(const Ghost& g) {
    return g.x == house_exit_x && within(g.y, house_exit_y, door_last_entry);
}

constexpr FacingSprites eyes_look = {sprite_eyes_left, sprite_eyes_down, sprite_eyes_up,
                                     sprite_eyes_right};

// Clearing fright makes the ghost dangerous again even if the others are still frightened, and the
// new house_wait of 10 puts it back among the ghosts waiting in the house.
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

// Stops at the first contact, so at most one ghost is eaten per call and each gets its own points.
ContactResult any_ghost_contact() {
    for (Ghost& g : ghosts) {
        const ContactResult result = ghost_contact(g);
        if (result != no_contact) return result;
    }
    return no_contact;
}

// The order of the tests matters: eyes never touch the player, an unfrightened ghost catches him
// whatever its house_wait, and a frightened one can be eaten only once its house_wait is 0.
ContactResult ghost_contact(Ghost& g) {
    if (g.eaten != ghost_whole) return no_contact;
    if (boxes_touch(player_state.player_x, player_state.player_y, g.x, g.y) == 0) return no_contact;
    if (g.fright == 0) return player_caught;
    if (g.house_wait != 0) return no_contact; // still in the house or on its way out
    ghost_eaten(g);
    g.eaten = eyes_eaten;
    g.sprite = sprite_eyes_left;
    return ghost_was_eaten;
}

void ghost_eaten(Ghost& g) {
    start_popup(g);
    g.hidden = 1;
    game_state.freeze_timer = freeze_frames;
    pick_popup_sprite();
    // The extra-life sound is not interrupted by this effect.
    if (extra_life_playing == 0) start_effect(ghost_eaten_sound, 0);
    game_state.score += static_cast<uint32_t>(game_state.ghost_eat_score);
    // Doubled only after scoring: four ghosts in a row from 200 give 200, 400, 800 and 1600, 3000
    // in all.
    game_state.ghost_eat_score = static_cast<int16_t>(game_state.ghost_eat_score * 2);
}

void score_popup_update() {
    if (contact_state.popup_active == 0) {
        contact_state.popup_drawn = 0;
        return;
    }
    // The background is saved before the popup is drawn over it, so the slot never holds the
    // popup's own pixels from this call.
    save_background(contact_state.popup_x, contact_state.popup_y, popup_slot);
    contact_state.popup_drawn = 1;
    contact_state.popup_timer = wrap_add(contact_state.popup_timer, -1);
    if (contact_state.popup_timer == 0) {
        contact_state.popup_active = 0;
        contact_state.popup_drawn = 0;
        return;
    }
    draw_sprite(contact_state.popup_x, contact_state.popup_y,
                static_cast<uint8_t>(contact_state.popup_sprite), no_colour_offset);
    contact_state.popup_drawn_x = contact_state.popup_x;
    contact_state.popup_drawn_y = contact_state.popup_y;
}

void eyes_update(Ghost& g) {
    if (g.hidden != 0) {
        if (game_state.freeze_timer != 0) return; // unseen while its points show
        g.hidden = 0;
    }
    // No return here: the call that reaches the door also makes the first sinking step. From y =
    // 81 the eyes move to 82, and the next call revives the ghost.
    if (at_door(g)) {
        g.direction = no_direction;
        g.eaten = eyes_sinking;
    }
    if (g.eaten == eyes_eaten) {
        eyes_step(g);
        face_heading(g, eyes_look);
    }
    if (g.eaten == eyes_sinking) {
        g.sprite = sprite_eyes_down;
        if (g.y < house_floor) {
            g.y = wrap_add(g.y, 1);
            return;
        }
        revive(g);
    }
}

// A turn toward the exit point takes precedence; the fallback for a blocked ghost runs only when
// no such turn was made.
void eyes_step(Ghost& g) {
    const int16_t blocked = ghost_step(g);
    if (turn_toward(g, house_exit_x, house_exit_y)) return;
    if (blocked != 0) ghost_turn_blocked(g);
}

void contact_round_start() {
    contact_state.popup_drawn = 0;
    contact_state.popup_active = 0;
}
