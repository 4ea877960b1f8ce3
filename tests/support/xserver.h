// A private X server (Xvfb) for the tests of the window back end: the one way the suite starts
// one. It runs as a test_process::Process, so that it is killed with its group at the end.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"

namespace test_process {

class XServer {
  public:
    // Starts Xvfb on a free display, its screen as Xvfb takes it ("WIDTHxHEIGHTxDEPTH");
    // running() tells whether it did.
    explicit XServer(const std::string& screen = "1600x1200x24");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    static bool installed();
    bool running() const { return !display_.empty(); }
    const std::string& display() const { return display_; } // ":N"
    // What the program needs in its environment to show its window here.
    std::vector<std::string> environment() const;
    // Ends the server at once, as a crash would (SIGKILL), and waits for it: its clients lose
    // their connection.
    void kill();

  private:
    std::unique_ptr<Process> server_;
    std::string display_;
};

} // namespace test_process
