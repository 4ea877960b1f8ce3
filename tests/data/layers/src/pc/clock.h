// A fixture of the include check: the PC stands on nothing, and does no file I/O.
#pragma once
#include <cstdint>
#include <cstdio>
#include "host/window.h"
