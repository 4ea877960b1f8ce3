#include "server/board_server.h"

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

BoardServer::BoardServer(const std::vector<std::string>& args, std::string database)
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
    process_ = std::make_unique<test_process::Process>(GLOUTO_BOARD_BINARY, all);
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

} // namespace board_test
