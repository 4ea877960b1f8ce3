#include "session/run/signals.h"

#include <csignal>
#include <initializer_list>

#include "pc/clock.h"

namespace session {

namespace {

void on_signal(int) {
    pc::request_leave();
}

} // namespace

// A closed terminal leaves like an interrupt; a pipe whose reader has gone fails the write that
// finds it, which then ends the run like any other failed write.
void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void ignore_file_size_signal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace session
