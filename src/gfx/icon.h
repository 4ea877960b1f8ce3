// The window's icon: the player as on the lives row, twice its size, in the game's colours.
#pragma once

// Hands the icon to the machine, for the window it opens.
void give_window_icon();
