// A fixture of the include check: outputs/ is the session's lowest room; it may not include the
// run, which stands above it.
#pragma once
#include "pc/sound_card.h"
#include "session/run/run.h"
