// The board's transport against slow and hostile clients, on a real glouto-board: crowds of slow
// or silent connections from one address hold back no reader from another, a client that stalls
// is let go, SIGTERM leaves promptly once what is under way is answered, a request's head is
// bounded, the body is the recording whatever its type, pipelined requests are each answered in
// order, and what the transport answers of itself is one JSON line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server/board_server.h"
#include "support/files.h"

namespace {

using board_test::Answer;
using board_test::BoardServer;
using board_test::Connection;
using board_test::data_file;
using namespace std::chrono_literals;

// The guard against a board that never lets go: far past every deadline it has.
constexpr auto guard = 60s;
const std::string json = "application/json";
const std::string top_request = "GET /api/top HTTP/1.1\r\nHost: board\r\n\r\n";

bool is_json_error(const Answer& a) {
    return a.content_type == json &&
           std::regex_match(a.body, std::regex(R"(\{"error":"[^\n]*"\}\n)"));
}

// Sends a byte at every `every` on each of its connections until stopped or past the guard.
class Trickle {
  public:
    Trickle(std::vector<Connection*> connections, std::chrono::milliseconds every)
        : thread_([this, connections, every] { run(connections, every); }) {}
    ~Trickle() { stop(); }
    // True while it still sends: the guard has not passed.
    bool going() const { return !expired_; }
    void stop() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopped_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

  private:
    void run(const std::vector<Connection*>& connections, std::chrono::milliseconds every) {
        const auto until = std::chrono::steady_clock::now() + test_process::limit(guard);
        std::unique_lock<std::mutex> hold(lock_);
        while (!stopped_) {
            for (Connection* c : connections) c->send("a");
            if (wake_.wait_until(hold, std::min(until, std::chrono::steady_clock::now() + every),
                                 [this] { return stopped_; }))
                return;
            if (std::chrono::steady_clock::now() >= until) break;
        }
        expired_ = true;
    }
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::atomic<bool> expired_{false};
    std::thread thread_;
};

std::vector<std::unique_ptr<Connection>> open_connections(int port, int count) {
    std::vector<std::unique_ptr<Connection>> all;
    for (int i = 0; i < count; ++i) all.push_back(std::make_unique<Connection>(port));
    return all;
}

std::vector<Connection*> pointers(const std::vector<std::unique_ptr<Connection>>& all) {
    std::vector<Connection*> out;
    for (const auto& c : all) out.push_back(c.get());
    return out;
}

// 130 connections from 127.0.0.1 that send a request a byte every 3 s and 130 that send nothing:
// a reader from 127.0.0.2 has its answer while they are all open.
TEST(BoardTransport, SlowAndSilentCrowdsHoldBackNoReaderFromElsewhere) {
    BoardServer board({"--rate", "0"});
    ASSERT_TRUE(board.started()) << board.process().err();
    auto slow = open_connections(board.port(), 130);
    const auto silent = open_connections(board.port(), 130);
    for (auto& c : slow) c->send("GET /api/top HTTP/1.1\r\nX-Slow: ");
    Trickle trickle(pointers(slow), 3s);
    Connection reader(board.port(), "127.0.0.2");
    ASSERT_TRUE(reader.connected());
    ASSERT_TRUE(reader.send(top_request));
    const Answer a = reader.read_answer();
    EXPECT_TRUE(trickle.going()) << "the reader was answered only once the crowd stopped";
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "[]\n");
}

