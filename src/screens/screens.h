// The screens around the game.
#pragma once

void cast_screen();
void points_screen();
void intermission();
void info_screen();
void config_screen();
void blaster_missing_screen();

// The joystick: the missing-stick message or the calibration. calibration_wait shows the live
// readings until the button is pressed (true) or Escape (false).
void joystick_screen();
void calibrate_joystick();
bool calibration_wait();
