// The joystick screens: the message when no stick answers, and the calibration that finds its
// right, left and centre readings.
#include <cstddef>
#include <cstdint>

#include "gfx/frame_buffer.h"
#include "gfx/layout.h"
#include "gfx/pacing.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "pc/gameport.h"
#include "screens/current_screen.h"
#include "screens/menu_keys.h"
#include "screens/screens.h"

namespace {

constexpr ScreenText no_stick_texts[] = {
    {"        PAS DE MANETTE DETECTEE       ", {0, 80}, 10},
    {"         -PRESSEZ UNE TOUCHE--        ", {0, 108}, 2},
};

constexpr ScreenText calibration_texts[] = {
    {"CALIBRATION MANETTE ", {72, 24}, 8},
    {"ECHAP = FIN  ", {0, 182}, 2},
    {"X POS =", {180, 160}, 8},
    {"Y POS =", {180, 170}, 8},
    {"     BOUGEZ LA MANETTE A DROITE       ", {0, 80}, 2},
    {"             ET FEU                   ", {0, 88}, 2},
};
constexpr ScreenText prompt_left{"        BOUGER LA MANETTE A GAUCHE    ", {0, 80}, 2};
constexpr ScreenText prompt_centre{"            CENTREZ MANETTE             ", {0, 80}, 2};

// Shown when the right and left readings are too close to tell the bands apart.
constexpr ScreenText too_close_texts[] = {
    {"        CALIBRATION IMPOSSIBLE          ", {0, 80}, 10},
    {"         -PRESSEZ UNE TOUCHE--        ", {0, 108}, 2},
};

constexpr int16_t count_x = 240;
constexpr int16_t count_x_y = 160;
constexpr int16_t count_y_y = 170;
constexpr uint8_t count_mode = 1;

void draw(const ScreenText& t) {
    draw_screen_text(t);
}

template <std::size_t N> void draw_all(const ScreenText (&texts)[N]) {
    for (const ScreenText& t : texts) draw(t);
}

// A deviation: the original passes the count as a signed 16-bit value widened to 32 bits, which
// shows a count above 32767 as a ten-digit number. Its port counts never got that far; this
// machine's do (a centred stick reads 32768), so the count is shown as the unsigned value it is.
void draw_count(uint16_t count, int16_t y) {
    draw_number(count, count_x, y, count_mode);
}

void show_too_close() {
    clear_back_buffer();
    draw_all(too_close_texts);
    present_frame();
    wait_any_key();
}

// The original spins on the port until the button is let go; here each pass lets one retrace go
// by, so time passes and the machine stays responsive while the button is held.
void wait_button_release() {
    while (pc::gameport_button1()) wait_retrace();
}

bool stop_calibration() {
    joystick_state.joystick_off = 1;
    return false;
}

bool run_calibration() {
    if (!calibration_wait()) return stop_calibration();
    const uint16_t right_x = joystick_state.joy_x, right_y = joystick_state.joy_y;
    draw(prompt_left);
    if (!calibration_wait()) return stop_calibration();
    const uint16_t left_x = joystick_state.joy_x, left_y = joystick_state.joy_y;
    if (!set_joystick_range(right_x, right_y, left_x, left_y)) {
        show_too_close();
        return stop_calibration();
    }
    draw(prompt_centre);
    if (!calibration_wait()) return stop_calibration();
    set_joystick_centre();
    return true;
}

} // namespace

void joystick_screen() {
    ScreenScope scope("joystick");
    if (read_joystick()) {
        calibrate_joystick();
    } else {
        joystick_state.joystick_off = 1;
        clear_back_buffer();
        draw_all(no_stick_texts);
        present_frame();
        wait_any_key();
    }
    keys_state.key_word = 0;
}

void calibrate_joystick() {
    ScreenScope scope("calibration");
    joystick_state.joystick_off = 0;
    if (!read_joystick()) {
        joystick_state.joystick_off = 1;
        return;
    }
    clear_back_buffer();
    draw_all(calibration_texts);
    run_calibration();
}

bool calibration_wait() {
    do {
        keys_state.key_word = read_key();
        if (keys_state.key_word == key_escape_word) return false;
        wait_retrace();
        present_frame();
        read_joystick();
        draw_count(joystick_state.joy_x, count_x_y);
        draw_count(joystick_state.joy_y, count_y_y);
    } while (!pc::gameport_button1());
    wait_button_release();
    return true;
}
