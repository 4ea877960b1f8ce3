// Running the real program for end-to-end tests, and reading its trace.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "support/files.h"

namespace e2e {

struct Result {
    int status = -1; // exit status of the process
    std::string out, err;
};

// Runs the glouto binary with these arguments (and extra environment "NAME=value" entries,
// "NAME" alone to unset one); stdin is closed. A run past four minutes (longer under the
// sanitizers) is killed and fails the test. See support/process.h for more control.
Result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

using test_files::read_file;
using test_files::temp_path;
using test_files::write_file;

// Runs the glouto binary as a user whom file permissions bind: the test's own user, or `nobody`
// when the tests run as root (root passes every permission). The binary runs from the build, or
// from a copy in the test's folder when that user cannot reach the build, with a settings folder
// of that user's; the files the run must reach are the test's to give to that user (hand_over).
Result run_unprivileged(const std::vector<std::string>& args);
// Gives a file or folder of the test's folder to the user of run_unprivileged, and lets that
// user through the folders above it up to the temporary folder. Nothing when not root.
void hand_over(const std::string& path);

// In a child process: stdin closed, stdout and stderr to these files, then the glouto binary
// with these arguments. Never returns.
[[noreturn]] void exec_glouto(const std::vector<std::string>& args, const std::string& out_path,
                              const std::string& err_path);

// One line of the trace. Values are looked up by key; arrays by index.
class TraceLine {
  public:
    explicit TraceLine(std::string text);
    long num(const std::string& key) const;                       // a number field
    std::string str(const std::string& key) const;                // a string field ("" for null)
    std::vector<std::string> items(const std::string& key) const; // an array, items as text
    long item(const std::string& key, size_t index) const;        // a number in an array
    // ghosts[i] (0-based) as its eight items.
    std::vector<std::string> ghost(size_t index) const;
    const std::string& text() const { return text_; }

  private:
    std::string raw(const std::string& key) const;
    std::string text_;
};

std::vector<TraceLine> read_trace(const std::string& path);

// Splits a JSON array text "[a,b,[c,d]]" into its top-level items.
std::vector<std::string> split_array(const std::string& array);

} // namespace e2e
