// The Windows desktop: it always makes a window fullscreen when asked, and its display never
// goes away under a window.
#include "host/desktop.h"

namespace host::desktop {

bool manager_fullscreen(SDL_Window*) {
    return true;
}

void watch_display(SDL_Window*) {}

bool display_gone() {
    return false;
}

void stop_watching() {}

} // namespace host::desktop