// Each client stalls at a different point of its request, or after it, and goes on sending a
// byte a second where it stalls: the board closes each connection while it still trickles.
TEST(BoardTransport, AClientThatStallsIsLetGo) {
    BoardServer board({"--rate", "0"});
    ASSERT_TRUE(board.started()) << board.process().err();
    struct Case {
        const char* what;
        std::string sent; // at once
        bool read_answer; // an answer to read before stalling
        bool trickles;    // a byte a second after it
    } cases[] = {
        {"sends nothing", "", false, false},
        {"its headers a byte a second", "GET /api/top HTTP/1.1\r\nX-Slow: ", false, true},
        {"its body a byte a second",
         "POST /api/games?name=a HTTP/1.1\r\nHost: board\r\nContent-Length: 100000\r\n\r\n", false,
         true},
        {"nothing after its answer", top_request, true, false},
    };
    std::vector<std::future<std::string>> results;
    for (const Case& c : cases) {
        results.push_back(std::async(std::launch::async, [&board, c] {
            Connection connection(board.port());
            if (!connection.connected() || !connection.send(c.sent))
                return std::string("no connection");
            if (c.read_answer && connection.read_answer().status != 200)
                return std::string("no answer");
            std::vector<Connection*> trickling;
            if (c.trickles) trickling.push_back(&connection);
            Trickle trickle(trickling, 1s);
            const bool closed = connection.closed_by_board();
            if (!closed) return std::string("never closed");
            return std::string(!c.trickles || trickle.going() ? "" : "closed once it stopped");
        }));
    }
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].get(), "") << cases[i].what;
}

// A stand-in verifier that says it has started, then waits for the test's word, or forever.
std::string waiting_verifier(const std::string& started, const std::string& go) {
    const std::string path = test_files::temp_path("waiting_verifier.sh");
    test_files::write_file(
        path, "#!/bin/sh\n/bin/cat > /dev/null\n: > '" + started + "'\nwhile [ ! -e '" + go +
                  "' ]; do /bin/sleep 0.05; done\n"
                  "echo '{\"game\":1,\"score\":7,\"level\":1,\"start\":21,"
                  "\"end\":90,\"assisted\":false}'\n"
                  "echo '{\"frames\":90,\"games\":1,\"settings\":\"nosound\"}'\n");
    chmod(path.c_str(), 0755);
    return path;
}

