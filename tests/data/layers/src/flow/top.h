// A fixture of the include check: the top layer may include every layer.
#pragma once
#include "machine/io.h"
#include "screens/screens.h"
