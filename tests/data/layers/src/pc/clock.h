// A fixture of the include check: the PC stands on the base only, and does no file I/O.
#pragma once
#include <cstdint>
#include <cstdio>
#include "host/window.h"
