// A fixture of the include check: the other half of the loop of ghost.h.
#pragma once
#include "ghosts/ghost.h"
