// glouto-board: the GLOUTO score board. Every submitted recording is replayed by glouto --verify
// before its best game is kept; the board serves the best games, their recordings and the page.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "api.h"
#include "base/folders.h"
#include "http_server.h"
#include "options.h"
#include "pg_store.h"
#include "store.h"
#include "verifier.h"
#include "worker.h"

namespace {

bool make_folders_for(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    return base::make_folders(file.substr(0, slash));
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// SQLite would open a device or a FIFO as well, and make its journal beside it.
bool is_there_but_no_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// SIGINT, SIGTERM and SIGHUP stop the server: what is being verified is still answered, unless
// it takes longer than the server's grace, when `at_grace_end` ends it (the verifiers killed, the
// waits for a queued verdict ended).
std::thread stop_on_signals(board::HttpServer& server, std::function<void()> at_grace_end,
                            const sigset_t& signals) {
    return std::thread([&server, at_grace_end, signals] {
        int sig = 0;
        sigwait(&signals, &sig);
        server.stop(at_grace_end);
    });
}

// Callers pass 2 for a wrong option or setting, 1 for a failure while starting or serving.
int fail(int status, const std::string& line) {
    std::fprintf(stderr, "glouto-board: %s\n", line.c_str());
    return status;
}

// How long the replays under way have, once a verifier is told to stop, before they are killed.
constexpr auto verifier_grace = std::chrono::seconds(5);
// A lease outlasts the verifier's wall-clock limit by this much, unless --lease says otherwise.
constexpr int lease_margin_seconds = 30;

// A verifier worker: until a signal, then the replays under way are answered (or killed after
// the grace).
int run_verifier(const board::Options& o, const sigset_t& signals) {
    board::PostgresStore store(o.database, board::PostgresStore::Listen::queue);
    const board::Verifier verifier(o.glouto, o.limits);
    board::WorkerSettings settings;
    settings.at_once = o.board.workers;
    settings.lease = o.lease.count() > 0
                         ? o.lease
                         : std::chrono::seconds(o.limits.wall_seconds + lease_margin_seconds);
    board::VerifierWorker worker(store, verifier, settings);
    std::printf("glouto-board: verifier of %s, %d at once\n", board::shown_uri(o.database).c_str(),
                settings.at_once);
    std::fflush(stdout);
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        worker.stop();
        std::unique_lock<std::mutex> hold(lock);
        if (!ended.wait_for(hold, verifier_grace, [&] { return done; })) verifier.stop_all();
    });
    worker.run();
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    ended.notify_all();
    stopper.join();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    board::Options o;
    std::string error;
    if (!board::parse_options(argc, argv, o, error)) return fail(2, error);
    if (o.show_help) {
        std::fputs(board::help_text().c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout)
                   ? 0
                   : fail(1, "standard output: " + std::string(std::strerror(errno)));
    }
    if (o.show_version) {
        std::printf("glouto-board %s\n", GLOUTO_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout)
                   ? 0
                   : fail(1, "standard output: " + std::string(std::strerror(errno)));
    }
    const bool shared = board::is_postgres_uri(o.database);
    if (o.verifier && !shared)
        return fail(2, "option --verifier needs --db postgresql://… (a PostgreSQL board)");
    if (o.database.empty()) o.database = board::default_database();
    if (o.database.empty()) return fail(2, "no database: give --db FILE, or set HOME");
    if (!shared && is_there_but_no_file(o.database))
        return fail(2, "option --db: " + o.database + " is not a regular file");
    if (o.glouto.empty()) o.glouto = board::glouto_beside_this_program();
    if (access(o.glouto.c_str(), X_OK) != 0)
        return fail(2, o.glouto + ": cannot be run (" + std::strerror(errno) + "); see --glouto");
    if (!o.board.site.empty() && !is_folder(o.board.site))
        return fail(2, "option --site: " + o.board.site + " is not a folder");
    if (!shared && !make_folders_for(o.database))
        return fail(1, o.database + ": its folder cannot be made (" + std::strerror(errno) + ")");

    sigset_t signals;
    sigemptyset(&signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, sig);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // every thread started from here on
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN); // a file-size limit fails a write as a full disk does
    try {
        if (o.verifier) return run_verifier(o, signals);
        std::unique_ptr<board::Store> store;
        board::PostgresStore* queue = nullptr;
        if (shared) {
            auto pg = std::make_unique<board::PostgresStore>(
                o.database, board::PostgresStore::Listen::verdicts);
            queue = pg.get();
            store = std::move(pg);
        } else {
            store = std::make_unique<board::SqliteStore>(o.database);
        }
        const board::Verifier verifier(o.glouto, o.limits);
        board::Board board(*store, verifier, o.board, queue);
        board::HttpSettings http;
        http.longest_body = board::longest_body;
        http.threads = board.threads();
        if (o.board.behind_proxy) http.proxy = "127.0.0.1";
        board::HttpServer server([&board](const board::Request& r) { return board.handle(r); },
                                 http);
        std::string why;
        const int port = server.listen(o.host, o.port, why);
        if (port < 0)
            return fail(1, "cannot listen on " + o.host + ":" + std::to_string(o.port) + " (" +
                               why + ")");
        const bool v6 = o.host.find(':') != std::string::npos;
        std::printf("glouto-board: http://%s%s%s:%d/ (games in %s)\n", v6 ? "[" : "",
                    o.host.c_str(), v6 ? "]" : "", port,
                    (shared ? board::shown_uri(o.database) : o.database).c_str());
        std::fflush(stdout);
        const auto at_grace_end = [&verifier, queue] {
            verifier.stop_all();
            if (queue != nullptr) queue->stop();
        };
        std::thread stopper = stop_on_signals(server, at_grace_end, signals);
        try {
            server.run();
        } catch (...) {
            pthread_kill(stopper.native_handle(), SIGTERM);
            stopper.join();
            throw;
        }
        stopper.join();
        verifier.stop_all(); // a verification left at the end of the grace ends with the board
        return 0;
    } catch (const std::exception& e) {
        return fail(1, e.what());
    }
}
