// The desktop a window lives on, where SDL does not say: whether it renders with a GPU, which
// video drivers to try, whether a window manager is there to make a window fullscreen when asked,
// and whether the display is still there. The X desktop's (desktop.cpp) or Windows'
// (desktop_windows.cpp).
#pragma once
#include <cstdint>

struct SDL_Window;

namespace host::desktop {

// Sleeps until the monotonic clock (clock_gettime's CLOCK_MONOTONIC, in nanoseconds) reaches
// `deadline`, or until the PC is asked to leave.
void sleep_until(int64_t deadline);
// Whether the machine has a GPU for SDL's accelerated renderer.
bool has_gpu();
// The video drivers SDL is to try when SDL_VIDEODRIVER names none; nullptr for SDL's own order.
const char* video_drivers();

// True when the window system makes windows fullscreen itself (an X window manager that
// supports the fullscreen state, or any non-X window system); false on a bare X server.
bool manager_fullscreen(SDL_Window* window);

// Watches the window's display: when it goes away (the X server ends), the run is asked to leave
// and display_gone() tells so until stop_watching(), once the window is closed.
void watch_display(SDL_Window* window);
bool display_gone();
void stop_watching();

} // namespace host::desktop
