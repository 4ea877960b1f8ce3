// A fixture of the include check: the base stands on nothing.
#pragma once
#include "pc/clock.h"
