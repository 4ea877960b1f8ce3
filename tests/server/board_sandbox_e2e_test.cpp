// The verifier's child process as the board starts it: no environment, no file it may write, a
// few descriptors and none of the board's, a process group of its own, no core, its CPU time and
// address space limited, the recording on its standard input; and killed with whatever it
// started when it runs too long, spins or says too much, the board answering and keeping
// nothing. Stand-in verifiers (shell scripts, and tests/probe/verifier_stand_in.cpp) report what
// they were given.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "server/board_server.h"
#include "support/files.h"

namespace {

using board_test::Answer;
using board_test::BoardServer;
using board_test::verifier_stand_in;

std::string script(const std::string& name, const std::string& body) {
    const std::string path = test_files::temp_path(name);
    test_files::write_file(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

// Exits with the number of the first thing that is not as the board must set it; otherwise
// says a game of 7 points.
std::string checker(bool memory_limited) {
    return script(
        "checker.sh",
        "[ \"$*\" = '--verify - --frames 756001' ] || exit 11\n"
        "[ -z \"$(/usr/bin/env | /bin/grep -v '^PWD=')\" ] || exit 12\n" // the shell's own
        "[ \"$(ulimit -f)\" = 0 ] || exit 13\n"
        "[ \"$(ulimit -n)\" = 16 ] || exit 14\n"
        "[ \"$(ulimit -c)\" = 0 ] || exit 15\n"
        "[ \"$(ulimit -t)\" = 5 ] || exit 16\n" +
            std::string(memory_limited ? "[ \"$(ulimit -v)\" = 524288 ] || exit 17\n" : "") +
            "[ \"$(/bin/cat)\" = '20 tap space' ] || exit 18\n"
            "echo '{\"game\":1,\"score\":7,\"level\":1,\"start\":21,\"end\":90,"
            "\"assisted\":false}'\n"
            "echo '{\"frames\":90,\"games\":1,\"settings\":\"nosound\"}'\n");
}

TEST(BoardSandbox, TheVerifierRunsWithNothingItCouldHurt) {
    const bool memory_limited = test_process::slowdown() == 1;
    BoardServer board(
        {"--rate", "0", "--verify-seconds", "5", "--glouto", checker(memory_limited)});
    ASSERT_TRUE(board.started()) << board.process().err();
    const Answer a = board.post("/api/games?name=Zoe", "20 tap space\n");
    EXPECT_EQ(a.status, 201) << a.body;
    EXPECT_EQ(a.body, "{\"id\":1,\"score\":7,\"level\":1,\"rank\":1}\n");
}

TEST(BoardSandbox, AVerifierThatMisbehavesIsStoppedAndNothingIsKept) {
    struct Case {
        const char* what;
        std::string body; // of the verifier's script; none: the stand-in, given "spin"
        std::string error;
    } cases[] = {
        {"waits forever", "exec /bin/sleep 1000\n",
         R"({"error":"the recording could not be verified: the verifier took more than 2 s"})"},
        // On several threads: one alone on a busy machine may not have a second of CPU time in
        // the two seconds of the wall clock's limit.
        {"spins", "",
         R"({"error":"the recording could not be verified: the verifier was stopped by CPU time limit exceeded"})"},
        {"says too much", "exec /usr/bin/yes\n",
         R"({"error":"the recording could not be verified: the verifier said too much"})"},
        {"says something else", "echo 'all good'\n",
         R"({"error":"the recording could not be verified: the verifier's answer cannot be read"})"},
        {"fails", "exit 9\n",
         R"x({"error":"the recording could not be verified: the verifier failed (status 9)"})x"},
    };
    for (const Case& c : cases) {
        const bool stand_in = c.body.empty();
        BoardServer board(
            {"--rate", "0", "--verify-seconds", "1", "--glouto",
             stand_in ? verifier_stand_in("verifier") : script("verifier.sh", c.body)});
        ASSERT_TRUE(board.started()) << board.process().err();
        const auto began = std::chrono::steady_clock::now();
        const Answer a = board.post("/api/games?name=Zoe", stand_in ? "spin\n" : "20 tap space\n");
        EXPECT_LT(std::chrono::steady_clock::now() - began,
                  test_process::limit(std::chrono::seconds(20)));
        EXPECT_EQ(a.status, 500) << c.what;
        EXPECT_EQ(a.body, c.error + "\n") << c.what;
        EXPECT_EQ(board.get("/api/top").body, "[]\n") << c.what;
    }
}

// The process ids the stand-in marked in its folder with names that start with `prefix`.
std::vector<pid_t> marked(const std::string& stand_in, const std::string& prefix) {
    std::vector<pid_t> pids;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(stand_in).parent_path())) {
        const std::string name = e.path().filename();
        if (name.rfind(prefix, 0) == 0) pids.push_back(std::stoi(name.substr(prefix.size())));
    }
    return pids;
}

// Waits for the end of a process that is not the test's child, for `limit` at most; one still
// running then is killed, so that a failed test leaves nothing behind.
bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH; // gone, and reaped already
    pollfd ended{fd, POLLIN, 0};
    const bool gone = poll(&ended, 1, static_cast<int>(limit.count())) == 1;
    if (!gone) syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
    close(fd);
    return gone;
}

// The board's own descriptors (its listening socket, the client's connection, the database, the
// pipes of other verifiers) stay out of the verifier, which leads a process group of its own.
TEST(BoardSandbox, TheVerifierHoldsItsThreeDescriptorsAloneInAGroupOfItsOwn) {
    BoardServer board({"--rate", "0", "--glouto", verifier_stand_in("verifier")});
    ASSERT_TRUE(board.started()) << board.process().err();
    const Answer a = board.post("/api/games?name=Zoe", "descriptors\n");
    EXPECT_EQ(a.status, 201) << a.body;
    EXPECT_EQ(a.body, "{\"id\":1,\"score\":7,\"level\":1,\"rank\":1}\n");
}

// A verifier stopped for running too long or saying too much is stopped with every process it
// started: its child, which would run forever, is gone too.
TEST(BoardSandbox, AStoppedVerifierTakesItsChildrenWithIt) {
    struct Case {
        const char* what;
        std::string recording;
        std::string error;
    } cases[] = {
        {"runs too long", "hang\n",
         R"({"error":"the recording could not be verified: the verifier took more than 2 s"})"},
        {"says too much", "flood\n",
         R"({"error":"the recording could not be verified: the verifier said too much"})"},
    };
    for (const Case& c : cases) {
        const std::string stand_in = verifier_stand_in("verifier");
        BoardServer board({"--rate", "0", "--verify-seconds", "1", "--glouto", stand_in});
        ASSERT_TRUE(board.started()) << board.process().err();
        const Answer a = board.post("/api/games?name=Zoe", c.recording);
        EXPECT_EQ(a.status, 500) << c.what;
        EXPECT_EQ(a.body, c.error + "\n") << c.what;
        const std::vector<pid_t> children = marked(stand_in, "grandchild-");
        ASSERT_EQ(children.size(), 1u) << c.what;
        EXPECT_TRUE(ends_within(children[0], test_process::limit(std::chrono::seconds(10))))
            << c.what << ": the verifier's child still runs";
    }
}

} // namespace
