/*
 * Wraps the POSIX file calls and keeps no state between them; a descriptor handed back is the
 * caller's to close. To put a file in place whole, take make_temporary, write_some and sync_file,
 * then replace_name or add_new_name, and sync_folder last, so that the name does not reach the
 * disk before the contents. set_file_mode and sync_folder report no failure.
 */
#include "base/system_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace base {

namespace {

constexpr int max_link_depth = 40;
constexpr mode_t new_file_mode = 0666;
constexpr mode_t folder_mode = 0755;
constexpr const char* null_device = "/dev/null";

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Compares device numbers, not paths, so another node for the same device counts too.
bool is_null(const struct stat& st) {
    struct stat null {};
    return S_ISCHR(st.st_mode) && stat(null_device, &null) == 0 && st.st_rdev == null.st_rdev;
}

} // namespace

bool file_status(const std::string& path, struct stat& st) {
    return stat(path.c_str(), &st) == 0;
}

int open_to_read(const std::string& path, Reading how) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; a stream leaves it out,
    // since there the wait is wanted.
    switch (how) {
    case Reading::file: return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    case Reading::file_no_follow:
        return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    case Reading::stream: break;
    }
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int open_to_write(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
}

int create_new_file(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, new_file_mode);
}

// mkostemp writes the chosen name into `pattern` itself, which is how the caller learns it.
int make_temporary(std::string& pattern) {
    return mkostemp(pattern.data(), O_CLOEXEC);
}

bool make_folder(const std::string& folder) {
    return mkdir(folder.c_str(), folder_mode) == 0;
}

void set_file_mode(int fd, unsigned mode) {
    fchmod(fd, static_cast<mode_t>(mode));
}

unsigned creation_mode(unsigned wanted) {
    // The mask can be read only by setting it, so it is zero until the next line restores it. With
    // a mask of 022, 0666 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return wanted & ~mask;
}

bool replace_name(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

bool add_new_name(const std::string& existing, const std::string& name) {
    return link(existing.c_str(), name.c_str()) == 0;
}

bool sync_file(int fd) {
    return fsync(fd) == 0;
}

void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool appends(int fd) {
    return (fcntl(fd, F_GETFL) & O_APPEND) != 0;
}

ssize_t read_some(int fd, void* data, size_t size) {
    return read(fd, data, size);
}

ssize_t write_some(int fd, const void* data, size_t size) {
    return write(fd, data, size);
}

ssize_t write_at(int fd, const void* data, size_t size, off_t offset) {
    return pwrite(fd, data, size, offset);
}

bool key_of_path(const std::string& path, FileKey& key) {
    struct stat st {};
    // stat follows links, so a link and its target get the same key.
    if (stat(path.c_str(), &st) != 0) return false;
    key = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

bool key_of_fd(int fd, FileKey& key) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    key = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

bool is_null_device(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && is_null(st);
}

bool is_null_device_fd(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && is_null(st);
}

bool is_link(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string final_path_of(const std::string& name) {
    // realpath fails when the last name does not exist yet; the links are then followed by hand
    // below.
    if (char* real = realpath(name.c_str(), nullptr)) {
        std::string path = real;
        std::free(real);
        return path;
    }
    std::string path = name;
    for (int depth = 0; depth < max_link_depth; ++depth) {
        char target[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        // The usual way out: `path` is no link, or nothing is there, so it is the final name.
        if (n < 0) break;
        const std::string to(target, static_cast<size_t>(n));
        // A relative target counts from the link's own folder: /a/b leading to c gives /a/c.
        path = to.front() == '/' ? to : folder_of(path) + "/" + to;
    }
    return path;
}

} // namespace base
