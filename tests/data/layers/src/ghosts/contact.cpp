// A fixture of the include check: the other half of the loop of ghost.h.
#include "ghosts/contact.h"
#include "ghosts/ghost.h"
