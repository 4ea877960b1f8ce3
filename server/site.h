// The site's files (--site): a GET of a path under the folder, "/" and every path ending in "/"
// being its index.html; nothing above the folder.
#pragma once
#include <string>

#include "http.h"

namespace board {

// False (the answer untouched) when no file of the folder `root` has the request's path.
bool serve_site_file(const std::string& root, const Request& request, Response& response);

// The type a file is served with, by the end of its name.
std::string site_content_type(const std::string& path);

} // namespace board
