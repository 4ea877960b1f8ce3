/*
 * Makes a path's folders parent first, cutting it at each slash: a/b/c gives a, a/b, then a/b/c.
 */
#include "base/folders.h"

#include <cerrno>

#include "base/system_files.h"

namespace base {

bool make_folders(const std::string& folder) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (!make_folder(part) && errno != EEXIST) return false;
    }
    return true;
}

} // namespace base
