/*
 * Finds a folder for pictures and writes a finished PNG into a new file there. The folder is the
 * first candidate that is an existing directory, with the current one as the last resort. Saving
 * tries numbered names until the system creates one, writes the bytes through write_all, and
 * removes the file again if the write or the close fails. A failure comes back as an empty path
 * with the errno text in `reason`.
 */
#include "host/screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "host/files.h"

namespace host {

namespace {

constexpr int max_number = 100000; // the most screenshots of one second
constexpr mode_t picture_mode = 0666;
const std::string pictures_key = "XDG_PICTURES_DIR=";
const std::string home_prefix = "$HOME";

bool is_folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string home() {
    const char* h = std::getenv("HOME");
    return h != nullptr ? h : "";
}

// XDG_PICTURES_DIR="$HOME/Pictures" or "/an/absolute/path" in user-dirs.dirs, as
// xdg-user-dirs writes it.
std::string folder_from_user_dirs() {
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string file =
        (config != nullptr && *config == '/' ? std::string(config) : home() + "/.config") +
        "/user-dirs.dirs";
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, pictures_key.size(), pictures_key))
            continue;
        std::string value = line.substr(start + pictures_key.size());
        if (value.size() < 2 || value.front() != '"' || value.find('"', 1) == std::string::npos)
            continue;
        value = value.substr(1, value.find('"', 1) - 1);
        if (value.compare(0, home_prefix.size(), home_prefix) == 0)
            value = home() + value.substr(home_prefix.size());
        // With HOME unset, a value of "$HOME" alone becomes empty and is passed over; later lines
        // are still tried.
        if (!value.empty() && value.front() == '/') return value;
    }
    return "";
}

} // namespace

std::string pictures_folder() {
    if (const char* dir = std::getenv("XDG_PICTURES_DIR"); dir != nullptr && is_folder(dir))
        return dir;
    if (const std::string dir = folder_from_user_dirs(); is_folder(dir)) return dir;
    // Without HOME the candidate would be /Pictures at the root, hence the check for an empty
    // home.
    if (const std::string dir = home() + "/Pictures"; !home().empty() && is_folder(dir)) return dir;
    return ".";
}

std::string save_screenshot(const std::string& folder, std::time_t when,
                            const std::vector<uint8_t>& png, std::string& reason) {
    char stamp[32];
    std::tm local{};
    localtime_r(&when, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int n = 1; n <= max_number; ++n) {
        const std::string path = folder + "/glouto-" + stamp + "-" + std::to_string(n) + ".png";
        // Made anew or not at all: an existing file or link, even one leading nowhere, is left.
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, picture_mode);
        // Only a taken name is worth another number; other errors end the search at once.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            reason = std::strerror(errno);
            return "";
        }
        bool ok = write_all(fd, png.data(), png.size());
        // Kept now, because close() and unlink() may overwrite errno; it has a meaning only if the
        // write failed.
        int error = errno;
        // Some file systems report a failed write only at close, so that counts as a failure too.
        if (close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (ok) return path;
        unlink(path.c_str());
        reason = std::strerror(error);
        return "";
    }
    reason = std::strerror(EEXIST);
    return "";
}

} // namespace host
