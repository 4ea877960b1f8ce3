// The joystick on the game port: detection, calibration and the wanted direction.
#pragma once
#include <cstdint>

#include "game/direction.h"

extern uint16_t joy_x, joy_y;
extern int16_t joy_scale_x, joy_scale_y;
extern uint16_t joy_centre_x, joy_centre_y, joy_last_x, joy_last_y;
extern Direction joystick_wanted;

bool read_joystick();
void joystick_screen();
void calibrate_joystick();
bool calibration_wait();
void joystick_direction();

void reset_joystick_state();
