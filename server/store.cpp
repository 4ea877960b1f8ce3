/*
 * Keeps the games in one SQLite file, through one writing connection and a list of read-only ones
 * opened on demand. The constructor refuses an unknown schema version, sets the journal mode and
 * runs the migrations before a reader can be opened. add holds write_lock_ for its insert, its
 * lookup by digest and its rank; the reading calls hold readers_lock_ just while they take or
 * return a connection. A statement has to be finalized before its connection is given back or
 * closed.
 */
#include "store.h"

#include "schema.h"

#include <openssl/evp.h>

#include <array>
#include <span>
#include <stdexcept>

namespace board {

namespace {

constexpr int busy_wait_ms = 10000;

using namespace schema;

// The SQLite words of the migrations.
constexpr std::array<const char*, migrations.size()> sqlite_steps() {
    std::array<const char*, migrations.size()> steps{};
    for (size_t i = 0; i < migrations.size(); ++i) steps[i] = migrations[i].sqlite;
    return steps;
}
constexpr auto steps_of_this_board = sqlite_steps();

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error(what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

// One prepared statement, its parameters bound by position from 1.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        // A failed prepare leaves the statement null, so nothing leaks when the constructor throws
        // and the destructor does not run.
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
        // SQLITE_TRANSIENT has SQLite copy the text, so a temporary may be gone before step. The
        // length is given, so a NUL inside does not end the text.
        check(sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row comes; throws on an error other than a constraint's.
    bool step(int* result = nullptr) {
        const int r = sqlite3_step(statement_);
        if (result != nullptr) *result = r;
        if (r == SQLITE_ROW) return true;
        // A caller that passes `result` gets false for a broken constraint too, and must look at
        // the code to tell it from a finished statement, as add does.
        if (r == SQLITE_DONE || (result != nullptr && r == SQLITE_CONSTRAINT)) return false;
        fail(db_, "the database cannot be used");
    }
    int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) const {
        // sqlite3_column_text comes first, as it may convert the value; sqlite3_column_bytes then
        // counts the bytes of that form. A NULL column reads as an empty string.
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

void execute(sqlite3* db, const std::string& sql,
             const std::string& what = "the database cannot be set up") {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error(what + ": " + text);
    }
}

std::string create_sql() {
    std::string sql = "CREATE TABLE games (";
    for (int at = 0; at < column_count; ++at)
        sql += std::string(at > 0 ? ", " : "") + columns[at].name + " " + columns[at].sqlite;
    return sql + ");\n" + rank_index;
}

std::string insert_sql() {
    std::string places;
    // The first place stands for the column name_at, and places count from 1, so add can bind by
    // the column constants just as long as name_at is 1. The id is left to SQLite.
    for (int at = name_at; at < column_count; ++at) places += at > name_at ? ", ?" : "?";
    return "INSERT INTO games (" + column_names(name_at, column_count) + ") VALUES (" + places +
           ")";
}

// A SELECT of the stored games' columns; `rest` follows FROM games.
std::string select_sql(const char* rest) {
    return "SELECT " + column_names(id_at, stored_columns) + " FROM games " + rest;
}

// One transaction that takes the write lock at once; rolled back unless committed.
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : db_(db) { execute(db, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        // The result is ignored: this may run while an exception unwinds, where a throw would end
        // the program.
        if (!committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        execute(db_, "COMMIT");
        committed_ = true;
    }

  private:
    sqlite3* db_;
    bool committed_ = false;
};

int64_t first_integer(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    int64_t value = 0;
    const int prepared = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    const int stepped = prepared == SQLITE_OK ? sqlite3_step(statement) : prepared;
    if (stepped == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (stepped != SQLITE_ROW && stepped != SQLITE_DONE)
        throw std::runtime_error(std::string("the database cannot be set up: ") +
                                 sqlite3_errmsg(db));
    return value;
}

// The schema's version of the database: 0 for one without the games table (a new file).
int64_t version_of(sqlite3* db) {
    const int64_t stored = first_integer(db, "PRAGMA user_version");
    if (stored != 0) return stored;
    // A stored 0 means either a new file or a games table whose maker never set user_version; the
    // table's presence tells the two apart.
    return first_integer(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                             "name = 'games'") != 0
               ? first_version
               : 0;
}

void refuse_unknown(int64_t version, int newest, const std::string& path) {
    if (version >= 0 && version <= newest) return;
    throw std::runtime_error(path + ": the database is of version " + std::to_string(version) +
                             ", which this board does not know (it knows " +
                             std::to_string(first_version) + " to " + std::to_string(newest) +
                             "); it is left as it is");
}

// One step towards the newest version, in one transaction: a new database made at the newest,
// or the migration from the database's version to the next. False once there is none to take.
bool take_step(sqlite3* db, const std::string& path, std::span<const char* const> steps) {
    const int newest = first_version + static_cast<int>(steps.size());
    Transaction transaction(db);
    // Read once the write lock is held, so that two boards starting on one file cannot both take
    // the same step.
    const int64_t version = version_of(db);
    refuse_unknown(version, newest, path);
    // The stored number is compared, not `version`: with no steps to take, a first-version table
    // that still stores 0 must go on to have its number written. Returning here rolls back a
    // transaction that wrote nothing.
    if (first_integer(db, "PRAGMA user_version") == newest) return false;
    int64_t next = newest;
    if (version == 0) {
        execute(db, create_sql());
    } else if (version < newest) {
        next = version + 1;
        // With first_version 1 and two steps, newest is 3: version 1 runs steps[0] and becomes 2,
        // version 2 runs steps[1] and becomes 3, and the next call returns false.
        execute(db, steps[static_cast<size_t>(version - first_version)],
                path + ": the database cannot be brought from version " + std::to_string(version) +
                    " to " + std::to_string(next));
    }
    execute(db, "PRAGMA user_version = " + std::to_string(next));
    transaction.commit();
    return true;
}

sqlite3* open_database(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    // NOMUTEX leaves it to the callers to use a connection from one thread at a time: write_lock_
    // sees to it for the writer, the lending of readers for the others.
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error(path + ": " + message);
    }
    sqlite3_busy_timeout(db, busy_wait_ms);
    return db;
}

// Result columns count from 0, so this fits select_sql as long as id_at is 0. The rank stays 0 for
// the caller to fill in.
StoredGame game_of(const Statement& row) {
    const auto number = [&row](int at) { return static_cast<uint32_t>(row.integer(at)); };
    StoredGame g;
    g.id = row.integer(id_at);
    g.name = row.text(name_at);
    g.score = number(score_at);
    g.level = number(level_at);
    g.start = number(start_at);
    g.end = number(end_at);
    g.frames = number(frames_at);
    g.assisted = row.integer(assisted_at) != 0;
    g.date = row.text(date_at);
    return g;
}

std::optional<StoredGame> find_in(sqlite3* db, const std::string& digest) {
    Statement s(db, select_sql("WHERE digest = ?").c_str());
    s.bind(1, digest);
    if (!s.step()) return std::nullopt;
    return game_of(s);
}

} // namespace

struct SqliteStore::Reader {
    sqlite3* db = nullptr;
    ~Reader() { sqlite3_close(db); }
};

SqliteStore::SqliteStore(const std::string& path) : path_(path) {
    writer_ = open_database(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        // WAL: readers see the last commit while a write goes on. FULL: each commit is synced
        // to the disk before it returns, so that an answered submission survives a power cut as
        // well as a kill (NORMAL in WAL mode would survive a kill of the process only).
        // A database of a version this board does not know is refused before anything is
        // written to it, its journal mode included.
        refuse_unknown(version_of(writer_), newest_schema_version(), path);
        execute(writer_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
        bring_up_to_date(writer_, path, steps_of_this_board);
    } catch (...) {
        sqlite3_close(writer_);
        throw;
    }
}

SqliteStore::~SqliteStore() {
    // Readers close first, so that the writer is the last of them and can fold the WAL back into
    // the database, which a read-only connection cannot.
    readers_.clear();
    sqlite3_close(writer_);
}

std::unique_ptr<SqliteStore::Reader> SqliteStore::take_reader() {
    {
        // The lock covers the list alone; a new connection is opened after its release, so a slow
        // open holds up no other reader. The list can grow to the most reads that ran at once.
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

// Not reached when a read throws: the caller's unique_ptr then closes the connection, and it does
// not return to the list.
void SqliteStore::give_back(std::unique_ptr<Reader> reader) {
    std::lock_guard<std::mutex> hold(readers_lock_);
    readers_.push_back(std::move(reader));
}

int64_t SqliteStore::rank_of(sqlite3* db, const StoredGame& g) {
    // Counts the games ahead and adds 1; the order must stay that of top. With 500 (id 1), 300 (id
    // 2) and 300 (id 3), id 3 has two ahead and is third.
    Statement s(db, "SELECT COUNT(*) FROM games WHERE score > ? OR (score = ? AND id < ?)");
    s.bind(1, g.score).bind(2, g.score).bind(3, g.id);
    s.step();
    return s.integer(0) + 1;
}

StoredGame SqliteStore::add(const NewGame& n, bool& added) {
    // Held to the end, as sqlite3_last_insert_rowid belongs to the connection and another insert
    // would change it.
    std::lock_guard<std::mutex> hold(write_lock_);
    Statement s(writer_, insert_sql().c_str());
    const StoredGame& g = n.game;
    s.bind(name_at, g.name).bind(score_at, g.score).bind(level_at, g.level);
    s.bind(start_at, g.start).bind(end_at, g.end).bind(frames_at, g.frames);
    s.bind(assisted_at, g.assisted ? 1 : 0).bind(date_at, g.date).bind(digest_at, n.digest);
    s.bind(recording_at, n.recording).bind(verdict_at, n.verdict);
    int result = 0;
    s.step(&result);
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

std::optional<StoredGame> SqliteStore::find_digest(const std::string& digest) {
    auto reader = take_reader();
    auto found = find_in(reader->db, digest);
    if (found) found->rank = rank_of(reader->db, *found);
    give_back(std::move(reader));
    return found;
}

std::vector<StoredGame> SqliteStore::top(int count) {
    auto reader = take_reader();
    std::vector<StoredGame> games;
    {
        // The block finalizes the statement before the connection goes back, where another thread
        // may take it. A negative count would set no limit.
        Statement s(reader->db, select_sql("ORDER BY score DESC, id LIMIT ?").c_str());
        s.bind(1, count);
        while (s.step()) {
            games.push_back(game_of(s));
            games.back().rank = static_cast<int64_t>(games.size());
        }
    }
    give_back(std::move(reader));
    return games;
}

std::optional<std::string> SqliteStore::recording(int64_t id) {
    auto reader = take_reader();
    std::optional<std::string> text;
    {
        Statement s(reader->db, "SELECT recording FROM games WHERE id = ?");
        s.bind(1, id);
        // No row leaves nullopt, which differs from a recording kept as empty text.
        if (s.step()) text = s.text(0);
    }
    give_back(std::move(reader));
    return text;
}

int64_t SqliteStore::count() {
    auto reader = take_reader();
    int64_t n = 0;
    {
        Statement s(reader->db, "SELECT COUNT(*) FROM games");
        s.step();
        n = s.integer(0);
    }
    give_back(std::move(reader));
    return n;
}

int newest_schema_version() {
    return newest_version;
}

void bring_up_to_date(sqlite3* db, const std::string& path, std::span<const char* const> steps) {
    while (take_step(db, path, steps)) {
    }
}

std::string digest_of(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("the recording's digest cannot be made");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: byte 0xa7 gives "a7", and the 32 bytes of SHA-256 give 64 digits.
        // Digests are looked up as text, so the lower case must stay.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

} // namespace board
