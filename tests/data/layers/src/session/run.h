// A fixture of the include check: the session is on top, it may include every folder.
#pragma once
#include "flow/program.h"
#include "host/window.h"
#include "pc/clock.h"
