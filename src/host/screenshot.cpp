/*
 * Writes a finished PNG under a name made from the local time and a counter. The counter goes up
 * only while the name is taken; any other failure ends the attempt with an empty path and the
 * system's reason.
 */
#include "host/screenshot.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/system_files.h"
#include "base/user_folders.h"
#include "host/files.h"

namespace host {

namespace {

constexpr int max_number = 100000; // the most screenshots of one second

} // namespace

std::string pictures_folder() {
    return base::pictures_folder();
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
        const int fd = base::create_new_file(path);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            reason = std::strerror(errno);
            return "";
        }
        bool ok = write_all(fd, png.data(), png.size());
        int error = errno;
        // A failed close counts as a failed save, but an earlier write error keeps its own reason.
        // The error is held in a variable because close and unlink may change errno.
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
