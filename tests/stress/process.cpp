/*
 * Runs the game as a forked child in a process group of its own, with its output sent to files,
 * and polls it until it ends or its time is up. On an X server the child is a wrapper script that
 * starts the game, so the group is what ties the two together: the time limit kills the whole
 * group, and find_glouto searches it for the game. Traced runs read a pipe on a second thread,
 * which is joined before the Run is returned. A signalled run uses that thread to pick the moment
 * and the launching thread to supply the group id.
 */
#include "stress/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace stress {

namespace {

// A program may exit with this number itself, so `timed_out` is what tells a run that was killed
// from one that ended.
constexpr int timeout_status = 124;

} // namespace

// The parent and the child part at the fork: the child sets up its group, environment and streams
// and then becomes the program, while the parent reports the id, polls, reaps the child and reads
// the captured files.
Run run_command(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env, double limit_seconds,
                const std::function<void(int pid)>& started) {
    const std::string out_path = e2e::temp_path("stdout.txt");
    const std::string err_path = e2e::temp_path("stderr.txt");
    const auto began = std::chrono::steady_clock::now();
    std::fflush(nullptr); // or the child would write out what the test has buffered
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // its own group, so that a kill reaches Xvfb and the game as well
        for (const std::string& e : env) {
            // Split at the first '=' only: "A=b=c" sets A to "b=c", "A=" sets it to an empty
            // string, and a bare "A" removes it. Entries apply in order, so the last one for a
            // name wins.
            const auto eq = e.find('=');
            if (eq == std::string::npos) {
                unsetenv(e.c_str());
            } else {
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
        }
        if (!freopen("/dev/null", "r", stdin) || !freopen(out_path.c_str(), "w", stdout) ||
            !freopen(err_path.c_str(), "w", stderr)) {
            // _exit skips the exit handlers and stream flushing of the test program, whose copy
            // this child still is.
            _exit(127);
        }
        // The pointers refer to the strings of `program` and `args`, which stay in place until
        // execv. It needs the program's name first and a null pointer last.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails, since on success it does not return. The caller then sees
        // status 127.
        _exit(127);
    }
    if (started) started(pid);
    Run r;
    int status = 0;
    const auto limit = std::chrono::duration<double>(limit_seconds);
    while (true) {
        // WNOHANG returns 0 while the child still runs, so the loop can check the clock between
        // polls. With the 20 ms sleep, the measured time may exceed the real one by about that
        // much.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() - began > limit) {
            r.timed_out = true;
            // The negative id addresses the whole group, which the child made with its own pid as
            // number. The blocking waitpid that follows reaps the child, so no zombie is left.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // A normal exit gives its own code and a death by signal gives 128 plus the signal: exit(3) is
    // 3, SIGKILL (9) is 137.
    r.status = r.timed_out         ? timeout_status
               : WIFEXITED(status) ? WEXITSTATUS(status)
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
                       const std::vector<std::string>& env,
                       const std::function<void(int pid)>& started) {
    // The wrapper takes the game's path as its first argument, with the game's own arguments after
    // it.
    std::vector<std::string> all{GLOUTO_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    // A video driver or Wayland display from the caller's desktop would bypass the X server.
    std::vector<std::string> environment{"SDL_VIDEODRIVER", "WAYLAND_DISPLAY",
                                         "SDL_AUDIODRIVER=dummy"};
    // Added last, so that a caller's SDL_AUDIODRIVER replaces the dummy one when run_command
    // applies the list in order.
    environment.insert(environment.end(), env.begin(), env.end());
    return run_command(GLOUTO_SOURCE_DIR "/scripts/with-xvfb.sh", all, environment, limit_seconds,
                       started);
}

namespace {

// Runs the program with its trace going to a pipe read on another thread.
Run traced(const std::vector<std::string>& args, const TraceReader& line,
           const std::function<Run(const std::vector<std::string>& all)>& run) {
    const std::string fifo = e2e::temp_path("trace.fifo");
    unlink(fifo.c_str());
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        ADD_FAILURE() << "cannot make the pipe " << fifo;
        return Run{};
    }
    // Both ends are opened here first, so that neither the program's open nor the reader ever
    // waits, and the reader sees the end only once this side's writing end is closed after the
    // program has ended (whether or not it ever opened the trace).
    const int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int keep = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    // Clearing the flags makes reads block again; without that, an empty pipe would give EAGAIN
    // and end the reader's loop early.
    if (in < 0 || keep < 0 || fcntl(in, F_SETFL, 0) != 0) {
        ADD_FAILURE() << "cannot open the pipe " << fifo;
        return Run{};
    }
    std::thread reader([&] {
        // Holds the start of a line whose end has not been read yet, since a read may stop
        // anywhere in a line.
        std::string pending;
        char buffer[1 << 16];
        for (ssize_t n; (n = read(in, buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            pending.append(buffer, static_cast<size_t>(n));
            size_t start = 0;
            for (size_t end; (end = pending.find('\n', start)) != std::string::npos;) {
                line(pending.substr(start, end - start));
                start = end + 1;
            }
            pending.erase(0, start);
        }
        if (!pending.empty()) line(pending);
    });
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--trace", fifo});
    Run r = run(all);
    // The reader sees the end only when no writing end is open, so joining before this close would
    // hang.
    close(keep);
    reader.join();
    close(in);
    unlink(fifo.c_str());
    return r;
}

} // namespace

Run run_glouto_traced(const std::vector<std::string>& args, double limit_seconds,
                      const TraceReader& line, bool on_xvfb, const std::vector<std::string>& env) {
    return traced(args, line, [&](const std::vector<std::string>& all) {
        return on_xvfb ? run_glouto_on_xvfb(all, limit_seconds, env)
                       : run_glouto(all, limit_seconds, env);
    });
}

namespace {

// The glouto process in process group `group` (the wrapper's children share its group).
int find_glouto(int group) {
    std::error_code error;
    // The exe links in /proc hold resolved paths, so the binary's own path has to be resolved
    // before the two can compare equal.
    const std::filesystem::path binary = std::filesystem::canonical(GLOUTO_BINARY, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(name);
        // A process that ended since the listing gives -1 here and is passed over. The wrapper is
        // in the group too, and the exe comparison below tells it from the game.
        if (getpgid(pid) != group) continue;
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path() / "exe", unreadable) == binary) return pid;
    }
    return 0;
}

} // namespace

Run run_glouto_signalled(const std::vector<std::string>& args, double limit_seconds,
                         const std::function<bool(const std::string& line)>& when, int signal,
                         const TraceReader& line, bool on_xvfb) {
    std::atomic<int> group{0};
    bool sent = false;
    return traced(
        args,
        [&](const std::string& text) {
            line(text);
            // A trace line may come before the launching thread has stored the group, so the code
            // below waits for it. Once `sent` is set, `when` is no longer asked.
            if (sent || !when(text)) return;
            while (group.load() == 0) std::this_thread::yield();
            // Headless the program leads its own group; on Xvfb it is the wrapper's child.
            const int pid = on_xvfb ? find_glouto(group.load()) : group.load();
            // Zero means that no such process was found; kill would take it as the test's own
            // process group.
            if (pid != 0) kill(pid, signal);
            sent = true;
        },
        [&](const std::vector<std::string>& all) {
            const auto started = [&](int pid) { group.store(pid); };
            return on_xvfb ? run_glouto_on_xvfb(all, limit_seconds, {}, started)
                           : run_command(GLOUTO_BINARY, all, {}, limit_seconds, started);
        });
}

bool xvfb_installed() {
    // The shell's `command -v` exits with 0 only if it finds the name on the PATH.
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

double slowdown() {
#if defined(__SANITIZE_ADDRESS__)
    return 8.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Clang reports the sanitizer through __has_feature, GCC through the macro tested first. The
    // test is nested because a preprocessor without __has_feature could not parse it in the same
    // condition as the defined() check.
    return 8.0;
#else
    return 1.0;
#endif
#else
    return 1.0;
#endif
}

} // namespace stress
