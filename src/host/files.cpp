/*
 * Writes a whole buffer through as many partial writes as it takes, moving p and size on together
 * so that whole - size is what has gone out.
 */
#include "host/files.h"

#include <cerrno>
#include <cstdint>

#include "base/system_files.h"
#include "pc/clock.h"

namespace host {

bool write_all(int fd, const void* data, size_t size, size_t* written) {
    const auto* p = static_cast<const uint8_t*>(data);
    const size_t whole = size;
    while (size > 0) {
        const ssize_t n = base::write_some(fd, p, size);
        if (n < 0 && errno == EINTR && !pc::leave_requested()) continue;
        if (n <= 0) {
            // A write of nothing sets no errno, so one is supplied.
            if (n == 0) errno = EIO;
            if (written != nullptr) *written = whole - size;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    if (written != nullptr) *written = whole;
    return true;
}

} // namespace host
