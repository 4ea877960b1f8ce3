#include "host/host_log.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "host/sdl.h"

namespace host {

namespace {

constexpr const char* shown_variable = "GLOUTO_HOST_LOG";
// ALSA's library, as SDL loads it for its audio driver: loaded here first, it is the same one.
constexpr const char* alsa_library = "libasound.so.2";

bool shown() {
    const char* value = std::getenv(shown_variable);
    return value != nullptr && *value != '\0';
}

void sdl_message(void*, int, SDL_LogPriority, const char* message) {
    if (shown()) std::fprintf(stderr, "glouto: SDL: %s\n", message);
}

extern "C" void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}

using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);

void quiet_alsa() {
    static bool done = false;
    if (done || shown()) return;
    done = true;
    void* alsa = dlopen(alsa_library, RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr) return; // no ALSA, no complaints
    using SetHandler = int (*)(AlsaHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(alsa_quiet);
    // Kept loaded, so that SDL finds it with this handler set.
}

} // namespace

void route_host_messages() {
    SDL_LogSetOutputFunction(sdl_message, nullptr);
    quiet_alsa();
}

} // namespace host
