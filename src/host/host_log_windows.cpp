// SDL's messages on Windows: shown on stderr only when GLOUTO_HOST_LOG is set (no sound library
// of its own to quiet there, as ALSA's on the desktop).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "host/host_log.h"

namespace host {

namespace {

constexpr const char* shown_variable = "GLOUTO_HOST_LOG";

void sdl_message(void*, int, SDL_LogPriority, const char* message) {
    const char* value = std::getenv(shown_variable);
    if (value != nullptr && *value != '\0') std::fprintf(stderr, "glouto: SDL: %s\n", message);
}

} // namespace

void route_host_messages() {
    SDL_LogSetOutputFunction(sdl_message, nullptr);
}

} // namespace host
