/*
 * Keeps the games in one SQLite table and answers questions about them by digest, id and rank.
 * Additions go through one read-write connection under write_lock_. Lookups borrow a read-only
 * connection from a pool, open a new one when none is idle, and hand it back once their statement
 * is finalised. The queries that both sides need take the connection as an argument, so they run
 * on the writer or on a reader alike. A failing SQLite call surfaces as std::runtime_error.
 */
#include "store.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace board {

namespace {

// Milliseconds that a connection retries on a lock held by another one before SQLite reports it as
// busy.
constexpr int busy_wait_ms = 10000;

// The UNIQUE digest is what makes a second insert of the same recording fail, and Store::add
// relies on that. The index has the order that Store::top asks for, so the best rows can be read
// without sorting the table.
constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS games (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    score INTEGER NOT NULL,
    level INTEGER NOT NULL,
    game_start INTEGER NOT NULL,
    game_end INTEGER NOT NULL,
    frames INTEGER NOT NULL,
    assisted INTEGER NOT NULL,
    date TEXT NOT NULL,
    digest TEXT NOT NULL UNIQUE,
    recording TEXT NOT NULL,
    verdict TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS games_by_rank ON games (score DESC, id);
)";

// The order is fixed by game_of, which reads these columns by number from 0; change both together.
constexpr const char* game_columns =
    "id, name, score, level, game_start, game_end, frames, assisted, date";

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error(what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

// One prepared statement, its parameters bound by position from 1.
class Statement {
  public:
    // A throw here skips the destructor, but nothing leaks: SQLite leaves the statement null when
    // preparing fails.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            fail(db, "the database cannot prepare a statement");
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int at, int64_t value) {
        check(sqlite3_bind_int64(statement_, at, value));
        return *this;
    }
    Statement& bind(int at, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the
        // statement runs.
        check(sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row comes; throws on an error other than a constraint's.
    bool step(int* result = nullptr) {
        const int r = sqlite3_step(statement_);
        if (result != nullptr) *result = r;
        if (r == SQLITE_ROW) return true;
        // A caller that passes `result` gets a constraint violation back as a plain false and
        // tells it from success by the code. Without `result` it throws like other errors.
        if (r == SQLITE_DONE || (result != nullptr && r == SQLITE_CONSTRAINT)) return false;
        fail(db_, "the database cannot be used");
    }
    int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) const {
        // The text is fetched before its length, because the fetch may convert the value and so
        // change its byte count. A NULL column becomes an empty string.
        const auto* p = sqlite3_column_text(statement_, column);
        return p != nullptr
                   ? std::string(reinterpret_cast<const char*>(p),
                                 static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                   : std::string();
    }

  private:
    void check(int r) {
        if (r != SQLITE_OK) fail(db_, "the database cannot bind a value");
    }
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

void execute(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before being freed.
        const std::string text = message != nullptr ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error("the database cannot be set up: " + text);
    }
}

sqlite3* open_database(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    // NOMUTEX leaves out the connection's own locking, so only one thread at a time may use it.
    // The write lock and the reader pool see to that.
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        // SQLite can hand out a connection even when opening fails, and it still has to be closed,
        // after its message has been copied.
        sqlite3_close(db);
        throw std::runtime_error(path + ": " + message);
    }
    sqlite3_busy_timeout(db, busy_wait_ms);
    return db;
}

// The rank is not a column: it stays 0 here until the caller works it out.
StoredGame game_of(const Statement& row) {
    StoredGame g;
    g.id = row.integer(0);
    g.name = row.text(1);
    g.score = static_cast<uint32_t>(row.integer(2));
    g.level = static_cast<uint32_t>(row.integer(3));
    g.start = static_cast<uint32_t>(row.integer(4));
    g.end = static_cast<uint32_t>(row.integer(5));
    g.frames = static_cast<uint32_t>(row.integer(6));
    g.assisted = row.integer(7) != 0;
    g.date = row.text(8);
    return g;
}

std::optional<StoredGame> find_in(sqlite3* db, const std::string& digest) {
    Statement s(db,
                (std::string("SELECT ") + game_columns + " FROM games WHERE digest = ?").c_str());
    s.bind(1, digest);
    if (!s.step()) return std::nullopt;
    return game_of(s);
}

} // namespace

// Owns its connection. When a query throws, the reader is destroyed on the way out and its
// connection closes instead of returning to the pool.
struct Store::Reader {
    sqlite3* db = nullptr;
    ~Reader() { sqlite3_close(db); }
};

Store::Store(const std::string& path) : path_(path) {
    writer_ = open_database(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        // WAL: readers see the last commit while a write goes on. FULL: each commit is synced
        // to the disk before it returns, so that an answered submission survives a power cut as
        // well as a kill (NORMAL in WAL mode would survive a kill of the process only).
        execute(writer_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
        execute(writer_, schema);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the connection is closed
        // here.
        sqlite3_close(writer_);
        throw;
    }
}

Store::~Store() {
    // The idle readers close first, which leaves the writer as this store's last connection; the
    // last one to close a WAL database folds the log back into it.
    readers_.clear();
    sqlite3_close(writer_);
}

std::unique_ptr<Store::Reader> Store::take_reader() {
    {
        // The lock covers the pool only. Opening a new connection happens after it is released, so
        // a slow open does not hold up other threads.
        std::lock_guard<std::mutex> hold(readers_lock_);
        if (!readers_.empty()) {
            auto r = std::move(readers_.back());
            readers_.pop_back();
            return r;
        }
    }
    auto r = std::make_unique<Reader>();
    r->db = open_database(path_, SQLITE_OPEN_READONLY);
    return r;
}

void Store::give_back(std::unique_ptr<Reader> reader) {
    std::lock_guard<std::mutex> hold(readers_lock_);
    readers_.push_back(std::move(reader));
}

int64_t Store::rank_of(sqlite3* db, const StoredGame& g) {
    // Counts the games ahead: a higher score, or the same score with a smaller id. With scores
    // 900, 700 and 700 under ids 1, 2 and 3, game 3 has two ahead and ranks 3.
    Statement s(db, "SELECT COUNT(*) FROM games WHERE score > ? OR (score = ? AND id < ?)");
    s.bind(1, g.score).bind(2, g.score).bind(3, g.id);
    s.step();
    return s.integer(0) + 1;
}

StoredGame Store::add(const NewGame& n, bool& added) {
    // Held to the end, so that no other insert comes between this one and the reading of its row
    // id and rank.
    std::lock_guard<std::mutex> hold(write_lock_);
    Statement s(writer_, "INSERT INTO games (name, score, level, game_start, game_end, frames, "
                         "assisted, date, digest, recording, verdict) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const StoredGame& g = n.game;
    s.bind(1, g.name).bind(2, g.score).bind(3, g.level).bind(4, g.start).bind(5, g.end);
    s.bind(6, g.frames).bind(7, g.assisted ? 1 : 0).bind(8, g.date).bind(9, n.digest);
    s.bind(10, n.recording).bind(11, n.verdict);
    int result = 0;
    s.step(&result);
    // No transaction is open, so the insert commits by itself within the step, and SQLITE_DONE
    // means that it is kept.
    added = result == SQLITE_DONE;
    StoredGame kept = g;
    if (added) {
        kept.id = sqlite3_last_insert_rowid(writer_);
    } else if (auto found = find_in(writer_, n.digest)) {
        kept = *found; // kept meanwhile by another submission of the same recording
    } else {
        fail(writer_, "the database refused a game");
    }
    kept.rank = rank_of(writer_, kept);
    return kept;
}

std::optional<StoredGame> Store::find_digest(const std::string& digest) {
    auto reader = take_reader();
    auto found = find_in(reader->db, digest);
    if (found) found->rank = rank_of(reader->db, *found);
    give_back(std::move(reader));
    return found;
}

std::vector<StoredGame> Store::top(int count) {
    auto reader = take_reader();
    std::vector<StoredGame> games;
    {
        Statement s(reader->db, (std::string("SELECT ") + game_columns +
                                 " FROM games ORDER BY score DESC, id LIMIT ?")
                                    .c_str());
        s.bind(1, count);
        while (s.step()) {
            games.push_back(game_of(s));
            // The position is the rank, since the query starts at the best game and breaks ties by
            // id as rank_of does.
            games.back().rank = static_cast<int64_t>(games.size());
        }
    }
    give_back(std::move(reader));
    return games;
}

std::optional<std::string> Store::recording(int64_t id) {
    auto reader = take_reader();
    std::optional<std::string> text;
    {
        Statement s(reader->db, "SELECT recording FROM games WHERE id = ?");
        s.bind(1, id);
        // An unknown id leaves the optional empty, which differs from a stored empty text.
        if (s.step()) text = s.text(0);
    }
    give_back(std::move(reader));
    return text;
}

int64_t Store::count() {
    auto reader = take_reader();
    int64_t n = 0;
    {
        Statement s(reader->db, "SELECT COUNT(*) FROM games");
        // A bare COUNT(*) yields one row even for an empty table, so the result of the step needs
        // no test.
        s.step();
        n = s.integer(0);
    }
    give_back(std::move(reader));
    return n;
}

std::string digest_of(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("the recording's digest cannot be made");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // The high four bits come first: the byte 0xA7 becomes "a7", and the 32 bytes of SHA-256
        // become 64 digits.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

} // namespace board
