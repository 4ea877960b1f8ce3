/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into errno values. Each
 * conversion calls the Windows function twice, first without a buffer to learn the length and then
 * to fill a string of that size. The error translation reads the thread's last error, so it has to
 * run right after the call that failed, before another Windows call can replace that value.
 */
#include "base/windows_text.h"

#include <windows.h>

#include <cerrno>
#include <iterator>

namespace base::windows {

namespace {

struct ErrorPair {
    DWORD windows;
    int posix;
};
// Several Windows codes may share one errno value, but each Windows code stands here once, so the
// order of the rows does not matter.
constexpr ErrorPair error_pairs[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_SUPPORTED, ENOTSUP},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
};

} // namespace

std::wstring wide(const std::string& text) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    // The length passed in leaves out the terminating null, so n does too and nothing has to be
    // trimmed afterwards, unlike in utf8.
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
    return out;
}

std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The length -1 makes the count include the terminating null: n is 1 for empty text and 0 for
    // a failure, and both return an empty string.
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back(); // the terminating null
    return out;
}

void set_errno_from_last_error() {
    const DWORD error = GetLastError();
    for (const ErrorPair& pair : error_pairs) {
        if (pair.windows == error) {
            errno = pair.posix;
            return;
        }
    }
    // A code that is not in the table still sets errno, so the caller never reads a stale value.
    errno = EIO;
}

} // namespace base::windows
