// A fixture of the include check: the host stands on the PC only, below the game and the session.
#pragma once
#include "pc/vga.h"
#include "flow/program.h"
#include "session/run/run.h"
