// Windows' console events: Ctrl+C and Ctrl+Break leave at the next retrace; closing the console,
// logging off or shutting down too, the handler holding the system's hand until the run has
// left (the process ends as the program's main returns).
#include <windows.h>

#include "pc/clock.h"
#include "session/run/signals.h"

namespace session {

namespace {

BOOL WINAPI on_console_event(DWORD event) {
    pc::request_leave();
    switch (event) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Returning would end the process at once: the run's exit path ends it instead.
        Sleep(INFINITE);
        break;
    default: break;
    }
    return TRUE;
}

} // namespace

void install_signal_handlers() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

// Windows sends no signal at a file-size limit: a write past it fails as on a full disk.
void ignore_file_size_signal() {}

} // namespace session
