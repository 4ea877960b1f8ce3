#include "support/xserver.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace test_process {

namespace {

constexpr const char* xvfb = "/usr/bin/Xvfb";
constexpr auto start_limit = 20s;
constexpr auto stop_limit = 10s;

} // namespace

bool XServer::installed() {
    return access(xvfb, X_OK) == 0;
}

// -displayfd: the server picks the first free display number itself and writes it on its
// stdout once it accepts clients, so parallel tests never race for a number. Local socket only.
XServer::XServer(const std::string& screen) {
    if (!installed()) return;
    server_ = std::make_unique<Process>(xvfb, std::vector<std::string>{"-displayfd", "1", "-screen",
                                                                       "0", screen, "-nolisten",
                                                                       "tcp", "-noreset"});
    const auto deadline = std::chrono::steady_clock::now() + limit(start_limit);
    while (std::chrono::steady_clock::now() < deadline && server_->running()) {
        const std::string out = server_->out();
        const auto end = out.find('\n');
        if (end != std::string::npos) {
            display_ = out.substr(0, end);
            display_.insert(0, 1, ':');
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    server_.reset(); // killed with its group
}

XServer::~XServer() {
    if (!server_) return;
    server_->signal(SIGTERM);
    server_->wait(stop_limit);
}

void XServer::kill() {
    if (!server_) return;
    server_->signal(SIGKILL);
    server_->wait(stop_limit);
    server_.reset();
}

std::vector<std::string> XServer::environment() const {
    // A video driver or Wayland display from the caller's desktop would bypass the X server.
    return {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY", "XAUTHORITY"};
}

} // namespace test_process
