// Writing to the host's files.
#pragma once
#include <cstddef>

namespace host {

// Writes all of `data` to `fd`, going on after a signal unless the PC is asked to stop (a pipe
// or FIFO nobody empties). False with errno set; `written`, when given, says how much was.
bool write_all(int fd, const void* data, size_t size, size_t* written = nullptr);

} // namespace host
