// A fixture of the include check: a back end's subfolder belongs to host/, which may use SDL.
#pragma once
#include <SDL.h>
#include "pc/ports.h"
