// SDL, libX11 and libpng through the dynamic loader, by the sonames Debian ships them under, the
// first time a window or a picture needs them. They stay loaded for the process's life.
#include "host/libraries.h"

#include <dlfcn.h>

#include <cstdlib>

#include "host/libpng.h"
#include "host/sdl.h"
#include "host/xlib.h"

namespace host {

// A call through one of these tables reads its pointer here. The libpng names in host/libpng.h are
// references to the members of libpng_functions, null until load_libpng() has filled them.
SdlFunctions sdl_functions;
XlibFunctions xlib_functions;
LibpngFunctions libpng_functions;

namespace {

#define GLOUTO_TEXT(number) #number
// Two steps are needed: # takes its argument unexpanded, so GLOUTO_TEXT alone would give the text
// of the macro's name, not its number.
#define GLOUTO_NUMBER_TEXT(number) GLOUTO_TEXT(number)
constexpr const char* sdl_soname = "libSDL2-2.0.so.0";
constexpr const char* xlib_soname = "libX11.so.6";
// Built from the numbers of the png.h compiled against, so the library opened has the binary
// interface the calls expect: 16 and 16 give libpng16.so.16.
constexpr const char* libpng_soname = "libpng" GLOUTO_NUMBER_TEXT(
    PNG_LIBPNG_VER_DLLNUM) ".so." GLOUTO_NUMBER_TEXT(PNG_LIBPNG_VER_SONUM);
#undef GLOUTO_NUMBER_TEXT
#undef GLOUTO_TEXT

void* open_library(const char* soname, std::string& reason) {
    const char* folder = std::getenv(library_folder_variable);
    const std::string path = folder != nullptr ? std::string(folder) + "/" + soname : soname;
    // A path with a slash is opened as it is, a bare soname is searched for. RTLD_NOW resolves the
    // library's own functions here, so one that cannot be resolved fails with a reason now and not
    // in the middle of a later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) reason = std::string(soname) + " could not be loaded: " + dlerror();
    return handle;
}

// Function is deduced from the table's member, so the cast takes the type the library's header
// declares.
template <typename Function>
bool find(Function& function, void* handle, const char* soname, const char* name,
          std::string& reason) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function != nullptr) return true;
    reason = std::string(soname) + " has no " + name;
    return false;
}

struct Loaded {
    std::string reason;
    bool ok = false;
};

// Stops at the first library or function that cannot be had. The table may then be partly filled,
// and ok stays false.
Loaded load_sdl_once() {
    Loaded loaded;
    std::string& reason = loaded.reason;
    void* sdl = open_library(sdl_soname, reason);
    if (sdl == nullptr) return loaded;
#define GLOUTO_FIND_SDL(name)                                                                      \
    if (!find(sdl_functions.name, sdl, sdl_soname, #name, reason)) return loaded;
    GLOUTO_SDL_FUNCTIONS(GLOUTO_FIND_SDL)
#undef GLOUTO_FIND_SDL
    void* xlib = open_library(xlib_soname, reason);
    if (xlib == nullptr) return loaded;
#define GLOUTO_FIND_XLIB(name)                                                                     \
    if (!find(xlib_functions.name, xlib, xlib_soname, #name, reason)) return loaded;
    GLOUTO_XLIB_FUNCTIONS(GLOUTO_FIND_XLIB)
#undef GLOUTO_FIND_XLIB
    loaded.ok = true;
    return loaded;
}

Loaded load_libpng_once() {
    Loaded loaded;
    std::string& reason = loaded.reason;
    void* libpng = open_library(libpng_soname, reason);
    if (libpng == nullptr) return loaded;
#define GLOUTO_FIND_LIBPNG(name)                                                                   \
    if (!find(libpng_functions.name, libpng, libpng_soname, #name, reason)) return loaded;
    GLOUTO_LIBPNG_FUNCTIONS(GLOUTO_FIND_LIBPNG)
#undef GLOUTO_FIND_LIBPNG
    loaded.ok = true;
    return loaded;
}

bool answer(const Loaded& loaded, std::string& reason) {
    if (!loaded.ok) reason = loaded.reason;
    return loaded.ok;
}

} // namespace

bool load_sdl(std::string& reason) {
    // Initialised once, even when threads call together. A failure is kept too: later calls give
    // the same reason without trying again.
    static const Loaded once = load_sdl_once();
    return answer(once, reason);
}

bool load_libpng(std::string& reason) {
    static const Loaded once = load_libpng_once();
    return answer(once, reason);
}

} // namespace host
