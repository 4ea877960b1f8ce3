// The program as a child process that a test can signal while it runs, an X server of its own
// for the window back end, and the window manager's close request.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/xserver.h"

namespace failure {

using namespace std::chrono_literals;

// The glouto binary, started with these arguments and environment changes ("NAME=value", or
// "NAME" alone to unset) as a test_process::Process. Killed at destruction if it still runs.
class Child : public test_process::Process {
  public:
    explicit Child(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
        : Process(GLOUTO_BINARY, args, env) {}
};

// Polls `ready` every 10 ms until it holds or `limit` has passed.
bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit);

using test_process::XServer;

// Sends the window titled `title` on `display` what a window manager sends when the user clicks
// its close button (WM_DELETE_WINDOW). False when no such window is there.
bool close_window(const std::string& display, const std::string& title);

// Gives the window titled `title` on `display` the keyboard focus and sends it a key going down
// or up, by its X key name ("Shift_L", "Home", "F12"). False when no such window is there.
// Whether a window's title is the window `title`: that name alone, or followed by " - " and more.
bool title_names(const std::string& shown, const std::string& title);

bool send_key(const std::string& display, const std::string& title, const std::string& key,
              bool down);

// The titles of every window on `display`.
std::vector<std::string> window_titles(const std::string& display);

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
