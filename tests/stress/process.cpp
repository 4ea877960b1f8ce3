#include "stress/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace stress {

namespace {

constexpr int timeout_status = 124;

} // namespace

Run run_command(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env, double limit_seconds) {
    const std::string out_path = e2e::temp_path("stdout.txt");
    const std::string err_path = e2e::temp_path("stderr.txt");
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // its own group, so that a kill reaches Xvfb and the game as well
        for (const std::string& e : env) {
            const auto eq = e.find('=');
            if (eq == std::string::npos) {
                unsetenv(e.c_str());
            } else {
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
        }
        if (!freopen("/dev/null", "r", stdin) || !freopen(out_path.c_str(), "w", stdout) ||
            !freopen(err_path.c_str(), "w", stderr)) {
            _exit(127);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Run r;
    int status = 0;
    const auto limit = std::chrono::duration<double>(limit_seconds);
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() - started > limit) {
            r.timed_out = true;
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.status = r.timed_out            ? timeout_status
               : WIFEXITED(status)    ? WEXITSTATUS(status)
                                      : 128 + WTERMSIG(status);
    r.out = e2e::read_file(out_path);
    r.err = e2e::read_file(err_path);
    return r;
}

Run run_glouto(const std::vector<std::string>& args, double limit_seconds,
               const std::vector<std::string>& env) {
    return run_command(GLOUTO_BINARY, args, env, limit_seconds);
}

Run run_glouto_on_xvfb(const std::vector<std::string>& args, double limit_seconds,
                       const std::vector<std::string>& env) {
    std::vector<std::string> all{GLOUTO_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    // A video driver or Wayland display from the caller's desktop would bypass the X server.
    std::vector<std::string> environment{"SDL_VIDEODRIVER", "WAYLAND_DISPLAY",
                                         "SDL_AUDIODRIVER=dummy"};
    environment.insert(environment.end(), env.begin(), env.end());
    return run_command(GLOUTO_SOURCE_DIR "/scripts/with-xvfb.sh", all, environment,
                       limit_seconds);
}

bool xvfb_installed() {
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

double slowdown() {
#if defined(__SANITIZE_ADDRESS__)
    return 8.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 8.0;
#else
    return 1.0;
#endif
#else
    return 1.0;
#endif
}

} // namespace stress
