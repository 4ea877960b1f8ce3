// A child process for the tests: started from a program path with arguments and environment
// changes, in a process group of its own, stdin closed, stdout and stderr captured to files of
// the test's temporary folder. Every wait has a time limit: past it the whole group is killed, so
// a hung program (or an X server it started) never holds up the suite.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace test_process {

using namespace std::chrono_literals;

// The exit status a run reports when its time limit killed it.
constexpr int timed_out_status = 124;

class Process {
  public:
    // `env` entries are "NAME=value", or "NAME" alone to unset it.
    Process(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env = {});
    ~Process(); // kills the group if the process still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; } // also the process group's id; -1 if it did not start
    void signal(int sig) const;        // to the process itself
    void signal_group(int sig) const;  // to the process and whatever it started

    // Waits for the end; false when it has not ended within `limit`: the group is then killed.
    bool wait(std::chrono::milliseconds limit);
    bool running(); // true until the process has ended (reaps it when it has)
    bool timed_out() const { return timed_out_; }
    int status() const { return status_; }      // exit status, or 128 + signal; -1 while running
    double seconds() const { return seconds_; } // from the start to the end
    std::string out() const;
    std::string err() const;
    // The process state letter of /proc/PID/stat ('R', 'S', ...), '?' once it is gone.
    char state() const;

  private:
    void kill_group_and_reap();
    pid_t pid_ = -1;
    int status_ = -1;
    bool timed_out_ = false;
    double seconds_ = 0;
    std::chrono::steady_clock::time_point began_;
    std::string out_path_, err_path_;
};

struct Result {
    int status = -1; // exit status, 128 + signal, or timed_out_status
    std::string out, err;
    bool timed_out = false;
    double seconds = 0;
};

// Runs a program to its end, or until `limit`.
Result run(const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::string>& env, std::chrono::milliseconds limit);

// In a child process a test forked itself: stdin closed, stdout and stderr to these files, then
// the program with these arguments. Never returns.
[[noreturn]] void exec_program(const std::string& program, const std::vector<std::string>& args,
                               const std::string& out_path, const std::string& err_path);

// For a child a test forks itself (a pipe, a namespace, a limit of its own): waits for it until
// `limit`, then kills it (its group too when it leads one). Returns its exit status or
// 128 + signal, and timed_out_status when the limit killed it.
int wait_child(pid_t pid, std::chrono::milliseconds limit);

// Under the sanitizers programs run several times slower; time limits grow by this factor.
double slowdown();
// `base` grown by slowdown().
std::chrono::milliseconds limit(std::chrono::milliseconds base);

} // namespace test_process
