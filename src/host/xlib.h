// Xlib's functions as desktop.cpp calls them, loaded with SDL (which needs libX11 itself) when the
// build loads SDL, linked when it links it: the seam of host/sdl.h, for the X server's side.
#pragma once
#include <X11/Xlib.h>

// Every function of Xlib the host calls.
#define GLOUTO_XLIB_FUNCTIONS(X)                                                                   \
    X(XFree)                                                                                       \
    X(XGetWindowProperty)                                                                          \
    X(XInternAtom)                                                                                 \
    X(XSetErrorHandler)                                                                            \
    X(XSetIOErrorExitHandler)                                                                      \
    X(XSetIOErrorHandler)                                                                          \
    X(XSync)

#if GLOUTO_LIBRARIES_LOADED
namespace host {

struct XlibFunctions {
#define GLOUTO_XLIB_POINTER(name) decltype(&::name) name = nullptr;
    GLOUTO_XLIB_FUNCTIONS(GLOUTO_XLIB_POINTER)
#undef GLOUTO_XLIB_POINTER
};
extern XlibFunctions xlib_functions;

#define GLOUTO_XLIB_ENTRY(name) inline decltype(&::name)& name = xlib_functions.name;
GLOUTO_XLIB_FUNCTIONS(GLOUTO_XLIB_ENTRY)
#undef GLOUTO_XLIB_ENTRY

} // namespace host
#endif
