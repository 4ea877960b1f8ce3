// The freedesktop.org folders: XDG_CONFIG_HOME and XDG_DATA_HOME (else under HOME), and
// XDG_PICTURES_DIR (from the environment or user-dirs.dirs, else ~/Pictures).
#include "base/user_folders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace base {

namespace {

constexpr const char* program_folder = "/glouto";
constexpr const char* home_config = "/.config";
constexpr const char* home_data = "/.local/share";
// The equals sign belongs to the key, so a longer name that merely begins the same way does not
// match.
const std::string pictures_key = "XDG_PICTURES_DIR=";
const std::string home_prefix = "$HOME";

// stat follows symbolic links, so a link to a folder counts as one. An empty path is refused
// before stat is called.
bool is_folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An unset HOME becomes "", since a std::string must not be built from a null pointer. Callers
// therefore have to test for the empty result themselves.
std::string home() {
    const char* h = std::getenv("HOME");
    return h != nullptr ? h : "";
}

// $VARIABLE when it is an absolute path, else HOME's subfolder when HOME is one, else "".
std::string xdg_folder(const char* variable, const char* under_home) {
    const char* value = std::getenv(variable);
    // An unset, empty or relative value falls through to HOME. The empty one needs no test of its
    // own, because its first character is the terminating null.
    if (value != nullptr && value[0] == '/') return value;
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/')
        return std::string(h) + under_home;
    return "";
}

// XDG_PICTURES_DIR="$HOME/Pictures" or "/an/absolute/path" in user-dirs.dirs, as
// xdg-user-dirs writes it.
std::string folder_from_user_dirs() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string file =
        (config != nullptr && *config == '/' ? std::string(config) : home() + "/.config") +
        "/user-dirs.dirs";
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto start = line.find_first_not_of(" \t");
        // compare gives 0 on a match, so a nonzero result skips the line. A commented line starts
        // with '#' and is skipped the same way.
        if (start == std::string::npos || line.compare(start, pictures_key.size(), pictures_key))
            continue;
        std::string value = line.substr(start + pictures_key.size());
        if (value.size() < 2 || value.front() != '"' || value.find('"', 1) == std::string::npos)
            continue;
        // With HOME=/home/me, the value "$HOME/Images" in its quotes becomes $HOME/Images here and
        // /home/me/Images below. Text after the closing quote is dropped.
        value = value.substr(1, value.find('"', 1) - 1);
        if (value.compare(0, home_prefix.size(), home_prefix) == 0)
            value = home() + value.substr(home_prefix.size());
        // The first line that gives an absolute path wins; a relative one is passed over and the
        // search goes on.
        if (!value.empty() && value.front() == '/') return value;
    }
    return "";
}

} // namespace

std::string settings_folder() {
    const std::string folder = xdg_folder("XDG_CONFIG_HOME", home_config);
    return folder.empty() ? "" : folder + program_folder;
}

std::string data_folder() {
    const std::string folder = xdg_folder("XDG_DATA_HOME", home_data);
    return folder.empty() ? "" : folder + program_folder;
}

// Unlike the two folders above, each candidate here must already exist as a folder, otherwise the
// next one is tried.
std::string pictures_folder() {
    if (const char* dir = std::getenv("XDG_PICTURES_DIR"); dir != nullptr && is_folder(dir))
        return dir;
    if (const std::string dir = folder_from_user_dirs(); is_folder(dir)) return dir;
    // The test on home() matters: without HOME the candidate would be "/Pictures", at the root of
    // the file system.
    if (const std::string dir = home() + "/Pictures"; !home().empty() && is_folder(dir)) return dir;
    return ".";
}

} // namespace base
