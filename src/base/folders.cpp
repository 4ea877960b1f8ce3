#include "base/folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace base {

namespace {

constexpr mode_t folder_mode = 0755;

} // namespace

bool make_folders(const std::string& folder) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), folder_mode) != 0 && errno != EEXIST) return false;
    }
    return true;
}

} // namespace base
