#include "server/board_server.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "support/files.h"

namespace board_test {

namespace {

constexpr auto start_limit = std::chrono::seconds(20);
constexpr time_t answer_seconds = 120;

Answer answer_of(const httplib::Result& r) {
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.body = r->body;
    a.content_type = r->get_header_value("Content-Type");
    a.headers = r->headers;
    return a;
}

httplib::Client client_for(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(answer_seconds, 0);
    c.set_write_timeout(answer_seconds, 0);
    c.set_connection_timeout(5, 0);
    return c;
}

} // namespace

BoardServer::BoardServer(const std::vector<std::string>& args, std::string database,
                         const std::vector<std::string>& launcher)
    : database_(database.empty() ? test_files::temp_path("board.sqlite") : std::move(database)) {
    // A folder of an earlier test process of the same number may still hold a database: a board
    // the test did not name starts empty.
    if (database_ == test_files::temp_path("board.sqlite")) {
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
        all.insert(all.begin(), GLOUTO_BOARD_BINARY);
        all.insert(all.begin(), launcher.begin() + 1, launcher.end());
        process_ = std::make_unique<test_process::Process>(launcher[0], all);
    }
    const std::regex line(R"(glouto-board: http://127\.0\.0\.1:(\d+)/)");
    const auto deadline = std::chrono::steady_clock::now() + test_process::limit(start_limit);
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
    auto c = client_for(port_);
    return answer_of(c.Get(path.c_str()));
}

Answer BoardServer::post(const std::string& path, const std::string& body,
                         const std::string& type) const {
    auto c = client_for(port_);
    return answer_of(c.Post(path.c_str(), body, type.c_str()));
}

Answer BoardServer::request(const std::string& method, const std::string& path) const {
    auto c = client_for(port_);
    httplib::Request req;
    req.method = method;
    req.path = path;
    return answer_of(c.send(req));
}

std::string data_file(const std::string& name) {
    return test_files::read_file(std::string(GLOUTO_TEST_DATA) + "/" + name);
}

std::string verifier_stand_in(const std::string& name) {
    const std::filesystem::path folder = test_files::temp_path(name);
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
    bool found = has_mark(folder, prefix);
    while (!found && std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd made{watch, POLLIN, 0};
        char events[4096];
        if (poll(&made, 1, static_cast<int>(left.count())) == 1 &&
            read(watch, events, sizeof events) <= 0)
            break;
        found = has_mark(folder, prefix);
    }
    close(watch);
    return found;
}

void mark(const std::string& stand_in, const std::string& name) {
    std::filesystem::create_directory(std::filesystem::path(stand_in).parent_path() / name);
}

} // namespace board_test
