// The program as a child process that a test can signal while it runs, an X server of its own
// for the window back end, and the window manager's close request.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace failure {

using namespace std::chrono_literals;

// The glouto binary, started with these arguments and environment changes ("NAME=value", or
// "NAME" alone to unset); stdin closed, stdout and stderr to files. Killed at destruction if it
// still runs.
class Child {
  public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int sig) const;
    // Waits for the end; false when it has not ended within `limit` (it is then killed).
    bool wait(std::chrono::milliseconds limit);
    int status() const { return status_; } // exit status, or 128 + signal
    std::string out() const;
    std::string err() const;
    // The process state letter of /proc/PID/stat ('R', 'S', ...), '?' once it is gone.
    char state() const;

  private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string out_path_, err_path_;
};

// Polls `ready` every 10 ms until it holds or `limit` has passed.
bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit);

// An Xvfb server on a free display, for as long as the object lives.
class XServer {
  public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& display() const { return display_; } // ":N"
    // What the program needs in its environment to show its window here.
    std::vector<std::string> environment() const;

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// Sends the window titled `title` on `display` what a window manager sends when the user clicks
// its close button (WM_DELETE_WINDOW). False when no such window is there.
bool close_window(const std::string& display, const std::string& title);

// The last complete lines of a file that another process is writing.
std::vector<std::string> complete_lines(const std::string& path);

// What a normal exit prints on stdout.
inline const std::string farewell = "A plus tard, merci.\n";

// A file of tests/data.
std::string data(const std::string& name);

// A WAV file whose header was written again at the end: both sizes match the file.
void expect_finalised_wav(const std::string& path, const std::string& what);

// The normal exit path: status 0, the farewell, and the sound card not left playing.
void expect_normal_exit(const Child& child, const std::string& what);
// The normal exit path of a run stopped while it waited to write the snapshot `snap` (a FIFO
// nobody reads): the farewell, one line saying the snapshot was not written, status 1.
void expect_exit_with_snapshot_stopped(const Child& child, const std::string& snap,
                                       const std::string& what);

} // namespace failure
