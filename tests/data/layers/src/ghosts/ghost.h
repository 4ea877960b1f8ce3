// A fixture of the include check: ghost and contact include each other, a loop inside ghosts/.
#pragma once
#include "ghosts/contact.h"
#include "game/maze.h"
