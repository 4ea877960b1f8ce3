// The Windows desktop: Direct3D for the renderer, SDL's Windows driver, a window made fullscreen
// whenever asked, and a display that never goes away under a window.
#include <windows.h>

#include <ctime>

#include "host/desktop.h"
#include "pc/clock.h"

namespace host::desktop {

namespace {

constexpr int64_t ns_per_second = 1000000000;
constexpr int64_t ns_per_ms = 1000000;

int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * ns_per_second + t.tv_nsec;
}

} // namespace

// Windows sleeps whole milliseconds (SDL sets the timer to one): the last part of a millisecond
// is given up in turns, so that a retrace is shown on time.
void sleep_until(int64_t deadline) {
    for (int64_t left = deadline - now_ns(); left > 0 && !pc::leave_requested();
         left = deadline - now_ns())
        Sleep(static_cast<DWORD>(left / ns_per_ms));
}

// Direct3D is there on every Windows that runs SDL2.
bool has_gpu() {
    return true;
}

// SDL's own: the Windows driver.
const char* video_drivers() {
    return nullptr;
}

bool manager_fullscreen(SDL_Window*) {
    return true;
}

void watch_display(SDL_Window*) {}

bool display_gone() {
    return false;
}

void stop_watching() {}

} // namespace host::desktop
