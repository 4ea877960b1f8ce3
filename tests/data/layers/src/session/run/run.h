// A fixture of the include check: the session is on top, it may include every folder, and its
// top room every room below it.
#pragma once
#include "flow/program.h"
#include "host/window.h"
#include "pc/clock.h"
#include "session/outputs/wav.h"
