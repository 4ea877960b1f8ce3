#include "server/board_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

#include "support/files.h"

namespace board_test {

namespace {

constexpr auto start_limit = std::chrono::seconds(20);
// The guard on every wait for the board: far past any answer it owes.
constexpr auto answer_limit = std::chrono::seconds(120);
constexpr size_t read_chunk = 65536;

// "Name: value" lines up to the blank one, into `a`; false when the head cannot be read.
bool parse_head(const std::string& head, Answer& a) {
    const std::regex status_line(R"(HTTP/1\.[01] (\d{3}) [^\r]*)");
    std::smatch m;
    const size_t first = head.find("\r\n");
    const std::string line = head.substr(0, first);
    if (!std::regex_match(line, m, status_line)) return false;
    a.status = std::stoi(m[1]);
    size_t at = first + 2;
    // A head of a status line alone has no "\r\n", and first + 2 would then wrap round to 1; the
    // test on first keeps the status line from being read as a field.
    while (first != std::string::npos && at < head.size()) {
        // The last field has no "\r\n" after it, since read_answer cuts the head before the blank
        // line; its end is then the end of the head.
        const size_t end = std::min(head.find("\r\n", at), head.size());
        const std::string field = head.substr(at, end - at);
        const size_t colon = field.find(':');
        if (colon == std::string::npos) return false;
        const size_t value = field.find_first_not_of(' ', colon + 1);
        a.headers.emplace(field.substr(0, colon),
                          value == std::string::npos ? "" : field.substr(value));
        at = end + 2;
    }
    const auto type = a.headers.find("Content-Type");
    if (type != a.headers.end()) a.content_type = type->second;
    return true;
}

std::string request_text(const std::string& method, const std::string& path,
                         const std::string& type, const std::string& body) {
    std::string text =
        method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!type.empty()) text += "Content-Type: " + type + "\r\n";
    // A POST with an empty body still states its length, 0.
    if (method == "POST" || !body.empty())
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

Answer exchange(int port, const std::string& text, bool head = false) {
    Connection c(port);
    if (!c.connected() || !c.send(text)) return Answer{};
    return c.read_answer(head);
}

} // namespace

Connection::Connection(int port, const std::string& source) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port));
    const int one = 1;
    // Small pieces sent one after another go out at once instead of being held back to be joined.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The source address has to be bound before connecting; its port is left 0, so the system
    // picks a free one.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

Connection::~Connection() {
    if (fd_ >= 0) close(fd_);
}

bool Connection::send(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // On a connection the board has closed, MSG_NOSIGNAL makes this an error to return, not a
        // SIGPIPE that would end the test program. It may also take only part of the bytes, hence
        // the loop.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return fd_ >= 0;
}

// The guard runs anew for each call, so it limits the silence between two arrivals, not the time
// of a whole answer.
bool Connection::fill() {
    pollfd p{fd_, POLLIN, 0};
    const auto guard = test_process::limit(answer_limit);
    if (fd_ < 0 || poll(&p, 1, static_cast<int>(guard.count())) <= 0) return false;
    char buffer[read_chunk];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
}

// Takes exactly one answer off the front of pending_. When two pipelined answers arrive in one
// read, the second stays there and the next call finds it without touching the socket. An end
// before the head or the body is complete gives status -1, never a partial body.
Answer Connection::read_answer(bool head) {
    Answer a;
    size_t end = std::string::npos;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
        if (!fill()) return a;
    }
    if (!parse_head(pending_.substr(0, end), a)) return Answer{};
    pending_.erase(0, end + 4);
    const auto length = a.headers.find("Content-Length");
    // An answer to HEAD may state the length of a body that is not sent; waiting for it would last
    // until the guard or the close. Without a Content-Length the body is taken as empty.
    const size_t size = head || length == a.headers.end() ? 0 : std::stoul(length->second);
    while (pending_.size() < size) {
        if (!fill()) return Answer{};
    }
    a.body = pending_.substr(0, size);
    pending_.erase(0, size);
    return a;
}

bool Connection::closed_by_board() {
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const auto guard = test_process::limit(answer_limit);
        if (fd_ < 0 || poll(&p, 1, static_cast<int>(guard.count())) <= 0) return false;
        char buffer[read_chunk];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        // Zero is an orderly end and a negative result an error such as a reset; bytes that arrive
        // earlier are dropped.
        if (n <= 0) return true;
    }
}

