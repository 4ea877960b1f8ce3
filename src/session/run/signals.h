// How the system asks a run to stop, turned into the normal exit path: the run leaves at the next
// retrace, every output closed whole. POSIX signals (signals.cpp) or Windows' console events
// (signals_windows.cpp); the build picks one.
#pragma once

namespace session {

// Ctrl+C, a termination request, a closed terminal or console: the run leaves.
void install_signal_handlers();
// A file-size limit fails the write that meets it, as a full disk does, so that the run leaves
// whole and says why instead of being killed mid-line.
void ignore_file_size_signal();

} // namespace session
