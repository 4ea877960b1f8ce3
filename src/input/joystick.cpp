#include "input/joystick.h"
#include "gfx/layout.h"

#include <cstddef>
#include <cstdint>

#include "flow/program.h"
#include "flow/screen.h"
#include "flow/title.h"
#include "gfx/display.h"
#include "gfx/frame_buffer.h"
#include "input/keyboard.h"
#include "machine/gameport.h"
#include "machine/io.h"

uint16_t joy_x, joy_y;
int16_t joy_scale_x, joy_scale_y;
uint16_t joy_centre_x, joy_centre_y, joy_last_x, joy_last_y;
Direction joystick_wanted;

namespace {

constexpr ScreenText no_stick_texts[] = {
    {"        PAS DE MANETTE DETECTEE       ", 0, 80, 10},
    {"         -PRESSEZ UNE TOUCHE--        ", 0, 108, 2},
};

constexpr ScreenText calibration_texts[] = {
    {"CALIBRATION MANETTE ", 72, 24, 8},
    {"ECHAP = FIN  ", 0, 182, 2},
    {"X POS =", 180, 160, 8},
    {"Y POS =", 180, 170, 8},
    {"     BOUGEZ LA MANETTE A DROITE       ", 0, 80, 2},
    {"             ET FEU                   ", 0, 88, 2},
};
constexpr ScreenText prompt_left{"        BOUGER LA MANETTE A GAUCHE    ", 0, 80, 2};
constexpr ScreenText prompt_centre{"            CENTREZ MANETTE             ", 0, 80, 2};

// Shown when the right and left readings are too close to tell the bands apart.
constexpr ScreenText too_close_texts[] = {
    {"        CALIBRATION IMPOSSIBLE          ", 0, 80, 10},
    {"         -PRESSEZ UNE TOUCHE--        ", 0, 108, 2},
};

constexpr int16_t count_x = 240;
constexpr int16_t count_x_y = 160;
constexpr int16_t count_y_y = 170;
constexpr uint8_t count_mode = 1;

constexpr int16_t bands_per_travel = 5; // from the left reading to the right one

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

// Unsigned 16-bit division: a negative width acts as a large divisor and puts every count in
// band 0. Callers never pass a width of 0.
uint16_t band(uint16_t count, int16_t scale) {
    return static_cast<uint16_t>(count / static_cast<uint16_t>(scale));
}

// A deviation: the original takes the travel as a signed 16-bit difference, which wraps when the
// readings are more than 32767 counts apart and then gives a wrong, often negative, width. Its
// port counts never got that far; this machine's span 1..65535. The travel is taken in 32 bits;
// the width, at most 65534 / 5, fits in 16. A left reading above the right one still gives a
// negative width, as in the original.
int16_t band_width(uint16_t right, uint16_t left) {
    const int32_t travel = static_cast<int32_t>(right) - static_cast<int32_t>(left);
    return static_cast<int16_t>(travel / bands_per_travel);
}

// A width of 0 would make the bands impossible to compute (the original divides by zero). Left
// and right differ horizontally, so the vertical travel is usually below 5 counts: the vertical
// axis then takes the magnitude of the horizontal width, the same stick's range. Without a
// horizontal width the calibration cannot succeed.
bool usable_widths() {
    if (joy_scale_x == 0) return false;
    if (joy_scale_y == 0) {
        joy_scale_y = joy_scale_x < 0 ? static_cast<int16_t>(-joy_scale_x) : joy_scale_x;
    }
    return true;
}

void show_too_close() {
    clear_back_buffer();
    draw_all(too_close_texts);
    present_frame();
    wait_any_key();
}

// Step 5 spins on the port in the original; here each pass lets one retrace go by, so time
// passes and the machine stays responsive while the button is held.
void wait_button_release() {
    while (machine::gameport_button1()) wait_retrace();
}

bool stop_calibration() {
    joystick_off = 1;
    return false;
}

bool run_calibration() {
    if (!calibration_wait()) return stop_calibration();
    const uint16_t right_x = joy_x, right_y = joy_y;
    draw(prompt_left);
    if (!calibration_wait()) return stop_calibration();
    const uint16_t left_x = joy_x, left_y = joy_y;
    joy_scale_x = band_width(right_x, left_x);
    joy_scale_y = band_width(right_y, left_y);
    if (!usable_widths()) {
        show_too_close();
        return stop_calibration();
    }
    draw(prompt_centre);
    if (!calibration_wait()) return stop_calibration();
    joy_centre_x = band(joy_x, joy_scale_x);
    joy_centre_y = band(joy_y, joy_scale_y);
    joy_last_x = joy_centre_x;
    joy_last_y = joy_centre_y;
    return true;
}

void horizontal_request(uint16_t bx) {
    if (bx == joy_last_x) return;
    const auto b = static_cast<int16_t>(bx), centre = static_cast<int16_t>(joy_centre_x);
    if (b > centre) joystick_wanted = dir_right;
    if (b < centre) joystick_wanted = dir_left;
    joy_last_x = bx;
}

void vertical_request(uint16_t by) {
    if (by == joy_last_y) return;
    const auto b = static_cast<int16_t>(by), centre = static_cast<int16_t>(joy_centre_y);
    if (b < centre) joystick_wanted = dir_up;
    if (b > centre) joystick_wanted = dir_down;
    joy_last_y = by;
}

} // namespace

bool read_joystick() {
    machine::disable_interrupts();
    uint16_t x = 0, y = 0;
    const bool answered = machine::gameport_read_axes(x, y);
    if (answered) {
        joy_x = x;
        joy_y = y;
    }
    machine::enable_interrupts();
    return answered;
}

void joystick_screen() {
    ScreenScope scope("joystick");
    if (read_joystick()) {
        calibrate_joystick();
    } else {
        joystick_off = 1;
        clear_back_buffer();
        draw_all(no_stick_texts);
        present_frame();
        wait_any_key();
    }
    key_word = 0;
}

void calibrate_joystick() {
    ScreenScope scope("calibration");
    joystick_off = 0;
    if (!read_joystick()) {
        joystick_off = 1;
        return;
    }
    clear_back_buffer();
    draw_all(calibration_texts);
    run_calibration();
}

bool calibration_wait() {
    do {
        key_word = read_key();
        if (key_word == key_escape_word) return false;
        wait_retrace();
        present_frame();
        read_joystick();
        draw_count(joy_x, count_x_y);
        draw_count(joy_y, count_y_y);
    } while (!machine::gameport_button1());
    wait_button_release();
    return true;
}

// A width of 0 (never calibrated) leaves its axis out.
void joystick_direction() {
    if (joystick_off != 0) return;
    read_joystick();
    if (joy_scale_x != 0) horizontal_request(band(joy_x, joy_scale_x));
    if (joy_scale_y != 0) vertical_request(band(joy_y, joy_scale_y));
}

void reset_joystick_state() {
    joy_x = 0;
    joy_y = 0;
    joy_scale_x = 0;
    joy_scale_y = 0;
    joy_centre_x = 0;
    joy_centre_y = 0;
    joy_last_x = 0;
    joy_last_y = 0;
    joystick_wanted = 0;
}
