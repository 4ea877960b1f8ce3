// Where the program keeps the player's files: its settings file, its kept games, and the
// pictures F12 saves. The desktop's freedesktop.org folders (user_folders.cpp) or Windows' own
// (user_folders_windows.cpp); the build picks one. The folder separator is '/'.
#pragma once
#include <string>

namespace base {

// The folder the settings file is in; "" when the system names none.
std::string settings_folder();
// The folder the program's data (its kept games) is in; "" when the system names none.
std::string data_folder();
// The user's pictures folder, else the current folder (".").
std::string pictures_folder();

} // namespace base
