#include "failure/child.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/e2e.h"

namespace failure {

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void apply_environment(const std::vector<std::string>& env) {
    for (const std::string& e : env) {
        const auto eq = e.find('=');
        if (eq == std::string::npos) {
            unsetenv(e.c_str());
        } else {
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
    }
}

int decode(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// The window with this WM_NAME under `window`, or 0.
Window find_window(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        const bool match = title == name;
        XFree(name);
        if (match) return window;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i)
        found = find_window(display, children[i], title);
    if (children != nullptr) XFree(children);
    return found;
}

} // namespace

Child::Child(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    static int serial = 0;
    ++serial;
    out_path_ = e2e::temp_path("child" + std::to_string(serial) + ".out");
    err_path_ = e2e::temp_path("child" + std::to_string(serial) + ".err");
    pid_ = fork();
    if (pid_ == 0) {
        apply_environment(env);
        if (!freopen("/dev/null", "r", stdin) || !freopen(out_path_.c_str(), "w", stdout) ||
            !freopen(err_path_.c_str(), "w", stderr)) {
            _exit(127);
        }
        std::vector<char*> argv{const_cast<char*>(GLOUTO_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(GLOUTO_BINARY, argv.data());
        _exit(127);
    }
}

Child::~Child() {
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        int raw = 0;
        waitpid(pid_, &raw, 0);
    }
}

void Child::signal(int sig) const {
    if (pid_ > 0 && status_ < 0) kill(pid_, sig);
}

bool Child::wait(std::chrono::milliseconds limit) {
    if (status_ >= 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = decode(raw);
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &raw, 0);
            status_ = decode(raw);
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
}

std::string Child::out() const {
    return slurp(out_path_);
}
std::string Child::err() const {
    return slurp(err_path_);
}

char Child::state() const {
    const std::string stat = slurp("/proc/" + std::to_string(pid_) + "/stat");
    const auto paren = stat.rfind(')'); // the command name may hold spaces
    if (paren == std::string::npos || paren + 2 >= stat.size()) return '?';
    return stat[paren + 2];
}

bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

XServer::XServer() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        if (!freopen("/dev/null", "r", stdin) || !freopen("/dev/null", "w", stdout) ||
            !freopen("/dev/null", "w", stderr)) {
            _exit(127);
        }
        const std::string fd = std::to_string(ready[1]);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24",
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
        char c = 0;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    if (number.empty()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    display_ = ":" + number;
}

XServer::~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::vector<std::string> XServer::environment() const {
    return {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY", "XAUTHORITY"};
}

bool close_window(const std::string& display_name, const std::string& title) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    const Window window = find_window(display, DefaultRootWindow(display), title);
    if (window != 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window != 0;
}

std::vector<std::string> complete_lines(const std::string& path) {
    const std::string text = slurp(path);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

namespace {

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

} // namespace

std::string data(const std::string& name) {
    return std::string(GLOUTO_TEST_DATA) + "/" + name;
}

void expect_finalised_wav(const std::string& path, const std::string& what) {
    const std::string wav = e2e::read_file(path);
    ASSERT_GE(wav.size(), 44u) << what;
    EXPECT_EQ(wav.substr(0, 4), "RIFF") << what;
    EXPECT_EQ(le32(wav, 4), wav.size() - 8) << what << ": RIFF size";
    EXPECT_EQ(wav.substr(36, 4), "data") << what;
    EXPECT_EQ(le32(wav, 40), wav.size() - 44) << what << ": data size";
}

void expect_normal_exit(const Child& child, const std::string& what) {
    EXPECT_EQ(child.status(), 0) << what;
    EXPECT_EQ(child.out(), farewell) << what;
    EXPECT_EQ(child.err().find("left playing"), std::string::npos) << what << ": " << child.err();
}

void expect_exit_with_snapshot_stopped(const Child& child, const std::string& snap,
                                       const std::string& what) {
    EXPECT_EQ(child.status(), 1) << what;
    EXPECT_EQ(child.out(), farewell) << what;
    EXPECT_EQ(child.err(), "glouto: " + snap + ": not written: the run was asked to stop\n")
        << what;
}

} // namespace failure
