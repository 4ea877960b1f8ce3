#include "flow/title.h"

#include <cstdint>

#include "flow/round.h"
#include "game/state.h"
#include "gfx/assets.h"
#include "gfx/frame_buffer.h"
#include "gfx/layout.h"
#include "gfx/pacing.h"
#include "gfx/palette.h"
#include "gfx/slots.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "screens/current_screen.h"
#include "screens/screens.h"
#include "sound/mixer.h"

namespace {

// In the order they are drawn.
constexpr ScreenText title_texts[] = {
    {"  ESPACE POUR JOUER ", {72, 148}, 17},
    {" C - CONFIGURE  J - JOYSTICK  I - INFO", {1, 180}, 1},
    {"  ", {40, 172}, 1},
};
constexpr Place logo_place{84, 10};

constexpr uint16_t demo_frame_budget = 1000;

bool title_loop_ends() {
    return keys_state.key_word == key_space_word || keys_state.key_word == key_escape_word;
}

void demo_round() {
    game_state.demo_mode = 1;
    round_state.demo_frames_left = demo_frame_budget;
    game_state.score = 0;
    play_round();
    title_screen();
    stop_background(); // the demo leaves its siren looping
}

// Reads `scan_code` as the last poll left it: a menu key that ended the cast or points screen,
// or one still held when the demo ended.
void menu_screen() {
    switch (keys_state.scan_code) {
    case scan_i:
        info_screen();
        title_screen();
        break;
    case scan_j: joystick_screen(); break;
    case scan_c: config_screen(); break;
    default: break;
    }
}

void attract_pass() {
    keys_state.key_word = 0;
    keys_state.scan_code = 0;
    blit_image(logo_place.x, logo_place.y, title_width, title_height, title_image);
    cast_screen();
    if (keys_state.key_word == 0) points_screen();
    if (keys_state.key_word == 0) demo_round();
    menu_screen();
    game_state.demo_mode = 0;
    clear_back_buffer();
    title_screen();
}

} // namespace

void title_screen() {
    clear_back_buffer();
    for (const ScreenText& t : title_texts) draw_screen_text(t);
    wait_retrace();
    present_frame();
}

void title_loop() {
    ScreenScope scope("title");
    set_dac_rgb(dac_frightened, frightened_colour); // also the configuration's values
    palette_state.fright_flashing = 0;
    title_screen();
    while (!title_loop_ends()) attract_pass();
}
