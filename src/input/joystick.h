// The joystick on the game port: reading it, its calibrated bands and the wanted direction. The
// calibration screen is in screens/joystick.cpp.
#pragma once
#include <cstdint>

#include "input/direction.h"

struct JoystickState {
    uint16_t joy_x = 0, joy_y = 0;
    int16_t joy_scale_x = 0, joy_scale_y = 0;
    uint16_t joy_centre_x = 0, joy_centre_y = 0, joy_last_x = 0, joy_last_y = 0;
    Direction joystick_wanted = 0;
    // 1 while the joystick is not used (the start-up value until it is calibrated). 0 or 1.
    uint16_t joystick_off = 0;
};
extern JoystickState joystick_state;

bool read_joystick();
// Sets the band widths from the readings at the right and at the left; false when they are too
// close to tell the bands apart, and the calibration then fails.
bool set_joystick_range(uint16_t right_x, uint16_t right_y, uint16_t left_x, uint16_t left_y);
// Takes the current reading's bands as the centre.
void set_joystick_centre();
void joystick_direction();

// A round starts with no direction wanted from the joystick.
void joystick_round_start();
