// The libraries of the host's that only some runs need: SDL (with libX11, which the window asks
// what SDL does not tell) for a window, its sound and its pad, and libpng for a picture. A desktop
// build loads each the first time it is needed (libraries.cpp), so that a headless run, a --verify
// and --version start without SDL and the fifty libraries it pulls in; a build that links them
// (GLOUTO_LOAD_LIBRARIES=OFF: libraries_linked.cpp) has them from the start. The code that calls
// them is the same in both: host/sdl.h, host/xlib.h and host/libpng.h are the seam.
#pragma once
#include <string>

namespace host {

// A folder to load the libraries from instead of the dynamic loader's search path. The tests
// point it at a folder without them, to see a window refused as on a system without SDL.
constexpr const char* library_folder_variable = "GLOUTO_HOST_LIBRARY_DIR";

// SDL and libX11, loaded on the first call (once for the process): false, with the reason as
// "...: why", when they cannot be had.
bool load_sdl(std::string& reason);
// libpng, likewise.
bool load_libpng(std::string& reason);

} // namespace host
