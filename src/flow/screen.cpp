/*
 * Holds the screen name that the trace line reports, initially "startup".
 */
#include "flow/screen.h"

const char* current_screen = "startup";
