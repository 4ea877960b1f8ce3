// A fixture of the include check: a back end's subfolder belongs to machine/, which may use SDL.
#pragma once
#include <SDL.h>
#include "machine/io.h"
