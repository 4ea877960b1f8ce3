// The window's icon: the player as on the lives row, twice its size, in the game's colours.
#pragma once

// Hands the program's icon to the PC, for the window that shows it.
void give_window_icon();
