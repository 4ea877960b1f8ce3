// Every test of this program runs with a settings folder of its own, created empty at start and
// removed at the end, so that no test reads the user's settings file or kept games, or writes
// them: the program and every child it starts find XDG_CONFIG_HOME, XDG_DATA_HOME and HOME
// pointing there.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct ScratchConfig {
    std::string folder;

    ScratchConfig() {
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/glouto-home.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    }
    ~ScratchConfig() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const ScratchConfig scratch;

} // namespace
