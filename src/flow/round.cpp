#include "flow/round.h"

#include <cstdint>

#include "game/bonus.h"
#include "game/maze.h"
#include "game/player.h"
#include "game/random.h"
#include "game/state.h"
#include "gfx/frame_buffer.h"
#include "gfx/layout.h"
#include "gfx/pacing.h"
#include "gfx/palette.h"
#include "gfx/slots.h"
#include "ghosts/contact.h"
#include "ghosts/ghost.h"
#include "ghosts/steering.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "screens/current_screen.h"
#include "sound/blaster.h"
#include "sound/mixer.h"
#include "sound/samples.h"

RoundState round_state;

namespace {

constexpr int ghost_count = 4;
constexpr uint8_t ghost_colour_offsets[ghost_count] = {16, 19, 22, 25};
constexpr Place fruit_place{77, 100};

constexpr uint8_t colour_ready = 2;
constexpr uint8_t colour_ready_erase = 7;
constexpr uint8_t colour_labels = 5;
constexpr uint8_t colour_blinking = 3; // the energizers' colour
constexpr uint8_t number_mode = 2;

constexpr Place ready_place{63, 104};
constexpr Place demo_prompt_place{180, 96};
constexpr Place pause_place{188, 96};
constexpr Place score_label_place{240, 35};
constexpr Place score_place{216, 48};
constexpr Place high_label_place{200, 3};
constexpr Place high_place{216, 12};

constexpr const char* text_ready = "READY!";
constexpr const char* text_ready_erase = "      ";
constexpr const char* text_demo_prompt = "PRESSEZ ESPACE ";
constexpr const char* text_pause = "--- PAUSE  ---";
constexpr const char* text_pause_erase = "              ";
constexpr const char* text_score = "SCORE";
constexpr const char* text_high = "  MEILLEUR";

constexpr int intro_frames = 130;
constexpr int ready_min_frames = 30;
constexpr int16_t death_wait_frames = 90;

void text_at(const char* text, Place p, uint8_t colour) {
    draw_text(text, p.x, p.y, colour);
}

void number_at(uint32_t value, Place p) {
    draw_number(value, p.x, p.y, number_mode);
}

bool escape_released() {
    return key_released(scan_escape);
}

// One poll of the READY! phase's waits; false when Escape was released (the round is quit).
bool ready_poll() {
    poll_keyboard();
    if (!escape_released()) return true;
    game_state.round_result = round_quit;
    return false;
}

void draw_all_ghosts() {
    for (int i = 0; i < ghost_count; ++i) {
        ghost_draw(ghosts[i], ghost_slots[i], ghost_colour_offsets[i]);
    }
}

// The start of a round: the screen, the scores and icons, and every per-round variable.
void build_round() {
    clear_back_buffer();
    save_background(0, 0, black_square_slot);
    if (game_state.demo_mode == 0) {
        draw_lives(static_cast<int16_t>(game_state.lives + 1));
        draw_level_icons();
    } else {
        text_at(text_demo_prompt, demo_prompt_place, colour_blinking);
    }
    text_at(text_score, score_label_place, colour_labels);
    number_at(game_state.score, score_place);
    text_at(text_high, high_label_place, colour_labels);
    number_at(game_state.high_score, high_place);

    steering_round_start();
    bonus_round_start();
    joystick_round_start();

    draw_maze();
    player_reset();
    setup_ghosts();

    game_round_start();
    round_state.fright_siren_on = 0;
    keys_round_start();
    player_round_start();
    contact_round_start();

    set_dac_rgb(dac_energizer, energizer_colour);
    palette_round_start();
}

// The intro tune, for the first round of a game only. False when the round is quit.
bool play_intro() {
    if (game_state.demo_mode != 0 || game_state.level != 0 || game_state.pellets_eaten != 0)
        return true;
    start_background(intro_tune, 0);
    for (int i = 0; i < intro_frames; ++i) {
        if (!ready_poll()) return false;
        wait_retrace();
    }
    return true;
}

// READY! stays at least 30 frames, and on while the background channel plays (when it can).
bool ready_wait() {
    for (int frames = 1;; ++frames) {
        wait_retrace();
        if (!ready_poll()) return false;
        const bool tune_playing = bg_remaining != 0 && blaster_state.sound_absent == 0;
        if (frames >= ready_min_frames && !tune_playing) return true;
    }
}

// The whole start of a round, up to the siren. False when Escape was released meanwhile
// (round_result = 1).
bool start_round() {
    build_round();
    text_at(text_ready, ready_place, colour_ready);
    wait_retrace();
    present_frame();
    if (!play_intro()) return false;
    if (game_state.demo_mode == 0) {
        draw_lives(game_state.lives); // the life in play leaves the row
        player_draw();
    }
    draw_all_ghosts();
    present_frame();
    if (!ready_wait()) return false;
    text_at(text_ready_erase, ready_place, colour_ready_erase);
    start_background(siren, 1);
    game_state.round_result = round_running;
    return true;
}

// P pauses the round: nothing moves; the energizers go on blinking and the sound plays on.
void pause_if_asked() {
    if (game_state.demo_mode != 0 || keys_state.scan_code != scan_p) return;
    text_at(text_pause, pause_place, colour_blinking);
    present_frame();
    while (pause_key_down()) {
        wait_retrace();
        blink_update();
        poll_keyboard();
    }
    text_at(text_pause_erase, pause_place, colour_blinking);
}

void toggle_mute_if_asked() {
    if (key_new_press(scan_s)) mixer_state.sound_muted = mixer_state.sound_muted != 0 ? 0 : 1;
}

// Last frame's sprites are erased in the reverse order of their saves.
void erase_sprites() {
    if (game_state.ghost_erase_stage < ghosts_gone) {
        if (contact_state.popup_drawn != 0)
            restore_background(contact_state.popup_drawn_x, contact_state.popup_drawn_y,
                               popup_slot);
        for (int i = ghost_count - 1; i >= 0; --i) {
            const Ghost& g = ghosts[i];
            if (g.drawn != 0) restore_background(g.drawn_x, g.drawn_y, ghost_slots[i]);
        }
        if (game_state.ghost_erase_stage == ghosts_last_erase)
            game_state.ghost_erase_stage = ghosts_gone;
    }
    if (player_state.player_drawn != 0 && game_state.demo_mode == 0) {
        restore_background(player_state.player_drawn_x, player_state.player_drawn_y, player_slot);
    }
    if (bonus_state.fruit_visible_timer != 0 && game_state.ghost_erase_stage == ghosts_live) {
        restore_background(fruit_place.x, fruit_place.y, fruit_slot);
    }
}

// True when the demo is over: Space as a keystroke, or its frame budget spent.
bool demo_over() {
    if (game_state.demo_mode == 0) return false;
    if (keys_state.key_word == key_space_word) {
        keys_state.key_word = 0;
        return true;
    }
    --round_state.demo_frames_left;
    return round_state.demo_frames_left == 0;
}

// What only a living player in a real round does: the deferred chomp, the ghosts' touch, the
// fruit's timer.
void living_player_checks() {
    if (game_state.demo_mode != 0 || player_state.death_state != player_alive) return;
    if (game_state.chomp_pending == 1 && fx_remaining == 0) {
        start_effect(chomp, 0);
        game_state.chomp_pending = 0;
    }
    if (any_ghost_contact() == player_caught) {
        player_state.death_state = player_held;
        player_state.death_timer = death_wait_frames;
        cut_background(); // the siren stops
    }
    fruit_timer();
}

void draw_fruit() {
    if (bonus_state.fruit_visible_timer == 0 || game_state.ghost_erase_stage != ghosts_live) return;
    save_background(fruit_place.x, fruit_place.y, fruit_slot);
    draw_sprite(fruit_place.x, fruit_place.y, static_cast<uint8_t>(bonus_state.fruit_sprite), 0);
}

// The siren follows the fright, except while an eaten ghost's score shows.
// A quirk kept for fidelity: once the player is caught the ghosts count no fright any more, so a
// player caught during a fright hears the siren again until the death tune replaces it.
void switch_siren() {
    if (game_state.freeze_timer != 0) return;
    if (frightened_count != 0 && round_state.fright_siren_on == 0) {
        round_state.fright_siren_on = 1;
        start_background(fright_siren, 1);
    } else if (frightened_count == 0 && round_state.fright_siren_on == 1) {
        round_state.fright_siren_on = 0;
        start_background(siren, 1);
    }
}

void run_ghosts() {
    if (game_state.ghost_erase_stage != ghosts_live) return;
    draw_all_ghosts();
    frightened_count = 0;
    for (Ghost& g : ghosts) ghost_update(g);
    switch_siren();
    if (contact_state.popup_active != 0) score_popup_update();
}

// The player moves (or the freeze counts down), and the scores are shown.
void run_player_and_score() {
    if (game_state.demo_mode != 0) return;
    if (game_state.freeze_timer == 0) {
        player_update();
    } else {
        game_state.freeze_timer = static_cast<int16_t>(game_state.freeze_timer - 1);
    }
    number_at(game_state.score, score_place);
    if (game_state.score > game_state.high_score) {
        game_state.high_score = game_state.score;
        number_at(game_state.high_score, high_place);
    }
}

enum class FrameEnd { next_frame, leave, cleared };

// One pass of the frame loop: show, read the keys, erase, check the round's end, eat, draw and
// move, in this order.
FrameEnd play_frame() {
    wait_retrace();
    present_frame();
    poll_keyboard();
    if (escape_released()) {
        game_state.round_result = round_quit;
        return FrameEnd::leave;
    }
    pause_if_asked();
    toggle_mute_if_asked();
    erase_sprites();
    if (game_state.pellets_eaten == maze_edible_items) game_state.round_result = round_cleared;
    if (player_state.death_done != 0) {
        game_state.round_result = round_life_lost;
        return FrameEnd::leave;
    }
    static_cast<void>(rand250()); // the sequence advances once per frame
    if (demo_over()) return FrameEnd::leave;
    if (game_state.round_result != round_running) return FrameEnd::cleared;

    fruit_check();
    if (game_state.demo_mode == 0 && eat_at_player() == tile_energizer) frighten_ghosts();
    extra_life_check();
    living_player_checks();

    draw_fruit();
    if (game_state.demo_mode == 0) player_draw();
    run_ghosts();
    run_player_and_score();
    blink_update();
    return FrameEnd::next_frame;
}

// After a cleared level: both channels stop and the animated colours are put back.
void clean_up() {
    stop_effect();
    stop_background();
    set_dac_rgb(dac_frightened, frightened_colour);
    palette_state.fright_flashing = 0;
    set_dac_rgb(dac_energizer, energizer_colour);
    palette_state.blink_counter = 0;
    set_dac(dac_black, 0, 0, 0);
}

} // namespace

void play_round() {
    ScreenScope scope(game_state.demo_mode != 0 ? "demo" : "round");
    if (!start_round()) return;
    for (;;) {
        const FrameEnd end = play_frame();
        if (end == FrameEnd::leave) return;
        if (end == FrameEnd::cleared) break;
    }
    clean_up();
}
