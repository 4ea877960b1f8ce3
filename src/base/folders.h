// Making the folders a file is written in.
#pragma once
#include <string>

namespace base {

// Makes the folder and its parents as mkdir -p does, each new one with the mode 0755 (less the
// umask); one there already is left as it is. False with errno set when one cannot be made.
bool make_folders(const std::string& folder);

} // namespace base
