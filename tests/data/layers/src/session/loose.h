// A fixture of the include check: a file of the session outside its rooms.
#pragma once
#include "pc/clock.h"
