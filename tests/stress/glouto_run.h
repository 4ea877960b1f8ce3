// Running the program for the stress tests, on test_process::Process: with a time limit (a run
// that hangs is killed and reported instead of holding up the whole suite), headless or on a
// private X server, with its trace read through a pipe as it is written.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace stress {

struct Run : e2e::Result {
    bool timed_out = false;
    double seconds = 0; // wall-clock time the run took
};

// Runs `program` with `args` and extra environment entries ("NAME=value", or "NAME" to unset);
// stdin is closed; stdout and stderr are captured. After `limit_seconds` the process group is
// killed and `timed_out` set. `started`, when given, is told the process id once it runs.
Run run_command(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env, double limit_seconds,
                const std::function<void(int pid)>& started = {});

// The glouto binary, headless or not, with a time limit.
Run run_glouto(const std::vector<std::string>& args, double limit_seconds,
               const std::vector<std::string>& env = {});

// The glouto binary on a private X server of its own (test_process::XServer), with a dummy
// audio driver unless `env` says otherwise. Status 77: no X server.
constexpr int no_x_server_status = 77;
Run run_glouto_on_xvfb(const std::vector<std::string>& args, double limit_seconds,
                       const std::vector<std::string>& env = {},
                       const std::function<void(int pid)>& started = {});

// As above, with "--trace" to a pipe: each trace line is handed to `line` as the program writes
// it (on another thread), so that a run of a million frames needs no trace file on disk.
using TraceReader = std::function<void(const std::string& line)>;
Run run_glouto_traced(const std::vector<std::string>& args, double limit_seconds,
                      const TraceReader& line, bool on_xvfb = false,
                      const std::vector<std::string>& env = {});

// With a trace: sends `signal` to the program (not to its X server) at
// the first trace line for which `when` holds; the program has gone on a little by the time it
// arrives. The trace is a file read as it grows, so that the signal never finds the program
// waiting for the reader (a stop then says that output was not written whole).
Run run_glouto_signalled(const std::vector<std::string>& args, double limit_seconds,
                         const std::function<bool(const std::string& line)>& when, int signal,
                         const TraceReader& line, bool on_xvfb = false);

bool xvfb_installed();

// Under the sanitizers the program runs several times slower; time limits grow by this factor.
double slowdown();

} // namespace stress
