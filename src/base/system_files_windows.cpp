// The Windows form of the system's file calls: names are UTF-8 turned into UTF-16 for Windows'
// own calls, descriptors are made from handles that share deletion, so that a file still open
// can take its final name, as on POSIX systems. A symbolic link is never followed where a file
// is made or named: MoveFileExW replaces the link itself, and a new name refuses an existing one.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "base/system_files.h"
#include "base/windows_text.h"

namespace base {

using windows::set_errno_from_last_error;
using windows::wide;

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr size_t unique_characters = 6; // the XXXXXX of a pattern
constexpr int temporary_tries = 100;
constexpr size_t largest_write = size_t{1} << 30; // the most one read or write is asked for
constexpr char name_characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr uint64_t mix_multiplier = 6364136223846793005ull; // a 64-bit LCG's
constexpr uint64_t mix_increment = 1442695040888963407ull;
constexpr unsigned mix_shift = 33;

// A descriptor of the C library on the handle, or -1 (the handle then closed).
int descriptor_of(HANDLE handle, int flags) {
    if (handle == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) CloseHandle(handle);
    return fd;
}

HANDLE create(const std::string& path, DWORD access, DWORD how, DWORD attributes) {
    return CreateFileW(wide(path).c_str(), access, share_all, nullptr, how, attributes, nullptr);
}

bool is_folder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_null_handle(HANDLE handle) {
    DWORD console_mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &console_mode) == 0;
}

bool key_of_handle(HANDLE handle, FileKey& key) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return false;
    key.device = info.dwVolumeSerialNumber;
    key.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

uint64_t next_mix(uint64_t& state) {
    state = state * mix_multiplier + mix_increment;
    return state >> mix_shift;
}

} // namespace

// The C library's stat knows neither devices nor names longer than its own limit: the handle says.
bool file_status(const std::string& path, struct stat& st) {
    st = {};
    const HANDLE handle = create(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR: st.st_mode = S_IFCHR; break;
    case FILE_TYPE_PIPE: st.st_mode = S_IFIFO; break;
    default:
        if (GetFileInformationByHandle(handle, &info)) {
            const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            st.st_mode = folder ? S_IFDIR : S_IFREG;
            st.st_size =
                static_cast<off_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
            st.st_nlink = static_cast<short>(info.nNumberOfLinks);
        } else {
            st.st_mode = S_IFREG;
        }
    }
    CloseHandle(handle);
    return true;
}

int open_to_read(const std::string& path, Reading how) {
    if (is_folder(path)) {
        errno = EISDIR;
        return -1;
    }
    const DWORD flags = how == Reading::file_no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    const HANDLE handle = create(path, GENERIC_READ, OPEN_EXISTING, flags);
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle != INVALID_HANDLE_VALUE && how == Reading::file_no_follow &&
        GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        CloseHandle(handle);
        errno = ELOOP;
        return -1;
    }
    return descriptor_of(handle, _O_RDONLY);
}

int open_to_write(const std::string& path) {
    if (is_folder(path)) {
        errno = EISDIR;
        return -1;
    }
    return descriptor_of(create(path, GENERIC_WRITE, OPEN_EXISTING, 0), _O_WRONLY);
}

int create_new_file(const std::string& path) {
    return descriptor_of(create(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL), _O_WRONLY);
}

int make_temporary(std::string& pattern) {
    if (pattern.size() < unique_characters) {
        errno = EINVAL;
        return -1;
    }
    uint64_t state = GetTickCount64() ^ (uint64_t{GetCurrentProcessId()} << 32) ^
                     reinterpret_cast<uintptr_t>(&pattern);
    const size_t from = pattern.size() - unique_characters;
    for (int attempt = 0; attempt < temporary_tries; ++attempt) {
        for (size_t i = from; i < pattern.size(); ++i)
            pattern[i] = name_characters[next_mix(state) % (sizeof name_characters - 1)];
        const HANDLE handle =
            create(pattern, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN);
        if (handle != INVALID_HANDLE_VALUE) return descriptor_of(handle, _O_RDWR);
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    set_errno_from_last_error();
    return -1;
}

bool make_folder(const std::string& folder) {
    if (is_folder(folder) || (folder.size() == 2 && folder[1] == ':')) {
        errno = EEXIST;
        return false;
    }
    if (CreateDirectoryW(wide(folder).c_str(), nullptr)) return true;
    set_errno_from_last_error();
    return false;
}

// Windows keeps no permission bits: a file is as its folder lets it be.
void set_file_mode(int, unsigned) {}

unsigned creation_mode(unsigned wanted) {
    return wanted;
}

bool replace_name(const std::string& from, const std::string& to) {
    const std::wstring source = wide(from);
    SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL); // made hidden while unnamed
    if (MoveFileExW(source.c_str(), wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    set_errno_from_last_error();
    SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return false;
}

bool add_new_name(const std::string& existing, const std::string& name) {
    const std::wstring target = wide(name);
    if (CreateHardLinkW(target.c_str(), wide(existing).c_str(), nullptr)) {
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL); // the one file's attributes
        return true;
    }
    const DWORD error = GetLastError();
    // A disk without hard links: the file moves to its name instead, which refuses a taken one.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
        const std::wstring source = wide(existing);
        SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    }
    set_errno_from_last_error();
    return false;
}

bool sync_file(int fd) {
    return _commit(fd) == 0;
}

// The names of a folder are the file system's to keep: Windows syncs no folder by handle.
void sync_folder(const std::string&) {}

// The C library of Windows keeps the append flag to itself: no output of a run asks for it.
bool appends(int) {
    return false;
}

// Reads through the handle: a pipe whose writer has gone is the end of the file.
ssize_t read_some(int fd, void* data, size_t size) {
    DWORD done = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (ReadFile(handle, data, static_cast<DWORD>(std::min(size, largest_write)), &done, nullptr))
        return done;
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    set_errno_from_last_error();
    return -1;
}

// Writes through the handle, so that a write cut short by a full disk or a size limit says how
// much it wrote (the C library's write says only that it failed) and why.
ssize_t write_some(int fd, const void* data, size_t size) {
    DWORD done = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    const bool ok =
        WriteFile(handle, data, static_cast<DWORD>(std::min(size, largest_write)), &done, nullptr);
    if (ok || done > 0) return done;
    set_errno_from_last_error();
    return -1;
}

ssize_t write_at(int fd, const void* data, size_t size, off_t offset) {
    const int64_t was = _lseeki64(fd, 0, SEEK_CUR);
    if (was < 0 || _lseeki64(fd, offset, SEEK_SET) < 0) return -1;
    const ssize_t n = write_some(fd, data, size);
    const int error = errno;
    _lseeki64(fd, was, SEEK_SET);
    errno = error;
    return n;
}

bool key_of_path(const std::string& path, FileKey& key) {
    const HANDLE handle = create(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    const bool found = key_of_handle(handle, key);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return found;
}

bool key_of_fd(int fd, FileKey& key) {
    return key_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), key);
}

bool is_null_device(const std::string& path) {
    const HANDLE handle = create(path, GENERIC_READ, OPEN_EXISTING, 0);
    const bool null = is_null_handle(handle);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return null;
}

bool is_null_device_fd(int fd) {
    return is_null_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

bool is_link(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::string final_path_of(const std::string& name) {
    const std::wstring given = wide(name);
    const DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (size == 0) return name;
    std::wstring full(size, L'\0');
    if (GetFullPathNameW(given.c_str(), size, full.data(), nullptr) == 0) return name;
    std::string path = windows::utf8(full.c_str());
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

} // namespace base
