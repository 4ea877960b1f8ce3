#include "input/joystick.h"

#include <cstdint>

#include "pc/gameport.h"
#include "pc/ports.h"

JoystickState joystick_state;

namespace {

constexpr int16_t bands_per_travel = 5; // from the left reading to the right one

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
    if (joystick_state.joy_scale_x == 0) return false;
    if (joystick_state.joy_scale_y == 0) {
        joystick_state.joy_scale_y = joystick_state.joy_scale_x < 0
                                         ? static_cast<int16_t>(-joystick_state.joy_scale_x)
                                         : joystick_state.joy_scale_x;
    }
    return true;
}

void horizontal_request(uint16_t bx) {
    if (bx == joystick_state.joy_last_x) return;
    const auto b = static_cast<int16_t>(bx),
               centre = static_cast<int16_t>(joystick_state.joy_centre_x);
    if (b > centre) joystick_state.joystick_wanted = dir_right;
    if (b < centre) joystick_state.joystick_wanted = dir_left;
    joystick_state.joy_last_x = bx;
}

void vertical_request(uint16_t by) {
    if (by == joystick_state.joy_last_y) return;
    const auto b = static_cast<int16_t>(by),
               centre = static_cast<int16_t>(joystick_state.joy_centre_y);
    if (b < centre) joystick_state.joystick_wanted = dir_up;
    if (b > centre) joystick_state.joystick_wanted = dir_down;
    joystick_state.joy_last_y = by;
}

} // namespace

bool set_joystick_range(uint16_t right_x, uint16_t right_y, uint16_t left_x, uint16_t left_y) {
    joystick_state.joy_scale_x = band_width(right_x, left_x);
    joystick_state.joy_scale_y = band_width(right_y, left_y);
    return usable_widths();
}

void set_joystick_centre() {
    joystick_state.joy_centre_x = band(joystick_state.joy_x, joystick_state.joy_scale_x);
    joystick_state.joy_centre_y = band(joystick_state.joy_y, joystick_state.joy_scale_y);
    joystick_state.joy_last_x = joystick_state.joy_centre_x;
    joystick_state.joy_last_y = joystick_state.joy_centre_y;
}

bool read_joystick() {
    pc::disable_interrupts();
    uint16_t x = 0, y = 0;
    const bool answered = pc::gameport_read_axes(x, y);
    if (answered) {
        joystick_state.joy_x = x;
        joystick_state.joy_y = y;
    }
    pc::enable_interrupts();
    return answered;
}

// A width of 0 (never calibrated) leaves its axis out.
void joystick_direction() {
    if (joystick_state.joystick_off != 0) return;
    read_joystick();
    if (joystick_state.joy_scale_x != 0)
        horizontal_request(band(joystick_state.joy_x, joystick_state.joy_scale_x));
    if (joystick_state.joy_scale_y != 0)
        vertical_request(band(joystick_state.joy_y, joystick_state.joy_scale_y));
}

void joystick_round_start() {
    joystick_state.joystick_wanted = dir_none;
}
