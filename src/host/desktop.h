// The desktop a window lives on, where SDL does not say: whether a window manager is there to
// make a window fullscreen when asked, and whether the display is still there.
#pragma once

struct SDL_Window;

namespace host::desktop {

// True when the window system makes windows fullscreen itself (an X window manager that
// supports the fullscreen state, or any non-X window system); false on a bare X server.
bool manager_fullscreen(SDL_Window* window);

// Watches the window's display: when it goes away (the X server ends), the run is asked to leave
// and display_gone() tells so until stop_watching(), once the window is closed.
void watch_display(SDL_Window* window);
bool display_gone();
void stop_watching();

} // namespace host::desktop
