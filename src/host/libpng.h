// libpng's functions as png.cpp calls them, loaded by host::load_libpng() when the build loads the
// host's libraries, linked when it links them: the seam of host/sdl.h, for pictures.
#pragma once
#include <png.h>

// Every function of libpng the host calls (png_jmpbuf is libpng's macro over png_set_longjmp_fn).
#define GLOUTO_LIBPNG_FUNCTIONS(X)                                                                 \
    X(png_create_info_struct)                                                                      \
    X(png_create_write_struct)                                                                     \
    X(png_destroy_write_struct)                                                                    \
    X(png_get_io_ptr)                                                                              \
    X(png_set_IHDR)                                                                                \
    X(png_set_PLTE)                                                                                \
    X(png_set_longjmp_fn)                                                                          \
    X(png_set_write_fn)                                                                            \
    X(png_write_end)                                                                               \
    X(png_write_image)                                                                             \
    X(png_write_info)

#if GLOUTO_LIBRARIES_LOADED
namespace host {

struct LibpngFunctions {
#define GLOUTO_LIBPNG_POINTER(name) decltype(&::name) name = nullptr;
    GLOUTO_LIBPNG_FUNCTIONS(GLOUTO_LIBPNG_POINTER)
#undef GLOUTO_LIBPNG_POINTER
};
extern LibpngFunctions libpng_functions;

#define GLOUTO_LIBPNG_ENTRY(name) inline decltype(&::name)& name = libpng_functions.name;
GLOUTO_LIBPNG_FUNCTIONS(GLOUTO_LIBPNG_ENTRY)
#undef GLOUTO_LIBPNG_ENTRY

} // namespace host
#endif
