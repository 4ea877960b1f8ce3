// The system's calls on files that differ between the systems the program runs on: opening with
// the flags each needs, hidden temporary files, replacing and adding names, syncing, writing at
// a place, and what makes two names one file. Names are UTF-8. The POSIX form is
// system_files.cpp, the Windows one system_files_windows.cpp; the build picks one. Every call
// sets errno on failure.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace base {

// How a file is opened for reading: a settings or kept file (never waits for a writer, never
// becomes the controlling terminal), the same refusing a symbolic link, or a stream such as a
// script, which may be a FIFO whose writer is awaited.
enum class Reading { file, file_no_follow, stream };

// The status of the file a name leads to (its kind in st_mode, its size): false with errno set
// when there is none. On Windows a device (NUL, a console) is a character device.
bool file_status(const std::string& path, struct stat& st);

// Descriptors are binary and not inherited by child programs; -1 on failure.
int open_to_read(const std::string& path, Reading how);
// An existing file (a device, a FIFO, a file in a folder that takes no new file), written in
// place.
int open_to_write(const std::string& path);
// A new file, or none at all: an existing name, even a link that leads nowhere, fails with
// EEXIST and is left.
int create_new_file(const std::string& path);
// A new hidden file for writing, its name `pattern` with its last six characters (XXXXXX) made
// unique, readable and writable by its owner alone.
int make_temporary(std::string& pattern);
// Makes one folder, with the mode 0755 less the creation mask where the system has modes: EEXIST
// when a folder (or a drive) is there already.
bool make_folder(const std::string& folder);
// Gives an open file the permission bits `mode` (where the system has them).
void set_file_mode(int fd, unsigned mode);
// The mode a new file gets under the process's creation mask.
unsigned creation_mode(unsigned wanted);

// Gives the file at `from` the name `to`, replacing a file there, as one step.
bool replace_name(const std::string& from, const std::string& to);
// Gives the file at `existing` the new name `name` as well, never replacing one: EEXIST when the
// name is taken. The file at `existing` is to be removed after.
bool add_new_name(const std::string& existing, const std::string& name);
// Puts what was written to the file (or, for a folder, its names) on the disk.
bool sync_file(int fd);
void sync_folder(const std::string& folder);

// Whether the descriptor was opened to append (where the system says so).
bool appends(int fd);
// Reads some bytes into `data`; what the system's read returns.
ssize_t read_some(int fd, void* data, size_t size);
// Writes some of `data` where the descriptor stands; what the system's write returns.
ssize_t write_some(int fd, const void* data, size_t size);
// Writes at `offset` without moving the descriptor's place; what the system's write returns.
ssize_t write_at(int fd, const void* data, size_t size, off_t offset);

// What makes two names, or a name and a descriptor, one file.
struct FileKey {
    uint64_t device = 0;
    uint64_t index = 0;
    bool operator==(const FileKey&) const = default;
};
bool key_of_path(const std::string& path, FileKey& key);
bool key_of_fd(int fd, FileKey& key);
// Whether the file is the system's null device, which carries nothing.
bool is_null_device(const std::string& path);
bool is_null_device_fd(int fd);

// Whether the name is a symbolic link (whether it leads anywhere or not).
bool is_link(const std::string& path);
// The file a name leads to through any symbolic links, even when the last one leads nowhere yet;
// the folder separator is '/'.
std::string final_path_of(const std::string& name);

} // namespace base
