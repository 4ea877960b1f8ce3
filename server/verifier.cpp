#include "verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace board {

namespace {

constexpr size_t most_output = 256 * 1024; // far more than a 1 MiB recording's games need
constexpr size_t most_errors = 4096;
constexpr rlim_t most_descriptors = 16; // its three and a few: a shell needs some
// The exit status that puts the blame on the recording; another non-zero status counts as a
// failure of the verifier itself.
constexpr int malformed_status = 2;
constexpr const char* program_prefix = "glouto: ";
constexpr const char* input_name = "standard input:";

using Clock = std::chrono::steady_clock;

// In each pair [0] is the read end and [1] the write end. The value -1 marks an end that is not
// open, so close_all also works after make has failed halfway.
struct Pipes {
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    bool make() {
        // O_CLOEXEC keeps these ends out of other programs that the server may start meanwhile; a
        // stray copy of a write end would keep the pipe from reaching its end.
        return pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 &&
               pipe2(err, O_CLOEXEC) == 0;
    }
    void close_all() {
        for (int* p : {in, out, err}) {
            for (int i = 0; i < 2; ++i) {
                if (p[i] >= 0) close(p[i]);
                p[i] = -1;
            }
        }
    }
};

void limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit l{soft, hard};
    setrlimit(resource, &l);
}

// In the child, between vfork and exec: system calls only, no memory of the server changed.
// It dies with the thread that started it: a board or a verifier worker killed in the middle of
// a replay leaves no replay behind (one that only waits would outlive any limit on its time).
[[noreturn]] void become_verifier(const Pipes& p, const char* const* argv,
                                  const VerifierLimits& limits, pid_t parent) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127); // the parent died before the line above
    if (dup2(p.in[0], 0) < 0 || dup2(p.out[1], 1) < 0 || dup2(p.err[1], 2) < 0) _exit(127);
    const auto cpu = static_cast<rlim_t>(limits.cpu_seconds);
    limit(RLIMIT_CPU, cpu, cpu + 1);
    if (limits.memory_bytes != 0) limit(RLIMIT_AS, limits.memory_bytes, limits.memory_bytes);
    limit(RLIMIT_FSIZE, 0, 0);
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_NOFILE, most_descriptors, most_descriptors);
    close_range(3, ~0u, 0);
    const char* const no_environment[] = {nullptr};
    execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(no_environment));
    _exit(127);
}

struct Exchange {
    std::string out, err;
    bool timed_out = false, overflowed = false;
};

// Reads what is there from `fd` into `into`, up to `most`; false once the pipe is closed.
bool drain(int& fd, std::string& into, size_t most, bool& overflowed) {
    char buffer[16384];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    // End of file and a real read error are treated alike. Since `fd` is a reference, the -1 also
    // tells the loop in talk that this output is finished.
    if (n <= 0) {
        close(fd);
        fd = -1;
        return false;
    }
    into.append(buffer, static_cast<size_t>(n));
    // The chunk is kept whole, so the text can pass `most` by up to one buffer before the loop
    // stops.
    if (into.size() > most) overflowed = true;
    return true;
}

// Writes the recording to the child and reads its answers until both its outputs close, the
// wall-clock limit passes or it says too much.
Exchange talk(int in, int out, int err, const std::string& recording, int wall_seconds) {
    Exchange x;
    size_t written = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(wall_seconds);
    // With nothing to send, the input closes at once so that the child sees its end.
    if (recording.empty()) {
        close(in);
        in = -1;
    }
    while ((out >= 0 || err >= 0) && !x.overflowed) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            x.timed_out = true;
            break;
        }
        // Closed ends stay in the array as -1, and poll skips negative descriptors.
        pollfd fds[3] = {{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}};
        const int ready = poll(fds, 3, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) break;
        // After an interruption or a timeout the loop starts again and works out the time left
        // from the fixed deadline, so that signals cannot extend it.
        if (ready <= 0) continue;
        if (in >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            // A pipe may take only part of the data, and `written` remembers where to go on. With
            // SIGPIPE ignored, a child that has closed its input shows up as a write error; the
            // input is then closed while its answers are still read.
            const ssize_t n = write(in, recording.data() + written, recording.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == recording.size()) {
                close(in);
                in = -1;
            }
        }
        if (out >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
            drain(out, x.out, most_output, x.overflowed);
        if (err >= 0 && (fds[2].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
            drain(err, x.err, most_errors, x.overflowed);
    }
    for (int fd : {in, out, err}) {
        if (fd >= 0) close(fd);
    }
    return x;
}

int wait_for(pid_t pid) {
    int status = 0;
    // Retried when a signal interrupts the wait, as the child must be reaped to give its status
    // and not linger as a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// "glouto: standard input:3: unknown event 'x'" as "line 3: unknown event 'x'".
std::string reason_of(const std::string& err) {
    std::string line = err.substr(0, err.find('\n'));
    if (line.rfind(program_prefix, 0) == 0) line = line.substr(std::strlen(program_prefix));
    if (line.rfind(input_name, 0) == 0) {
        line = line.substr(std::strlen(input_name));
        if (!line.empty() && line[0] >= '0' && line[0] <= '9')
            line = "line " + line;
        else if (!line.empty() && line[0] == ' ')
            line = line.substr(1);
    }
    return line.empty() ? "not a recording" : line;
}

bool parse_game(const std::string& line, VerifiedGame& g) {
    // Room for the five letters that the scan accepts at most, enough for "false", and the final
    // zero.
    char assisted[8] = {};
    // Stays -1 unless the scan gets past the closing brace. Comparing it with the line's length
    // then rejects trailing text, which the count of six fields alone would let through.
    int used = -1;
    if (std::sscanf(line.c_str(),
                    "{\"game\":%u,\"score\":%u,\"level\":%u,\"start\":%u,\"end\":%u,"
                    "\"assisted\":%5[a-z]}%n",
                    &g.number, &g.score, &g.level, &g.start, &g.end, assisted, &used) != 6 ||
        used < 0 || static_cast<size_t>(used) != line.size())
        return false;
    g.assisted = std::strcmp(assisted, "true") == 0;
    return g.assisted || std::strcmp(assisted, "false") == 0;
}

// {"frames":N,"games":K,"settings":"..."}, with "unfinished":U before the settings when a game
// was still in progress where the replay stopped.
bool parse_summary(const std::string& line, uint32_t& frames, uint32_t& games) {
    int used = -1;
    uint32_t unfinished = 0;
    std::sscanf(line.c_str(), "{\"frames\":%u,\"games\":%u,\"settings\":\"%n", &frames, &games,
                &used);
    if (used < 0)
        std::sscanf(line.c_str(), "{\"frames\":%u,\"games\":%u,\"unfinished\":%u,\"settings\":\"%n",
                    &frames, &games, &unfinished, &used);
    return used > 0 && line.size() >= 2 && line.compare(line.size() - 2, 2, "\"}") == 0;
}

} // namespace

// On false, the games and frames in `v` may hold what was read before the fault, so the caller
// must not use them.
bool parse_verdict(const std::string& output, Verdict& v) {
    v.games.clear();
    size_t at = 0;
    std::vector<std::string> lines;
    while (at < output.size()) {
        const size_t end = output.find('\n', at);
        if (end == std::string::npos) return false; // every line ends
        lines.push_back(output.substr(at, end - at));
        at = end + 1;
    }
    if (lines.empty()) return false;
    uint32_t games = 0;
    // The last line is the summary, and its count must match the lines before it: three lines need
    // a count of 2.
    if (!parse_summary(lines.back(), v.frames, games) || games != lines.size() - 1) return false;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        VerifiedGame g;
        // The games must be numbered 1, 2, 3 and so on in the order of their lines.
        if (!parse_game(lines[i], g) || g.number != i + 1) return false;
        v.games.push_back(g);
    }
    v.output = output;
    return true;
}

