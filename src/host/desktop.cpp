#include "host/desktop.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/sdl.h"
#include "host/xlib.h"
#include "pc/clock.h"

namespace host::desktop {

namespace {

constexpr int64_t ns_per_second = 1000000000;

bool gone = false; // the display went away under the window
bool watching = false;
XIOErrorHandler unwatched = nullptr; // the handler before the window's

// The atoms of a window's property of type `type`, empty when it has none.
std::vector<Atom> atom_list(Display* display, ::Window window, Atom property, Atom type) {
    std::vector<Atom> atoms;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    constexpr long longest = 4096;
    if (XGetWindowProperty(display, window, property, 0, longest, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && actual == type && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        atoms.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return atoms;
}

// A check window left behind by a window manager that has gone is an error of the server's:
// it means no manager, and must not end the program as Xlib's own handler would.
int ignore_error(Display*, XErrorEvent*) {
    return 0;
}

bool ewmh_fullscreen(Display* display) {
    const ::Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const std::vector<Atom> from_root = atom_list(display, root, check, XA_WINDOW);
    if (from_root.size() != 1) return false;
    const std::vector<Atom> from_itself = atom_list(display, from_root[0], check, XA_WINDOW);
    if (from_itself.size() != 1 || from_itself[0] != from_root[0]) return false;
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    for (Atom a : atom_list(display, root, supported, XA_ATOM)) {
        if (a == fullscreen) return true;
    }
    return false;
}

// Xlib calls this once the connection to the X server is lost, then the exit handler, whose
// default ends the process. Both return instead: the Xlib calls under way fail, and the run
// leaves at the next retrace through its normal exit path, touching the display no more.
int on_connection_lost(Display*) {
    if (!gone) std::fprintf(stderr, "glouto: the display has gone away; leaving\n");
    gone = true;
    pc::request_leave();
    return 0;
}

void on_connection_lost_exit(Display*, void*) {}

} // namespace

void sleep_until(int64_t deadline) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(deadline / ns_per_second);
    t.tv_nsec = static_cast<long>(deadline % ns_per_second);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
        if (pc::leave_requested()) return;
    }
}

bool has_gpu() {
    struct stat st {};
    return stat("/dev/dri/renderD128", &st) == 0;
}

// Without a Wayland socket to find, the Wayland library would print its own complaint before SDL
// moves on to the other drivers: it is left out.
const char* video_drivers() {
    if (std::getenv("WAYLAND_DISPLAY") == nullptr && std::getenv("XDG_RUNTIME_DIR") == nullptr)
        return "x11,kmsdrm";
    return nullptr;
}

// A window manager that follows the desktop conventions names its check window on the root
// window and on that window itself, and lists the states it supports on the root window.
bool manager_fullscreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return true;
    Display* display = info.info.x11.display;
    XSync(display, False);
    const auto previous = XSetErrorHandler(ignore_error);
    const bool found = ewmh_fullscreen(display);
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

void watch_display(SDL_Window* window) {
    stop_watching();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    unwatched = XSetIOErrorHandler(on_connection_lost);
    XSetIOErrorExitHandler(info.info.x11.display, on_connection_lost_exit, nullptr);
    watching = true;
}

void stop_watching() {
    if (watching) XSetIOErrorHandler(unwatched);
    watching = false;
    unwatched = nullptr;
    gone = false;
}

bool display_gone() {
    return gone;
}

} // namespace host::desktop
