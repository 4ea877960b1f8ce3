// A fixture of the include check: each include below breaks the layer table once.
#pragma once
#include "../flow/round.h"
#include "flow/program.h"
#include "ghosts/ghost.h"
#include <SDL2/SDL.h>
#include "game/maze.h"
#include "input/keyboard.h"
#include "host/window.h"
