// The board's games, behind one interface with two forms: SQLite (the default, a file of this
// machine) and PostgreSQL (pg_store.h, shared by several machines). The SQLite store has one
// writer, in WAL mode with synchronous=FULL, so that a game is on the disk before the submission
// is answered, and readers of their own, which a write never holds up. Every value goes in as a
// bound parameter.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace board {

struct StoredGame {
    int64_t id = 0;
    std::string name;
    uint32_t score = 0;
    uint32_t level = 0;
    uint32_t start = 0, end = 0; // the game's first retrace and its GAME OVER
    uint32_t frames = 0;         // the whole recording's, as verify counted them
    bool assisted = false;
    std::string date; // UTC, ISO 8601
    int64_t rank = 0;
};

// What a submission adds: the best game of the recording and what the verification said.
struct NewGame {
    StoredGame game;
    std::string digest; // SHA-256 of the recording, hexadecimal
    std::string recording;
    std::string verdict; // the verifier's output
};

// Where the games are kept. Each call may throw std::runtime_error with one line.
class Store {
  public:
    virtual ~Store() = default;
    // Adds the game, committed to the disk when it returns; a recording of that digest kept
    // already is found instead. Its rank is filled in either way. `added` says which.
    virtual StoredGame add(const NewGame& game, bool& added) = 0;
    virtual std::optional<StoredGame> find_digest(const std::string& digest) = 0;
    // The best `count` games, best first, a tie after the game kept first; ranked 1, 2, ...
    virtual std::vector<StoredGame> top(int count) = 0;
    virtual std::optional<std::string> recording(int64_t id) = 0;
    virtual int64_t count() = 0;
};

class SqliteStore : public Store {
  public:
    // Opens (and makes) the database, brought up to the newest version of its schema; throws
    // std::runtime_error with one line on failure, or for a database of a newer version, which
    // is left as it is.
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    StoredGame add(const NewGame& game, bool& added) override;
    std::optional<StoredGame> find_digest(const std::string& digest) override;
    std::vector<StoredGame> top(int count) override;
    std::optional<std::string> recording(int64_t id) override;
    int64_t count() override;

  private:
    struct Reader;
    std::unique_ptr<Reader> take_reader();
    void give_back(std::unique_ptr<Reader> reader);
    int64_t rank_of(sqlite3* db, const StoredGame& game);

    std::string path_;
    sqlite3* writer_ = nullptr;
    std::mutex write_lock_;
    std::mutex readers_lock_;
    std::vector<std::unique_ptr<Reader>> readers_;
};

// The version of the games table's schema this board writes, kept in PRAGMA user_version (in
// SQLite) or the board_schema table (in PostgreSQL).
int newest_schema_version();

// Brings the database open on `db` (of `path`, named in errors) to the version that `steps` lead
// to: steps[0] makes version 2 of version 1 (the first board's, which wrote user_version 0), and
// so on, each applied in one transaction with the version it makes. A database without the games
// table is made at the newest version at once. Throws std::runtime_error with one line for a
// version it does not know (newer than the newest: nothing is written) or a step that fails (the
// versions made before it stay). The Store brings its database up with the board's own steps.
void bring_up_to_date(sqlite3* db, const std::string& path, std::span<const char* const> steps);

// The SHA-256 digest of the text, as 64 hexadecimal digits.
std::string digest_of(const std::string& text);

} // namespace board
