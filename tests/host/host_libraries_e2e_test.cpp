// SDL (with libX11) and libpng are loaded only when a window or a picture asks for them: a
// headless run, a --verify and --version start without them. What a process maps is read from
// the dynamic loader itself (LD_DEBUG=files names every object it loads, at start and by dlopen
// alike, into LD_DEBUG_OUTPUT). GLOUTO_HOST_LIBRARY_DIR, the folder to load them from, stands for
// a system without them: a window is then refused in one line, exit 2, a headless run is not
// touched, and a --snap picture says what it lacks.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/xserver.h"

namespace {

const std::string sdl = "libSDL2-2.0.so.0";
const std::string xlib = "libX11.so.6";
const std::string libpng = "libpng" + std::to_string(PNG_LIBPNG_VER_DLLNUM) + ".so." +
                           std::to_string(PNG_LIBPNG_VER_SONUM);
const std::string zlib = "libz.so.1";
const std::string data = GLOUTO_TEST_DATA;
const std::string short_game = data + "/round_caught_at_the_house.txt";

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// A new empty folder of the test's.
std::string new_folder(const std::string& name) {
    const std::string folder = e2e::temp_path(name);
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    return folder;
}

struct Loaded {
    e2e::Result result;
    std::string objects; // the loader's lines, one for each object it loaded
};

// The program run with the loader saying what it loads; its log is the one file of its folder.
Loaded run_watched(const std::string& name, const std::vector<std::string>& args,
                   std::vector<std::string> env = {}) {
    const std::string folder = new_folder(name);
    env.push_back("LD_DEBUG=files");
    env.push_back("LD_DEBUG_OUTPUT=" + folder + "/loader");
    Loaded loaded;
    loaded.result = e2e::run(args, env);
    DIR* dir = opendir(folder.c_str());
    EXPECT_NE(dir, nullptr);
    if (dir == nullptr) return loaded;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') loaded.objects += e2e::read_file(folder + "/" + entry->d_name);
    }
    closedir(dir);
    return loaded;
}

bool maps(const Loaded& loaded, const std::string& soname) {
    return loaded.objects.find("file=" + soname + " ") != std::string::npos;
}

// Each run maps what it needs and nothing of SDL, libX11, libpng or zlib otherwise. The window
// and the picture show that the loader's log sees what is loaded later by dlopen.
TEST(HostLibraries, EachRunMapsOnlyWhatItNeeds) {
    const test_process::XServer x;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool window, picture;
    } cases[] = {
        {"--version", {"--version"}, false, false},
        {"--help", {"--help"}, false, false},
        {"--verify of a short game", {"--verify", short_game}, false, false},
        {"a headless run", {"--headless", "--no-config", "--frames", "300"}, false, false},
        {"a headless replay with a trace",
         {"--headless", "--no-config", "--play", short_game, "--trace", "/dev/null"},
         false,
         false},
        {"a headless run with a picture",
         {"--headless", "--no-config", "--frames", "30", "--snap",
          "20:" + e2e::temp_path("snap.png")},
         false,
         true},
        {"a window", {"--no-config", "--frames", "30"}, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (c.window && !x.running()) continue;
        std::vector<std::string> env;
        if (c.window) {
            env = x.environment();
            env.push_back("SDL_AUDIODRIVER=disk");
            env.push_back("SDL_DISKAUDIOFILE=/dev/null");
        }
        const Loaded loaded = run_watched("loader" + std::to_string(n++), c.args, env);
        EXPECT_EQ(loaded.result.status, 0) << c.what << ": " << loaded.result.err;
        ASSERT_NE(loaded.objects.find("file="), std::string::npos) << c.what << ": no loader log";
        EXPECT_EQ(maps(loaded, sdl), c.window) << c.what;
        EXPECT_EQ(maps(loaded, xlib), c.window) << c.what;
        EXPECT_EQ(maps(loaded, libpng), c.picture) << c.what;
        if (!c.window) {
            EXPECT_EQ(maps(loaded, zlib), c.picture) << c.what; // SDL needs it too
        }
    }
}

