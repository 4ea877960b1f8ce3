/*
 * Runs the game under a time limit, headless or on a private X server, and can hand its trace line
 * by line to a callback while it plays. The runners go through run_command, which turns a finished
 * test_process::Process into a Run. The traced ones add a second thread that reads the trace, from
 * a pipe or from a growing file, and join it before they return. The callbacks therefore run on
 * that thread, at the same time as the game but never after the Run has been returned.
 */
#include "stress/glouto_run.h"

#include "support/process.h"
#include "support/xserver.h"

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

Run run_command(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env, double limit_seconds,
                const std::function<void(int pid)>& started) {
    test_process::Process p(program, args, env);
    // Called before the wait below, so that another thread can learn the id and signal the program
    // while it is still running.
    if (started) started(p.pid());
    Run r;
    // The limit is cut to whole milliseconds: 1.5 seconds becomes 1500. A false result from the
    // wait is what marks a timeout, and the status is then the fixed timeout code instead of the
    // program's own.
    r.timed_out = !p.wait(std::chrono::milliseconds(static_cast<long long>(limit_seconds * 1000)));
    r.status = r.timed_out ? test_process::timed_out_status : p.status();
    r.seconds = p.seconds();
    r.out = p.out();
    r.err = p.err();
    return r;
}

Run run_glouto(const std::vector<std::string>& args, double limit_seconds,
               const std::vector<std::string>& env) {
    return run_command(GLOUTO_BINARY, args, env, limit_seconds);
}

Run run_glouto_on_xvfb(const std::vector<std::string>& args, double limit_seconds,
                       const std::vector<std::string>& env,
                       const std::function<void(int pid)>& started) {
    // Lives until this function returns, so the server object outlasts the run that uses its
    // display. When it is not running, the game is not launched and `started` is not called.
    const test_process::XServer x;
    if (!x.running()) {
        Run r;
        r.status = no_x_server_status;
        r.err = "no X server: Xvfb is not installed or did not start\n";
        return r;
    }
    std::vector<std::string> environment = x.environment();
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.insert(environment.end(), env.begin(), env.end());
    return run_command(GLOUTO_BINARY, args, environment, limit_seconds, started);
}

namespace {

// Hands each whole line of what `read_some` gives to `line`, and what is left at the end.
void read_lines(const std::function<ssize_t(char* buffer, size_t size)>& read_some,
                const TraceReader& line) {
    // Carries an unfinished line from one read to the next: after "ab\ncd" the callback gets "ab"
    // and "cd" stays here; a following "e\n" then gives "cde".
    std::string pending;
    char buffer[1 << 16];
    for (ssize_t n; (n = read_some(buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            // An interrupted read is tried again. Another error stops the reading just as the end
            // does, and the text left over is still handed on.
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
}

// Runs the program with its trace going to a pipe read on another thread.
Run traced_through_pipe(const std::vector<std::string>& args, const TraceReader& line,
                        const std::function<Run(const std::vector<std::string>& all)>& run) {
    const std::string fifo = e2e::temp_path("trace.fifo");
    // mkfifo fails if the name already exists, so a leftover from an earlier run goes first.
    unlink(fifo.c_str());
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        ADD_FAILURE() << "cannot make the pipe " << fifo;
        return Run{};
    }
    // Both ends are opened here first, so that neither the program's open nor the reader ever
    // waits, and the reader sees the end only once this side's writing end is closed after the
    // program has ended (whether or not it ever opened the trace).
    const int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Opening a pipe for writing blocks until it has a reader, so this must follow the open of
    // `in`. Close-on-exec keeps both ends out of the child; an inherited writing end could hold
    // back the end of the trace.
    const int keep = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    // Non-blocking mode was only wanted for the open. Left on, a read from the empty pipe would
    // fail with EAGAIN, which read_lines takes for the end.
    if (in < 0 || keep < 0 || fcntl(in, F_SETFL, 0) != 0) {
        ADD_FAILURE() << "cannot open the pipe " << fifo;
        return Run{};
    }
    std::thread reader(
        [&] { read_lines([&](char* b, size_t n) { return read(in, b, n); }, line); });
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--trace", fifo});
    Run r = run(all);
    // Must come before the join: while this end is open the reader's read never returns 0, and the
    // join would wait forever.
    close(keep);
    reader.join();
    close(in);
    unlink(fifo.c_str());
    return r;
}

// The same with the trace in a regular file, read as it grows: the program's writes never wait
// for the reader, however far behind it is.
Run traced_through_file(const std::vector<std::string>& args, const TraceReader& line,
                        const std::function<Run(const std::vector<std::string>& all)>& run) {
    const std::string file = e2e::temp_path("trace.jsonl");
    // Otherwise the reader could open an old trace before the program makes its own.
    unlink(file.c_str());
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        // Kept between calls, so that each read goes on from the file offset where the last one
        // stopped.
        int in = -1;
        read_lines(
            [&](char* b, size_t n) -> ssize_t {
                for (;;) {
                    // Whatever the file holds once the program has ended is all there is.
                    const bool last = ended.load();
                    if (in < 0) in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
                    // A file that cannot be opened yet counts as zero bytes, so the loop sleeps
                    // and tries again until the run has ended.
                    const ssize_t got = in < 0 ? 0 : read(in, b, n);
                    if (got != 0 || last) return got;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            },
            line);
        if (in >= 0) close(in);
    });
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--trace", file});
    Run r = run(all);
    ended.store(true);
    reader.join();
    unlink(file.c_str());
    return r;
}

} // namespace

Run run_glouto_traced(const std::vector<std::string>& args, double limit_seconds,
                      const TraceReader& line, bool on_xvfb, const std::vector<std::string>& env) {
    return traced_through_pipe(args, line, [&](const std::vector<std::string>& all) {
        return on_xvfb ? run_glouto_on_xvfb(all, limit_seconds, env)
                       : run_glouto(all, limit_seconds, env);
    });
}

Run run_glouto_signalled(const std::vector<std::string>& args, double limit_seconds,
                         const std::function<bool(const std::string& line)>& when, int signal,
                         const TraceReader& line, bool on_xvfb) {
    std::atomic<int> pid{0};
    // Touched on the reader thread alone, so it needs no atomic, unlike `pid`, which the launching
    // thread stores.
    bool sent = false;
    return traced_through_file(
        args,
        [&](const std::string& text) {
            line(text);
            // The first matching line can arrive before `started` has stored the id, hence the
            // short spin below. Later matches are ignored, so at most one signal goes out.
            if (sent || !when(text)) return;
            while (pid.load() == 0) std::this_thread::yield();
            // To kill, zero or a negative number means a group of processes, so only a positive id
            // is let through.
            if (pid.load() > 0) kill(pid.load(), signal);
            sent = true;
        },
        [&](const std::vector<std::string>& all) {
            const auto started = [&](int child) { pid.store(child); };
            return on_xvfb ? run_glouto_on_xvfb(all, limit_seconds, {}, started)
                           : run_command(GLOUTO_BINARY, all, {}, limit_seconds, started);
        });
}

bool xvfb_installed() {
    return test_process::XServer::installed();
}

double slowdown() {
    return test_process::slowdown();
}

} // namespace stress
