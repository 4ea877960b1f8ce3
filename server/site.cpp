/*
 * Answers a request with a regular file from a folder on disk and chooses its content type by the
 * end of its name. serve_site_file checks the request's path as text, joins it to the root, reads
 * the whole file into memory and fills in the response last, so that a false return leaves the
 * response as it was. Nothing is kept between calls.
 */
#include "site.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace board {

namespace {

constexpr const char* index_file = "index.html";
constexpr const char* default_type = "text/plain";

struct Type {
    const char* extension; // as written, case and all
    const char* type;
};

constexpr Type types[] = {
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"txt", "text/plain"},
    {"vtt", "text/vtt"},
    {"apng", "image/apng"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"gif", "image/gif"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},
    {"webm", "video/webm"},
    {"mp3", "audio/mp3"},
    {"mpga", "audio/mpeg"},
    {"weba", "audio/webm"},
    {"wav", "audio/wave"},
    {"otf", "font/otf"},
    {"ttf", "font/ttf"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"7z", "application/x-7z-compressed"},
    {"atom", "application/atom+xml"},
    {"pdf", "application/pdf"},
    {"json", "application/json"},
    {"rss", "application/rss+xml"},
    {"tar", "application/x-tar"},
    {"xht", "application/xhtml+xml"},
    {"xhtml", "application/xhtml+xml"},
    {"xslt", "application/xslt+xml"},
    {"xml", "application/xml"},
    {"gz", "application/gzip"},
    {"zip", "application/zip"},
    {"wasm", "application/wasm"},
};

// A path that stays inside the folder: its ".." never climb above where it starts, and it holds
// no NUL (which would end the name the system is given).
bool stays_inside(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
    // Counts the named folders entered so far: "/a/../b" goes 1, 0, 1 and passes, while "/../a"
    // reaches -1 at once and is refused, though it would end at 0.
    int depth = 0;
    size_t at = 0;
    while (at < path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            // Empty parts (before the leading slash, inside "//") and "." are no level; if they
            // counted, "/./../x" would pass.
            ++depth;
        }
        at = end + 1;
    }
    return true;
}

bool read_regular_file(const std::string& path, std::string& text) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    // An empty file makes the << above set failbit on `all`, not on `in`, so it is served as empty
    // text.
    if (in.bad()) return false;
    text = all.str();
    return true;
}

} // namespace

std::string site_content_type(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "/v1.2/readme" has its dot at 3 and that
    // slash at 5, and gets the default type.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return default_type;
    const std::string extension = path.substr(dot + 1);
    for (const Type& t : types) {
        if (extension == t.extension) return t.type;
    }
    return default_type;
}

bool serve_site_file(const std::string& root, const Request& req, Response& res) {
    if (!stays_inside(req.path)) return false;
    std::string path = root + req.path;
    // back() needs a path that is not empty, which stays_inside has ensured. The index name goes
    // on before the type is looked up, so "/" is served as text/html.
    if (path.back() == '/') path += index_file;
    std::string text;
    if (!read_regular_file(path, text)) return false;
    res.set_content(std::move(text), site_content_type(path));
    return true;
}

} // namespace board