// Where the loader finds the system's library of this soname.
std::string system_library(const std::string& soname) {
    void* handle = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return "";
    link_map* map = nullptr;
    const std::string path = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map->l_name : "";
    dlclose(handle);
    return path;
}

// Without SDL (none, a file that is no library, a library that is not SDL) a window run says so
// in one line, exit 2, and starts nothing; headless runs and --verify go on as if nothing were
// missing, with the same trace and verdict.
TEST(HostLibraries, WithoutSdlAWindowIsRefusedAndHeadlessRunsAreUntouched) {
    const std::string nothing = new_folder("no-libraries");
    const std::string missing = "GLOUTO_HOST_LIBRARY_DIR=" + nothing;
    const std::string broken = new_folder("broken");
    e2e::write_file(broken + "/" + sdl, "not a library\n");
    const std::string other = new_folder("other");
    ASSERT_EQ(symlink(system_library(zlib).c_str(), (other + "/" + sdl).c_str()), 0);
    const struct {
        const char* what;
        std::string folder, reason;
    } cases[] = {
        {"no SDL", nothing, sdl + " could not be loaded: "},
        {"a file that is no library", broken, sdl + " could not be loaded: "},
        {"a library that is not SDL", other, sdl + " has no SDL_"},
    };
    for (const auto& c : cases) {
        const std::string trace = e2e::temp_path("window.jsonl");
        const auto window =
            e2e::run({"--no-config", "--frames", "5", "--trace", trace},
                     {"GLOUTO_HOST_LIBRARY_DIR=" + c.folder, "DISPLAY=:93", "SDL_VIDEODRIVER=x11"});
        EXPECT_EQ(window.status, 2) << c.what;
        EXPECT_EQ(window.out, "") << c.what;
        EXPECT_EQ(window.err.rfind("glouto: the window needs SDL 2, and " + c.reason, 0), 0u)
            << c.what << ": " << window.err;
        EXPECT_NE(window.err.find("; try --headless\n"), std::string::npos) << window.err;
        EXPECT_EQ(window.err.find('\n'), window.err.size() - 1) << "one line: " << window.err;
        EXPECT_FALSE(exists(trace)) << c.what << ": nothing started";
    }

    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--headless", "--no-config", "--play", short_game, "--trace"},
             {"--verify", short_game}}) {
        std::vector<std::string> with = args, without = args;
        if (args.back() == "--trace") {
            with.push_back(e2e::temp_path("with.jsonl"));
            without.push_back(e2e::temp_path("without.jsonl"));
        }
        const auto a = e2e::run(with);
        const auto b = e2e::run(without, {missing});
        EXPECT_EQ(b.status, a.status) << args[0] << ": " << b.err;
        EXPECT_EQ(b.out, a.out) << args[0];
        EXPECT_EQ(b.err, a.err) << args[0];
        if (args.back() == "--trace") {
            EXPECT_EQ(e2e::read_file(without.back()), e2e::read_file(with.back()));
        }
    }
}

// Without libpng a --snap picture is an output that failed: one line naming what is missing,
// exit 1, the run left at that retrace through its normal exit path.
TEST(HostLibraries, WithoutLibpngASnapshotSaysWhatItLacks) {
    const std::string nothing = new_folder("no-libpng");
    const std::string snap = e2e::temp_path("lacking.png");
    const auto r = e2e::run({"--headless", "--no-config", "--frames", "30", "--snap", "20:" + snap},
                            {"GLOUTO_HOST_LIBRARY_DIR=" + nothing});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "A plus tard, merci.\n");
    EXPECT_EQ(r.err.rfind("glouto: " + snap + ": pictures need libpng, and " + libpng +
                              " could not be loaded",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_FALSE(exists(snap));
}

} // namespace
