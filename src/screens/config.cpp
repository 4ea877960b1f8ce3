// The configuration screen (sound, joystick and PSYCHO MODE on or off) and the screen that
// explains the BLASTER variable when sound is asked for without a card.
#include <cstddef>
#include <cstdint>

#include "game/state.h"
#include "gfx/frame_buffer.h"
#include "gfx/layout.h"
#include "gfx/pacing.h"
#include "gfx/palette.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "screens/current_screen.h"
#include "screens/menu_keys.h"
#include "screens/screens.h"
#include "sound/blaster.h"
#include "sound/mixer.h"

namespace {

// Heading, dashes, help line and the closing hint, in the order they are drawn.
constexpr ScreenText config_texts[] = {
    {"CONFIGURATION GLOUTO", {0, 8}, 10},
    {"--------------------", {0, 16}, 10},
    {"PRESSEZ S-SON, J-STICK, P-PSYCHO ON/OFF", {0, 170}, 8},
    {"-- FINI= ESPACE --", {76, 180}, 3},
};

struct Setting {
    const char* label;
    int16_t y;
};

constexpr Setting sound_setting{"SON  ..........", 48};
constexpr Setting joystick_setting{"JOYSTICK.......", 64};
constexpr Setting psycho_setting{"PSYCHO MODE....", 80};
constexpr int16_t label_x = 0;
constexpr int16_t value_x = 124;
constexpr uint8_t colour_label = 3;
constexpr uint8_t colour_value = 9; // the blue the title loop set
constexpr const char* text_on = " ON  ";
constexpr const char* text_off = " OFF ";

// This screen does not blink, so the labels stay orange.
constexpr uint8_t dac_labels = 3;
constexpr uint8_t orange_red = 62, orange_green = 40, orange_blue = 0;

constexpr ScreenText missing_card_texts[] = {
    {"-- VARIABLE BLASTER NON TROUVEE    --", {10, 8}, 8},
    {"SI C'EST UNE COMPATIBLE SB PRO  ", {10, 32}, 8},
    {"VERIFIE LE SET DU DOS           ", {10, 40}, 8},
    {"                        ", {10, 48}, 8},
    {"SET BLASTER=A220 I5 D1", {10, 64}, 8},
    {"WHERE A=PORT, I=INTERRUPT D=DMA", {10, 80}, 8},
    {"-PRESSEZ UNE TOUCHE", {60, 180}, 2},
};

template <std::size_t N> void draw_texts(const ScreenText (&texts)[N]) {
    for (const ScreenText& t : texts) draw_screen_text(t);
}

void draw_setting(const Setting& s, bool on) {
    draw_text(s.label, label_x, s.y, colour_label);
    draw_text(on ? text_on : text_off, value_x, s.y, colour_value);
}

void draw_config() {
    clear_back_buffer();
    draw_texts(config_texts);
    draw_setting(sound_setting, mixer_state.sound_muted == 0 && blaster_state.sound_absent == 0);
    draw_setting(joystick_setting, joystick_state.joystick_off == 0);
    draw_setting(psycho_setting, game_state.psycho_mode != 0);
}

uint16_t toggled(uint16_t flag) {
    return flag == 0 ? 1 : 0;
}

// The three tests see the same key values; after a screen opened by one of them they see the
// key that closed that screen.
void apply_key() {
    if (key_new_press(scan_s)) {
        if (blaster_state.sound_absent != 0) {
            blaster_missing_screen();
        } else {
            mixer_state.sound_muted = toggled(mixer_state.sound_muted);
        }
    }
    if (key_new_press(scan_p)) game_state.psycho_mode = toggled(game_state.psycho_mode);
    if (key_new_press(scan_j)) {
        if (joystick_state.joystick_off != 0) {
            joystick_screen();
        } else {
            joystick_state.joystick_off = 1;
        }
    }
}

bool config_closed() {
    return keys_state.key_word == key_space_word || keys_state.key_word == key_escape_word;
}

} // namespace

void config_screen() {
    ScreenScope scope("config");
    set_dac(dac_labels, orange_red, orange_green, orange_blue);
    while (!config_closed()) {
        draw_config();
        wait_retrace();
        present_frame();
        wait_any_key();
        apply_key();
    }
    // Neither Space nor Escape goes further than the title loop from here.
    keys_state.key_word = 0;
}

void blaster_missing_screen() {
    ScreenScope scope("blaster_missing");
    clear_back_buffer();
    present_frame();
    draw_texts(missing_card_texts);
    present_frame();
    wait_any_key();
    clear_back_buffer();
    keys_state.key_word = 0;
}
