/*
 * Runs the program from start-up to leaving and carries the score, lives, pellets and level from
 * one round to the next. glouto_main calls start_up, then main_loop, which alternates the title
 * with games until Escape; a LeaveRequest thrown from either ends in the same leave(). The totals
 * live in program_state, while a round works on game_state, so play_game copies them in before
 * each round and takes the results back after it. copy_program_state and reset_program_state list
 * the same state in the same order, and a new state variable belongs in both.
 */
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

ProgramState program_state;

namespace {

constexpr int16_t lives_per_game = 3;
constexpr int16_t sound_probe_retraces = 10;
constexpr int16_t level_clear_pause = 70;
// Compared with the level after it has been raised from 0, so the intermission comes once in a
// game, after the second cleared maze.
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

// Sets up graphics, then decides whether there is sound. Each check can only set sound_absent,
// never clear it again, so one failure is enough to keep the game silent.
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
        program_state.card_initialised =
            sb_init(blaster_state.sb_port, blaster_state.sb_irq, blaster_state.sb_dma) != 0;
        if (!program_state.card_initialised) blaster_state.sound_absent = 1;
    } else {
        blaster_state.sound_absent = 1;
    }
    if (blaster_state.sound_absent == 0) {
        // The count is zeroed before the DMA starts, so an interrupt seen during the ten frames
        // that follow shows that the card answers. With none, the game runs silent.
        irq_count = 0;
        dsp_write(dsp_speaker_on);
        sb_start_dma();
        wait_frames(sound_probe_retraces);
        if (irq_count == 0) blaster_state.sound_absent = 1;
    }
    joystick_state.joystick_off = 1;
}

// Runs before the title screen rather than after it, so the totals are ready when title_loop
// returns. The high score is left alone and lasts from game to game.
void new_game() {
    program_state.game_score = 0;
    program_state.game_lives = lives_per_game;
    program_state.game_pellets = 0;
    program_state.game_level = 0;
    reset_maze();
    bonus_state.extra_life_index = 0;
    bonus_state.next_extra_life = first_extra_life;
}

void level_cleared() {
    ScreenScope scope("level_clear");
    cut_background();
    ++program_state.game_level;
    // The pellet count and the maze must be reset together: a round counts as cleared when the
    // count reaches maze_edible_items, so a count left over would end the next level early.
    program_state.game_pellets = 0;
    wait_frames(level_clear_pause);
    present_frame();
    level_clear_flash();
    reset_maze();
    if (program_state.game_level == intermission_after_levels) intermission();
}

void game_over() {
    ScreenScope scope("game_over");
    wait_frames(game_over_delay);
    // Three rows of eleven characters, at heights 80, 88 and 96; the blank rows above and below
    // frame the message.
    draw_text("           ", game_over_x, game_over_top, colour_game_over);
    draw_text(" GAME OVER ", game_over_x, game_over_top + 8, colour_game_over);
    draw_text("           ", game_over_x, game_over_top + 16, colour_game_over);
    wait_retrace();
    present_frame();
    pc::report_game(pc::GameEvent::over, program_state.game_score, program_state.game_level);
    wait_frames(game_over_hold);
}

// Plays rounds until no life is left or the player quits. Without extra lives, three lost rounds
// take game_lives from 3 through 2 and 1 to 0, which ends the loop.
void play_game() {
    pc::report_game(pc::GameEvent::started, program_state.game_score, program_state.game_level);
    do {
        // The pellet count and level also decide whether play_round plays the intro tune, which it
        // does only when both are 0.
        game_state.pellets_eaten = program_state.game_pellets;
        game_state.score = program_state.game_score;
        game_state.level = program_state.game_level;
        game_state.lives = program_state.game_lives;
        // Clears the result of the previous round or of the demo, so the tests below see only what
        // this round reports.
        game_state.round_result = round_running;
        play_round();
        // Score and lives come back whatever the result, and before a life is taken, so that the
        // subtraction works on the round's own final count.
        program_state.game_score = game_state.score;
        program_state.game_lives = game_state.lives;
        if (game_state.round_result == round_life_lost) {
            program_state.game_pellets =
                game_state.pellets_eaten; // the maze keeps its eaten pellets
            --program_state.game_lives;
        } else if (game_state.round_result == round_cleared) {
            level_cleared();
        }
    } while (program_state.game_lives > 0 && game_state.round_result != round_quit);
    // Lives still left here mean that the round was quit, so the game is reported as abandoned and
    // no message is shown.
    if (program_state.game_lives == 0)
        game_over();
    else
        pc::report_game(pc::GameEvent::abandoned, program_state.game_score,
                        program_state.game_level);
}

void main_loop() {
    for (;;) {
        // A round that was quit returns without stopping its siren, so both channels are silenced
        // before the title.
        stop_background();
        stop_effect();
        new_game();
        title_loop();
        // title_loop returns on Space or Escape alone, so any key but Escape here starts a game.
        if (keys_state.key_word == key_escape_word) return;
        play_game();
        // title_loop tests this key on entry. A Space left over from the game would start another
        // at once, and an Escape would leave the program.
        keys_state.key_word = 0;
    }
}

void leave() {
    pc::set_video_mode(video_mode_text);
    pc::console_print("A plus tard, merci.");
    // Tests card_initialised rather than sound_absent, because the card may have been set up and
    // then found silent by the probe.
    if (program_state.card_initialised) sb_shutdown();
}

} // namespace

void glouto_main(const pc::ProgramStart& start) {
    pc::set_trace_line(format_trace_line);
    game_state.high_score = pc::starting_best();
    current_screen = "startup";
    // start_up is inside the try as well, so a request to leave during the sound probe still
    // restores the text screen and shuts down the card.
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

// Anything left out of this list would keep its current value when an earlier state is restored,
// and the replayed run could then differ.
void copy_program_state(pc::StateCopy& copy) {
    copy.field(program_state);
    copy.field(current_screen);
    copy.field(game_state);
    copy.field(round_state);
    copy_maze_state(copy);
    copy.field(player_state);
    copy.field(bonus_state);
    copy_random_state(copy);
    copy_ghost_state(copy);
    copy_steering_state(copy);
    copy.field(motion_state);
    copy.field(contact_state);
    copy_frame_buffer_state(copy);
    copy.field(palette_state);
    copy_pacing_state(copy);
    copy_mixer_state(copy);
    copy.field(blaster_state);
    copy.field(keys_state);
    copy.field(joystick_state);
}

void reset_program_state() {
    pc::reset_pc();
    game_state = {};
    // Lives become 0 here, not 3; new_game deals out the starting lives.
    program_state = {};
    current_screen = "startup";
    round_state = {};
    reset_maze_state();
    player_state = {};
    bonus_state = {};
    reset_random();
    reset_ghost_state();
    reset_steering_state();
    motion_state = {};
    contact_state = {};
    reset_frame_buffer();
    palette_state = {};
    reset_pacing_state();
    reset_mixer_state();
    blaster_state = {};
    keys_state = {};
    joystick_state = {};
}
