// A fixture of the include check: the game's top layer may include every layer of the game and the PC.
#pragma once
#include "pc/ports.h"
#include "screens/screens.h"
