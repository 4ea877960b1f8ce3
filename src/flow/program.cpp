#include "flow/program.h"

#include "flow/round.h"
#include "flow/title.h"
#include "flow/trace.h"
#include "game/bonus.h"
#include "game/maze.h"
#include "game/player.h"
#include "game/random.h"
#include "game/state.h"
#include "gfx/frame_buffer.h"
#include "gfx/pacing.h"
#include "gfx/palette.h"
#include "ghosts/contact.h"
#include "ghosts/ghost.h"
#include "ghosts/motion.h"
#include "ghosts/steering.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/loaded_program.h"
#include "pc/power.h"
#include "pc/state_copy.h"
#include "pc/vga.h"
#include "screens/current_screen.h"
#include "screens/screens.h"
#include "sound/blaster.h"
#include "sound/mixer.h"

uint32_t game_score;
int16_t game_lives;
uint16_t game_pellets;
uint16_t game_level;

namespace {

constexpr int16_t lives_per_game = 3;
constexpr int16_t sound_probe_retraces = 10;
constexpr int16_t level_clear_pause = 70;
constexpr uint16_t intermission_after_levels = 2;
constexpr int16_t game_over_delay = 20;
constexpr int16_t game_over_hold = 190;
constexpr uint32_t first_extra_life = 10000;

constexpr uint8_t video_mode_graphics = 0x13; // 320 x 200 in 256 colours
constexpr uint8_t video_mode_text = 0x03;     // the text screen the program leaves DOS on
constexpr uint8_t dsp_speaker_on = 0xD1;
constexpr uint8_t colour_game_over = 10;
constexpr int16_t game_over_x = 40;
constexpr int16_t game_over_top = 80;

// True when sb_init succeeded: the card is then shut down on the way out, even when the probe
// later found no interrupt, since the handler stays hooked until then.
bool card_initialised;

void start_up(const pc::ProgramStart& start) {
    blaster_state.sound_absent = 0;
    // "q" as the first argument, or no card fitted: run quiet, without touching any card.
    if ((start.argc > 1 && start.argv[1][0] == 'q') || !start.card_fitted)
        blaster_state.sound_absent = 1;
    joystick_state.joystick_off = 1;
    pc::set_video_mode(video_mode_graphics);
    load_palette();
    load_game_colours();
    if (read_blaster(&blaster_state.sb_port, &blaster_state.sb_irq, &blaster_state.sb_dma) != 0) {
        card_initialised =
            sb_init(blaster_state.sb_port, blaster_state.sb_irq, blaster_state.sb_dma) != 0;
        if (!card_initialised) blaster_state.sound_absent = 1;
    } else {
        blaster_state.sound_absent = 1;
    }
    if (blaster_state.sound_absent == 0) {
        irq_count = 0;
        dsp_write(dsp_speaker_on);
        sb_start_dma();
        wait_frames(sound_probe_retraces);
        if (irq_count == 0) blaster_state.sound_absent = 1;
    }
    joystick_state.joystick_off = 1;
}

void new_game() {
    game_score = 0;
    game_lives = lives_per_game;
    game_pellets = 0;
    game_level = 0;
    reset_maze();
    bonus_state.extra_life_index = 0;
    bonus_state.next_extra_life = first_extra_life;
}

void level_cleared() {
    ScreenScope scope("level_clear");
    cut_background();
    ++game_level;
    game_pellets = 0;
    wait_frames(level_clear_pause);
    present_frame();
    level_clear_flash();
    reset_maze();
    if (game_level == intermission_after_levels) intermission();
}

void game_over() {
    ScreenScope scope("game_over");
    wait_frames(game_over_delay);
    draw_text("           ", game_over_x, game_over_top, colour_game_over);
    draw_text(" GAME OVER ", game_over_x, game_over_top + 8, colour_game_over);
    draw_text("           ", game_over_x, game_over_top + 16, colour_game_over);
    wait_retrace();
    present_frame();
    pc::report_game(pc::GameEvent::over, game_score, game_level);
    wait_frames(game_over_hold);
}

void play_game() {
    pc::report_game(pc::GameEvent::started, game_score, game_level);
    do {
        game_state.pellets_eaten = game_pellets;
        game_state.score = game_score;
        game_state.level = game_level;
        game_state.lives = game_lives;
        game_state.round_result = round_running;
        play_round();
        game_score = game_state.score;
        game_lives = game_state.lives;
        if (game_state.round_result == round_life_lost) {
            game_pellets = game_state.pellets_eaten; // the maze keeps its eaten pellets
            --game_lives;
        } else if (game_state.round_result == round_cleared) {
            level_cleared();
        }
    } while (game_lives > 0 && game_state.round_result != round_quit);
    if (game_lives == 0)
        game_over();
    else
        pc::report_game(pc::GameEvent::abandoned, game_score, game_level);
}

void main_loop() {
    for (;;) {
        stop_background();
        stop_effect();
        new_game();
        title_loop();
        if (keys_state.key_word == key_escape_word) return;
        play_game();
        keys_state.key_word = 0;
    }
}

void leave() {
    pc::set_video_mode(video_mode_text);
    pc::console_print("A plus tard, merci.");
    if (card_initialised) sb_shutdown();
}

} // namespace

void glouto_main(const pc::ProgramStart& start) {
    pc::set_trace_line(format_trace_line);
    game_state.high_score = pc::starting_best();
    current_screen = "startup";
    try {
        start_up(start);
        main_loop();
    } catch (const pc::LeaveRequest&) {
        // The window was closed, a signal came or the frame limit was reached: leave as from
        // the title.
    }
    current_screen = "startup";
    leave();
}

void copy_program_state(pc::StateCopy& copy) {
    copy.field(game_score);
    copy.field(game_lives);
    copy.field(game_pellets);
    copy.field(game_level);
    copy.field(card_initialised);
    copy.field(current_screen);
    copy_game_state(copy);
    copy_round_state(copy);
    copy_maze_state(copy);
    copy_player_state(copy);
    copy_bonus_state(copy);
    copy_random_state(copy);
    copy_ghost_state(copy);
    copy_steering_state(copy);
    copy_motion_state(copy);
    copy_contact_state(copy);
    copy_frame_buffer_state(copy);
    copy_palette_state(copy);
    copy_pacing_state(copy);
    copy_mixer_state(copy);
    copy_blaster_state(copy);
    copy_keys_state(copy);
    copy_joystick_state(copy);
}

void reset_program_state() {
    pc::reset_pc();
    reset_game_state();
    game_score = 0;
    game_lives = 0;
    game_pellets = 0;
    game_level = 0;
    card_initialised = false;
    current_screen = "startup";
    reset_round_state();
    reset_maze_state();
    reset_player_state();
    reset_bonus_state();
    reset_random();
    reset_ghost_state();
    reset_steering_state();
    reset_motion_state();
    reset_contact_state();
    reset_frame_buffer();
    reset_palette_state();
    reset_pacing_state();
    reset_mixer_state();
    reset_blaster_state();
    reset_keys_state();
    reset_joystick_state();
}