const VerifiedGame* best_game(const Verdict& v) {
    const VerifiedGame* best = nullptr;
    for (const VerifiedGame& g : v.games) {
        // The strict comparison keeps the earlier of equal scores: 500, 900, 900 gives the second
        // game. The pointer leads into `v.games` and lasts only as long as that vector is
        // unchanged.
        if (best == nullptr || g.score > best->score) best = &g;
    }
    return best;
}

Verdict Verifier::verify(const std::string& recording) const {
    Verdict v;
    // Prepared before the vfork: the child only sets its limits and execs.
    const std::string frames = std::to_string(longest_play + 1);
    const char* const argv[] = {program_.c_str(), "--verify",     "-",
                                "--frames",       frames.c_str(), nullptr};
    Pipes p;
    if (!p.make()) {
        v.message = std::string("no pipe for the verifier: ") + std::strerror(errno);
        p.close_all();
        return v;
    }
    // vfork: the child borrows the server's memory until it execs, so that starting it copies
    // no page table; a fork would hold up every thread of the server for that copy.
    const pid_t parent = getpid();
    const pid_t pid = vfork();
    if (pid < 0) {
        v.message = std::string("the verifier cannot start: ") + std::strerror(errno);
        p.close_all();
        return v;
    }
    if (pid == 0) become_verifier(p, argv, limits_, parent);
    if (!started(pid)) kill(-pid, SIGKILL);
    for (int fd : {p.in[0], p.out[1], p.err[1]}) close(fd);
    for (int fd : {p.in[1], p.out[0], p.err[0]}) fcntl(fd, F_SETFL, O_NONBLOCK);
    const Exchange x = talk(p.in[1], p.out[0], p.err[0], recording, limits_.wall_seconds);
    if (x.timed_out || x.overflowed) kill(-pid, SIGKILL);
    const int status = wait_for(pid);
    ended(pid);
    if (x.timed_out) {
        v.message = "the verifier took more than " + std::to_string(limits_.wall_seconds) + " s";
    } else if (x.overflowed) {
        v.message = "the verifier said too much";
    } else if (WIFSIGNALED(status)) {
        v.message = std::string("the verifier was stopped by ") + strsignal(WTERMSIG(status));
    } else if (WEXITSTATUS(status) == malformed_status) {
        v.kind = Verdict::Kind::malformed;
        v.message = reason_of(x.err);
    } else if (WEXITSTATUS(status) != 0) {
        v.message = "the verifier failed (status " + std::to_string(WEXITSTATUS(status)) + ")";
    } else if (!parse_verdict(x.out, v)) {
        v.message = "the verifier's answer cannot be read";
    } else {
        v.kind = Verdict::Kind::verified;
    }
    return v;
}

// False when the board is leaving: the verifier is then killed at once.
bool Verifier::started(pid_t pid) const {
    std::lock_guard<std::mutex> hold(running_lock_);
    running_.insert(pid);
    return !stopped_;
}

void Verifier::ended(pid_t pid) const {
    std::lock_guard<std::mutex> hold(running_lock_);
    running_.erase(pid);
}

void Verifier::stop_all() const {
    std::lock_guard<std::mutex> hold(running_lock_);
    stopped_ = true;
    for (const pid_t pid : running_) kill(-pid, SIGKILL);
}

} // namespace board
