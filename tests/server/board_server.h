// A real glouto-board for the tests: started on a free port of 127.0.0.1 with a database of the
// test's own, spoken to over HTTP.
#pragma once
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"

namespace board_test {

struct Answer {
    int status = -1; // -1: no answer (the connection failed)
    std::string body;
    std::string content_type;
    httplib::Headers headers;
};

class BoardServer {
  public:
    // `args` after the port, the database and the verifier's settings; `database` empty: a new
    // one in the test's folder. `launcher`: a program and its arguments that start the board
    // (such as prlimit, to give it a limit).
    explicit BoardServer(const std::vector<std::string>& args = {}, std::string database = "",
                         const std::vector<std::string>& launcher = {});
    ~BoardServer();
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;

    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    const std::string& database() const { return database_; }
    test_process::Process& process() { return *process_; }

    Answer get(const std::string& path) const;
    Answer post(const std::string& path, const std::string& body,
                const std::string& type = "text/plain") const;
    Answer request(const std::string& method, const std::string& path) const;

  private:
    std::string database_;
    std::unique_ptr<test_process::Process> process_;
    int port_ = -1;
};

// A file of tests/data, whole.
std::string data_file(const std::string& name);

// The verifier stand-in (tests/probe/verifier_stand_in.cpp) as `glouto` in a new folder `name` of
// the test's own, where it leaves its marks: the path to give --glouto.
std::string verifier_stand_in(const std::string& name);
// Waits until the stand-in's folder holds a mark whose name starts with `prefix`, for `limit` at
// most: false if none came.
bool wait_for_mark(const std::string& stand_in, const std::string& prefix,
                   std::chrono::milliseconds limit);
// Makes the mark `name` in the stand-in's folder.
void mark(const std::string& stand_in, const std::string& name);

} // namespace board_test
