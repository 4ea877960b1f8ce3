// FFmpeg's libraries through the dynamic loader, by the sonames of the headers the build saw.
#include "session/outputs/video_libraries.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace session {

namespace {

// A folder to load the libraries from instead of the loader's search path. The tests point it
// at a folder without them, to see --video refused as on a system without FFmpeg.
constexpr const char* folder_variable = "GLOUTO_FFMPEG_DIR";

// `built` is the version of the headers compiled against, the least that open_library accepts;
// `handle` stays null until then.
struct Library {
    const char* name;
    const char* soname;
    const char* version_function;
    unsigned built;
    void* handle = nullptr;
};

// In the order of their dependencies: libavcodec needs libavutil, libavformat both.
struct Libraries {
    Library util{"libavutil", "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                 "avutil_version", LIBAVUTIL_VERSION_INT};
    Library codec{"libavcodec", "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                  "avcodec_version", LIBAVCODEC_VERSION_INT};
    Library format{"libavformat", "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
                   "avformat_version", LIBAVFORMAT_VERSION_INT};
};

// Unpacks FFmpeg's packed version, major << 16 | minor << 8 | micro: 0x3B0A64 gives "59.10.100".
std::string version_text(unsigned version) {
    return std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version));
}

bool open_library(Library& library, std::string& reason) {
    const char* folder = std::getenv(folder_variable);
    const std::string path =
        folder != nullptr ? std::string(folder) + "/" + library.soname : library.soname;
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, and not in the
    // middle of a run.
    library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) {
        reason = std::string("not available: FFmpeg's libraries could not be loaded (") +
                 dlerror() + ")";
        return false;
    }
    using Version = unsigned (*)();
    const auto version = reinterpret_cast<Version>(dlsym(library.handle, library.version_function));
    // Without a version function the version counts as 0, whose major matches no built one, so the
    // library is refused as "0.0.0".
    const unsigned found = version != nullptr ? version() : 0;
    if (!ffmpeg_version_fits(found, library.built)) {
        reason = std::string("not available: ") + library.soname + " is version " +
                 version_text(found) + ", this glouto needs " + version_text(library.built) +
                 " or a newer " + std::to_string(AV_VERSION_MAJOR(library.built));
        return false;
    }
    return true;
}

template <typename Function>
bool find(Function& function, const Library& library, const char* name, std::string& reason) {
    // dlsym gives a bare address and the cast takes its type from `function`. Nothing checks the
    // signature, so the version test in open_library must come first.
    function = reinterpret_cast<Function>(dlsym(library.handle, name));
    if (function != nullptr) return true;
    reason = std::string("not available: ") + library.soname + " has no " + name;
    return false;
}

// `functions` may be partly filled while `ok` is false, so load_ffmpeg hands it out only when `ok`
// is set.
struct Loaded {
    Ffmpeg functions;
    std::string reason;
    bool ok = false;
};

Loaded load() {
    Loaded loaded;
    Libraries libraries;
    std::string& reason = loaded.reason;
    // libavutil goes first so that, with a folder given, the later libraries find their dependency
    // already loaded under its soname.
    if (!open_library(libraries.util, reason) || !open_library(libraries.codec, reason) ||
        !open_library(libraries.format, reason))
        return loaded;
// `library` names a member of Libraries, `name` both the field of Ffmpeg and the symbol looked up.
// The first one missing ends load() with `ok` still false.
#define GLOUTO_FFMPEG_FIND(library, name)                                                          \
    if (!find(loaded.functions.name, libraries.library, #name, reason)) return loaded;
    GLOUTO_FFMPEG_FUNCTIONS(GLOUTO_FFMPEG_FIND)
#undef GLOUTO_FFMPEG_FIND
    loaded.ok = true;
    return loaded;
}

// The libraries stay loaded for the process's life.
const Loaded& loaded() {
    // A failure is kept like a success: later calls neither retry nor read the folder variable
    // again.
    static const Loaded once = load();
    return once;
}

} // namespace

bool ffmpeg_version_fits(unsigned found, unsigned built) {
    return AV_VERSION_MAJOR(found) == AV_VERSION_MAJOR(built) && found >= built;
}

const Ffmpeg* load_ffmpeg() {
    return loaded().ok ? &loaded().functions : nullptr;
}

// Loads the libraries if nothing has yet; the text belongs to the static result and stays valid.
const char* ffmpeg_missing() {
    return loaded().reason.c_str();
}

} // namespace session
