/*
 * Builds a small SQLite database in the first board's format and reads back its version and
 * columns, so that tests can compare a file before and after a board opens it. Each function opens
 * its own connection by path and closes it before returning, so the file on disk is the only state
 * they share.
 */
#include "server/old_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace board_test {

namespace {

// The first board's schema, word for word as it wrote it.
constexpr const char* first_schema = R"(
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

// The name and score must match old_game_name and old_game_score in the header, which the tests
// look for in the board's answer.
constexpr const char* old_game =
    "INSERT INTO games (name, score, level, game_start, game_end, frames, assisted, date, digest, "
    "recording, verdict) VALUES ('Ancien', 4321, 2, 21, 1824, 1824, 0, '2026-12-31T23:59:59Z', "
    "'00', '# glouto recording\n', '{}');";

void run(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    // A failed statement is reported but does not stop the ones after it.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message != nullptr ? message : "");
    sqlite3_free(message);
}

} // namespace

// Needs a path with no such database yet: the tables may exist, but a second insert of digest '00'
// breaks its UNIQUE rule.
void make_old_store(const std::string& path, int64_t user_version) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK) << path;
    run(db, "PRAGMA journal_mode = WAL;");
    run(db, first_schema);
    run(db, old_game);
    run(db, "PRAGMA user_version = " + std::to_string(user_version));
    // Closing the last connection folds the WAL into the main file and removes the -wal and -shm
    // files, which a test later expects to be absent.
    sqlite3_close(db);
}

int64_t user_version_of(const std::string& path) {
    sqlite3* db = nullptr;
    int64_t version = -1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    // Finalized before the close, since sqlite3_close refuses while a statement is open; a null
    // statement is harmless.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return version;
}

bool has_column(const std::string& path, const std::string& column) {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    bool found = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('games')", -1, &statement,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            found =
                found || column == reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return found;
}

} // namespace board_test
