// A build that links SDL, libX11 and libpng (GLOUTO_LOAD_LIBRARIES=OFF) has them from the start.
#include "host/libraries.h"

namespace host {

bool load_sdl(std::string&) {
    return true;
}

bool load_libpng(std::string&) {
    return true;
}

} // namespace host