BoardServer::BoardServer(const std::vector<std::string>& args, std::string database,
                         const std::vector<std::string>& launcher)
    : database_(database.empty() ? test_files::temp_path("board.sqlite") : std::move(database)) {
    // A folder of an earlier test process of the same number may still hold a database: a board
    // the test did not name starts empty.
    if (database_ == test_files::temp_path("board.sqlite")) {
        // The path decides, not whether the test passed one: naming this same file also starts
        // empty, so a board meant to keep its data needs another name. SQLite's side files go too,
        // as they belong to the removed database.
        for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(database_ + end);
    }
    std::vector<std::string> all{"--listen", "127.0.0.1:0", "--db",
                                 database_,  "--glouto",    GLOUTO_BINARY};
    // A sanitizer's shadow memory takes more address space than a verifier is given.
    if (test_process::slowdown() > 1) all.insert(all.end(), {"--verify-memory", "0"});
    all.insert(all.end(), args.begin(), args.end());
    if (launcher.empty()) {
        process_ = std::make_unique<test_process::Process>(GLOUTO_BOARD_BINARY, all);
    } else {
        // With the launcher {"prlimit", "--nofile=64"}, the arguments become --nofile=64, the
        // board's binary, --listen and the rest, and prlimit is the program run.
        all.insert(all.begin(), GLOUTO_BOARD_BINARY);
        all.insert(all.begin(), launcher.begin() + 1, launcher.end());
        process_ = std::make_unique<test_process::Process>(launcher[0], all);
    }
    const std::regex line(R"(glouto-board: http://127\.0\.0\.1:(\d+)/)");
    const auto deadline = std::chrono::steady_clock::now() + test_process::limit(start_limit);
    // A board that exits early ends the wait at once; port_ then stays -1, which is how started()
    // tells.
    while (std::chrono::steady_clock::now() < deadline && process_->running()) {
        std::smatch m;
        const std::string out = process_->out();
        if (std::regex_search(out, m, line)) {
            port_ = std::stoi(m[1]);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

BoardServer::~BoardServer() {
    if (process_->running()) process_->signal(SIGTERM);
    process_->wait(test_process::limit(std::chrono::seconds(30)));
}

Answer BoardServer::get(const std::string& path) const {
    return exchange(port_, request_text("GET", path, "", ""));
}

Answer BoardServer::post(const std::string& path, const std::string& body,
                         const std::string& type) const {
    return exchange(port_, request_text("POST", path, type, body));
}

Answer BoardServer::request(const std::string& method, const std::string& path) const {
    return exchange(port_, request_text(method, path, "", ""), method == "HEAD");
}

std::string data_file(const std::string& name) {
    return test_files::read_file(std::string(GLOUTO_TEST_DATA) + "/" + name);
}

std::string verifier_stand_in(const std::string& name) {
    const std::filesystem::path folder = test_files::temp_path(name);
    // Marks left by an earlier call with the same name must go: a test that loops over cases
    // counts the marks of its own round only.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(GLOUTO_VERIFIER_STAND_IN, folder / "glouto");
    return folder / "glouto";
}

namespace {

bool has_mark(const std::filesystem::path& folder, const std::string& prefix) {
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
    }
    return false;
}

} // namespace

bool wait_for_mark(const std::string& stand_in, const std::string& prefix,
                   std::chrono::milliseconds limit) {
    const std::filesystem::path folder = std::filesystem::path(stand_in).parent_path();
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) {
        if (watch >= 0) close(watch);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The first look comes after the watch is set, so a mark made between the look and the poll
    // still wakes it; the other way round it could be missed.
    bool found = has_mark(folder, prefix);
    while (!found && std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd made{watch, POLLIN, 0};
        char events[4096];
        // Reading takes the events off the queue so that the next poll waits for new ones. Their
        // content is not used: an entry with another name wakes the loop too, and the folder
        // itself decides.
        if (poll(&made, 1, static_cast<int>(left.count())) == 1 &&
            read(watch, events, sizeof events) <= 0)
            break;
        found = has_mark(folder, prefix);
    }
    close(watch);
    return found;
}

void mark(const std::string& stand_in, const std::string& name) {
    // A directory serves as well as a file, since marks are matched by name alone, and making one
    // that exists already is no error.
    std::filesystem::create_directory(std::filesystem::path(stand_in).parent_path() / name);
}

} // namespace board_test