bool wait_for_file(const std::string& path) {
    const auto until = std::chrono::steady_clock::now() + test_process::limit(guard);
    while (access(path.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool refuses_connections(int port) {
    const auto until = std::chrono::steady_clock::now() + test_process::limit(guard);
    while (Connection(port, "127.0.0.2").connected()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// SIGTERM while slow clients trickle and a submission is being verified: the board stops
// accepting and closes the slow ones at once, answers the submission when its verifier ends,
// and leaves with status 0; a verifier that does not end within the board's grace is killed,
// and the board leaves all the same.
TEST(BoardTransport, SigtermLeavesPromptlyAndAnswersWhatIsUnderWay) {
    struct Case {
        const char* what;
        bool verifier_ends;
        int status; // the submission's answer; -1: none
    } cases[] = {
        {"a verifier that ends", true, 201},
        {"a verifier that never ends", false, -1},
    };
    for (const Case& c : cases) {
        const std::string started = test_files::temp_path("verifier_started");
        const std::string go = test_files::temp_path("verifier_go");
        for (const std::string& f : {started, go}) std::remove(f.c_str());
        BoardServer board({"--rate", "0", "--glouto", waiting_verifier(started, go)});
        ASSERT_TRUE(board.started()) << board.process().err();
        auto slow = open_connections(board.port(), 20);
        for (auto& s : slow) s->send("GET /api/top HTTP/1.1\r\nX-Slow: ");
        Trickle trickle(pointers(slow), 1s);
        auto submission = std::async(std::launch::async, [&board] {
            return board.post("/api/games?name=a", "20 tap space\n");
        });
        ASSERT_TRUE(wait_for_file(started)) << c.what;
        board.process().signal(SIGTERM);
        ASSERT_TRUE(refuses_connections(board.port())) << c.what;
        for (auto& s : slow) EXPECT_TRUE(s->closed_by_board()) << c.what;
        EXPECT_TRUE(trickle.going()) << c.what;
        if (c.verifier_ends) test_files::write_file(go, "");
        const Answer a = submission.get();
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        ASSERT_TRUE(board.process().wait(test_process::limit(guard))) << c.what;
        EXPECT_EQ(board.process().status(), 0) << c.what << ": " << board.process().err();
    }
}

// 32 connections of one address whose submissions wait for their verifier: a 33rd from that
// address is closed at once, unanswered, while another address is answered; once the verifier
// goes on, each of the 32 has its answer.
TEST(BoardTransport, AnAddressHoldsAtMost32Connections) {
    const std::string started = test_files::temp_path("verifier_started");
    const std::string go = test_files::temp_path("verifier_go");
    for (const std::string& f : {started, go}) std::remove(f.c_str());
    BoardServer board({"--rate", "0", "--workers", "1", "--queue", "40", "--glouto",
                       waiting_verifier(started, go)});
    ASSERT_TRUE(board.started()) << board.process().err();
    std::vector<std::unique_ptr<Connection>> held;
    for (int i = 0; i < 32; ++i) {
        held.push_back(std::make_unique<Connection>(board.port(), "127.0.0.3"));
        const std::string body = "# " + std::to_string(i) + "\n20 tap space\n";
        ASSERT_TRUE(held.back()->send("POST /api/games?name=a HTTP/1.1\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body));
    }
    ASSERT_TRUE(wait_for_file(started));
    Connection over(board.port(), "127.0.0.3");
    over.send(top_request);
    EXPECT_EQ(over.read_answer().status, -1);
    Connection elsewhere(board.port(), "127.0.0.4");
    ASSERT_TRUE(elsewhere.send(top_request));
    EXPECT_EQ(elsewhere.read_answer().status, 200);
    test_files::write_file(go, "");
    for (auto& c : held) EXPECT_EQ(c->read_answer().status, 201);
}

// Sends the head a header at a time while the answer is read: the board may answer and close
// long before the last one is sent.
Answer answer_to_head(int port, const std::string& request_line, int headers, size_t header_bytes) {
    Connection c(port);
    std::thread sender([&] {
        if (!c.send(request_line)) return;
        const std::string line = "X-Pad: " + std::string(header_bytes - 9, 'p') + "\r\n";
        for (int i = 0; i < headers; ++i) {
            if (!c.send(line)) return;
        }
        c.send("\r\n");
    });
    const Answer a = c.read_answer();
    sender.join();
    return a;
}

long peak_memory_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Up to 100 headers in up to 64 KiB; past either, 431 and one JSON line, and 40,000 headers of
// 1 KB leave the board's memory as it was.
TEST(BoardTransport, AHeadIsBoundedInHeadersAndBytes) {
    BoardServer board({"--rate", "0"});
    ASSERT_TRUE(board.started()) << board.process().err();
    const std::string line = "GET /api/top HTTP/1.1\r\nHost: board\r\n";
    struct Case {
        const char* what;
        int headers; // beside Host
        size_t bytes;
        int status;
    } cases[] = {
        {"99 short headers: 100 in all", 99, 20, 200},
        {"100 short headers: 101 in all", 100, 20, 431},
        {"30 headers of 2 KB: some 60 KiB", 30, 2000, 200},
        {"40 headers of 2 KB: some 80 KiB", 40, 2000, 431},
        {"40,000 headers of 1 KB", 40000, 1000, 431},
    };
    long before = 0;
    for (const Case& c : cases) {
        // The peak once the board has answered heads of every other size.
        if (c.headers == 40000) before = peak_memory_kb(board.process().pid());
        const Answer a = answer_to_head(board.port(), line, c.headers, c.bytes);
        EXPECT_EQ(a.status, c.status) << c.what;
        if (c.status == 431) {
            EXPECT_TRUE(is_json_error(a)) << c.what << ": " << a.body;
        }
    }
    const long after = peak_memory_kb(board.process().pid());
    ASSERT_GT(before, 0);
    // The head is read into a buffer bounded by its limit: far less than the 40 MB sent. (A
    // sanitizer's allocator keeps what is freed in quarantine, so there memory is no measure.)
    if (test_process::slowdown() == 1) {
        EXPECT_LT(after - before, 4 * 1024) << before << " kB before, " << after << " kB after";
    }
}

// The body is the recording whatever its type says: a form's type never has it parsed, and a
// real form is then a malformed recording.
TEST(BoardTransport, TheBodyIsTheRecordingWhateverItsType) {
    BoardServer board({"--rate", "0"});
    ASSERT_TRUE(board.started()) << board.process().err();
    const std::string game = data_file("round_caught_at_the_house.txt");
    const std::string form = "--x\r\nContent-Disposition: form-data; name=\"f\"; filename=\"r.txt\""
                             "\r\nContent-Type: text/plain\r\n\r\n" +
                             game + "\r\n--x--\r\n";
    struct Case {
        const char* type;
        std::string body;
        int status;
    } cases[] = {
        {"application/x-www-form-urlencoded", "# urlencoded\n" + game, 201},
        {"multipart/form-data; boundary=x", "# multipart\n" + game, 201},
        {"multipart/form-data", "# multipart, no boundary\n" + game, 201},
        {"multipart/form-data; boundary=x", form, 400},
    };
    for (const Case& c : cases) {
        const Answer a = board.post("/api/games?name=Zoe", c.body, c.type);
        EXPECT_EQ(a.status, c.status) << c.type << ": " << a.body;
    }
    const Answer refused =
        board.post("/api/games?name=Zoe", form, "multipart/form-data; boundary=x");
    EXPECT_EQ(refused.body.rfind("{\"error\":\"not a recording: line 1: ", 0), 0u) << refused.body;
}

// Three requests in one write: three answers, in their order.
TEST(BoardTransport, PipelinedRequestsAreEachAnsweredInOrder) {
    BoardServer board({"--rate", "0"});
    ASSERT_TRUE(board.started()) << board.process().err();
    Connection c(board.port());
    ASSERT_TRUE(c.send(top_request + "GET /api/games/99 HTTP/1.1\r\nHost: board\r\n\r\n" +
                       "HEAD /api/top HTTP/1.1\r\nHost: board\r\n\r\n" +
                       "GET /nothing HTTP/1.1\r\nHost: board\r\nConnection: close\r\n\r\n"));
    struct Expected {
        int status;
        std::string body;
        bool head;
    } expected[] = {
        {200, "[]\n", false},
        {404, "{\"error\":\"no game has the id 99\"}\n", false},
        {200, "", true},
        {404, "{\"error\":\"nothing here\"}\n", false},
    };
    for (const Expected& e : expected) {
        const Answer a = c.read_answer(e.head);
        EXPECT_EQ(a.status, e.status) << e.body;
        EXPECT_EQ(a.body, e.body);
    }
    EXPECT_TRUE(c.closed_by_board());
}

// What the transport answers of itself, before any route: one JSON line, and the connection
// closed after it.
TEST(BoardTransport, ARequestThatCannotBeReadIsOneJsonLine) {
    BoardServer board({"--rate", "0"});
    ASSERT_TRUE(board.started()) << board.process().err();
    struct Case {
        const char* what;
        std::string sent;
        int status;
        std::string body;
    } cases[] = {
        {"a length that is no number",
         "POST /api/games?name=a HTTP/1.1\r\nHost: board\r\nContent-Length: abc\r\n\r\n20 tap", 400,
         "{\"error\":\"the request cannot be read\"}\n"},
        {"no request line", "GARBAGE\r\n\r\n", 400, "{\"error\":\"the request cannot be read\"}\n"},
        {"a header without a colon", "GET /api/top HTTP/1.1\r\nno colon\r\n\r\n", 400,
         "{\"error\":\"the request cannot be read\"}\n"},
        {"an address of 8,193 bytes", "GET /" + std::string(8192, 'a') + " HTTP/1.1\r\n\r\n", 414,
         "{\"error\":\"the address is too long\"}\n"},
        {"a declared body over 1 MiB",
         "POST /api/games?name=a HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413,
         "{\"error\":\"the body is over 1 MiB\"}\n"},
        {"a chunked body over 1 MiB",
         "POST /api/games?name=a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n" +
             std::string(1024 * 1024 + 1, '#') + "\r\n0\r\n\r\n",
         413, "{\"error\":\"the body is over 1 MiB\"}\n"},
    };
    for (const Case& c : cases) {
        Connection connection(board.port());
        ASSERT_TRUE(connection.send(c.sent)) << c.what;
        const Answer a = connection.read_answer();
        EXPECT_EQ(a.status, c.status) << c.what;
        EXPECT_EQ(a.body, c.body) << c.what;
        EXPECT_TRUE(is_json_error(a)) << c.what;
        EXPECT_TRUE(connection.closed_by_board()) << c.what;
    }
}

} // namespace
