/*
 * Holds the shared screen name, "startup" until a ScreenScope replaces it.
 */
#include "screens/current_screen.h"

const char* current_screen = "startup";
