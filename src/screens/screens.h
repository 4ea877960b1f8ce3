// The screens around the game.
#pragma once

void cast_screen();
void points_screen();
void intermission();
void info_screen();
void config_screen();
void blaster_missing_screen();
