// Screenshots (F12): where they go and how they are made, so that one never replaces or follows
// a file that is already there and a failed one leaves nothing behind.
#pragma once
#include <ctime>
#include <string>
#include <vector>

namespace host {

// The user's pictures folder (base/user_folders): on the desktop XDG_PICTURES_DIR from the
// environment or from user-dirs.dirs, else ~/Pictures when it exists, else the current folder.
std::string pictures_folder();

// Saves the PNG bytes in `folder` as glouto-YYYYMMDD-HHMMSS-N.png (local time `when`), with the
// first N that names no file or link yet. Returns the path, or "" with the system's reason.
std::string save_screenshot(const std::string& folder, std::time_t when,
                            const std::vector<uint8_t>& png, std::string& reason);

} // namespace host
