// A real glouto-board for the tests: started on a free port of 127.0.0.1 with a database of the
// test's own, spoken to over HTTP by a small client of the tests' own, which can also send what
// no client library would (bytes one at a time, from another address of 127/8, pipelined).
#pragma once
#include <strings.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"

namespace board_test {

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};
using Headers = std::multimap<std::string, std::string, NoCase>;

struct Answer {
    int status = -1; // -1: no answer (the connection failed or closed)
    std::string body;
    std::string content_type;
    Headers headers;
};

// One connection to the board, from `source` (any address of 127/8).
class Connection {
  public:
    explicit Connection(int port, const std::string& source = "127.0.0.1");
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return fd_ >= 0; }
    // False once the board has closed the connection.
    bool send(const std::string& bytes);
    // The next answer on the connection (the body read by its Content-Length); a HEAD's has
    // none to read.
    Answer read_answer(bool head = false);
    // Whether the board closes the connection (an end or a reset) within the tests' guard,
    // whatever it sends before.
    bool closed_by_board();

  private:
    bool fill(); // more bytes into pending_; false at the end
    int fd_ = -1;
    std::string pending_;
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
