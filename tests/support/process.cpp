/*
 * Runs programs as child processes with stdin closed off, output sent to files and a time limit
 * kept by polling. A Process forks in its constructor and is reaped once, by running() or by
 * kill_group_and_reap(); from then on status_ is not negative, which stops further signals and
 * waits on a pid the system may have reused. run() covers a program's whole life in one call,
 * while exec_program and wait_child serve callers that fork for themselves.
 */
#include "support/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/files.h"

namespace test_process {

namespace {

// An ended child is noticed about this much late, so measured run times are no finer.
constexpr auto poll_period = 5ms;

// Splits at the first equals sign, so A=b=c sets A to b=c, and A= sets it to an empty value.
// Called after the fork, it leaves the test's own environment alone.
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

// An exit status passes unchanged; death by a signal becomes 128 plus its number, so SIGKILL (9)
// gives 137.
int decode(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

} // namespace

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
    // Numbers the output files, so that several children of one test do not overwrite each
    // other's.
    static int serial = 0;
    ++serial;
    out_path_ = test_files::temp_path("child" + std::to_string(serial) + ".out");
    err_path_ = test_files::temp_path("child" + std::to_string(serial) + ".err");
    std::fflush(nullptr); // or the child would write out what the test has buffered
    began_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        apply_environment(env);
        exec_program(program, args, out_path_, err_path_);
    }
    // Set on both sides, so that a signal to the group cannot come before the child's own call.
    if (pid_ > 0) setpgid(pid_, pid_);
}

// A test that returns early must not leave its program running or unreaped.
Process::~Process() {
    if (pid_ > 0 && status_ < 0) kill_group_and_reap();
}

void Process::kill_group_and_reap() {
    // The negative pid addresses the whole group, including processes the program started. SIGKILL
    // cannot be caught, so the blocking wait below comes to an end.
    kill(-pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
    status_ = decode(raw);
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
}

void Process::signal(int sig) const {
    if (pid_ > 0 && status_ < 0) kill(pid_, sig);
}

void Process::signal_group(int sig) const {
    if (pid_ > 0 && status_ < 0) kill(-pid_, sig);
}

// Not a plain query: the call that finds the child ended also reaps it and records its status and
// run time.
bool Process::running() {
    if (pid_ <= 0) return false;
    if (status_ >= 0) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
    status_ = decode(raw);
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    return false;
}

// False has two causes, a fork that failed or a limit that passed; only the second sets
// timed_out_.
bool Process::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            timed_out_ = true;
            kill_group_and_reap();
            return false;
        }
        std::this_thread::sleep_for(poll_period);
    }
    return true;
}

std::string Process::out() const {
    return test_files::read_file(out_path_);
}
std::string Process::err() const {
    return test_files::read_file(err_path_);
}

char Process::state() const {
    const std::string stat = test_files::read_file("/proc/" + std::to_string(pid_) + "/stat");
    const auto paren = stat.rfind(')'); // the command name may hold spaces
    if (paren == std::string::npos || paren + 2 >= stat.size()) return '?';
    // In "12 (my prog) S 1" the state letter S stands two places after the last parenthesis.
    return stat[paren + 2];
}

Result run(const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::string>& env, std::chrono::milliseconds limit) {
    Process p(program, args, env);
    Result r;
    r.timed_out = !p.wait(limit);
    // Replaces the 137 of the kill with a value of its own, which callers can compare against.
    r.status = r.timed_out ? timed_out_status : p.status();
    r.seconds = p.seconds();
    r.out = p.out();
    r.err = p.err();
    return r;
}

void exec_program(const std::string& program, const std::vector<std::string>& args,
                  const std::string& out_path, const std::string& err_path) {
    if (!freopen("/dev/null", "r", stdin) || !freopen(out_path.c_str(), "w", stdout) ||
        !freopen(err_path.c_str(), "w", stderr)) {
        // _exit skips the exit handlers and static destructors the child has inherited from the
        // test process.
        _exit(127);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv keeps the current environment, so variables set after the fork reach the program. It
    // returns only on failure.
    execv(program.c_str(), argv.data());
    _exit(127);
}

int wait_child(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int raw = 0;
    while (waitpid(pid, &raw, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            // A child that has not yet become a group leader is still in the test's group, so the
            // group is signalled only once it is the child's own; the next kill reaches the child
            // either way.
            if (getpgid(pid) == pid) kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            return timed_out_status;
        }
        std::this_thread::sleep_for(poll_period);
    }
    return decode(raw);
}

// GCC announces AddressSanitizer with a macro, Clang through __has_feature. That test sits in a
// nested condition because a compiler without it could not parse the expression.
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

// Four minutes stay four in a plain build and become 32 under AddressSanitizer.
std::chrono::milliseconds limit(std::chrono::milliseconds base) {
    return std::chrono::milliseconds(
        static_cast<long long>(static_cast<double>(base.count()) * slowdown()));
}

} // namespace test_process
