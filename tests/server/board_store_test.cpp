// The store's versions in-process: a new database is made at the newest; each step from one
// version to the next is one transaction, taken in order.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

#include "server/old_store.h"
#include "store.h"
#include "support/files.h"

namespace {

TEST(BoardStoreVersions, ANewDatabaseIsOfTheNewestVersion) {
    const std::string path = test_files::temp_path("new.sqlite");
    {
        board::SqliteStore store(path);
        EXPECT_EQ(store.count(), 0);
    }
    EXPECT_EQ(board_test::user_version_of(path), board::newest_schema_version());
    EXPECT_TRUE(board_test::has_column(path, "verdict"));
}

// Steps of the tests' own, after the first version: each makes the next version, in order.
constexpr const char* add_note = "ALTER TABLE games ADD COLUMN note TEXT NOT NULL DEFAULT '';";
constexpr const char* index_names = "CREATE INDEX games_by_name ON games (name);";
// A step that fails half way: the table it made first goes with the rest of it.
constexpr const char* fails_half_way = "CREATE TABLE half (x); SELECT x FROM nowhere;";

struct Opened {
    sqlite3* db = nullptr;
    explicit Opened(const std::string& path) { sqlite3_open(path.c_str(), &db); }
    ~Opened() { sqlite3_close(db); }
};

TEST(BoardStoreVersions, EachStepMakesTheNextVersionInOrder) {
    const std::string path = test_files::temp_path("old.sqlite");
    board_test::make_old_store(path);
    const char* steps[] = {add_note, index_names};
    {
        Opened opened(path);
        board::bring_up_to_date(opened.db, path, steps);
    }
    EXPECT_EQ(board_test::user_version_of(path), 3);
    EXPECT_TRUE(board_test::has_column(path, "note"));
    {
        Opened opened(path); // up to date: nothing is taken again
        board::bring_up_to_date(opened.db, path, steps);
    }
    EXPECT_EQ(board_test::user_version_of(path), 3);
}

TEST(BoardStoreVersions, AFailedStepIsUndoneWholeAndTheVersionsBeforeItStay) {
    const std::string path = test_files::temp_path("old.sqlite");
    board_test::make_old_store(path);
    const char* steps[] = {add_note, fails_half_way};
    Opened opened(path);
    try {
        board::bring_up_to_date(opened.db, path, steps);
        ADD_FAILURE() << "the failed step was not reported";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  path + ": the database cannot be brought from version 2 to 3: no such table: "
                         "nowhere");
    }
    EXPECT_EQ(board_test::user_version_of(path), 2);
    EXPECT_TRUE(board_test::has_column(path, "note"));
    sqlite3_stmt* statement = nullptr;
    EXPECT_NE(sqlite3_prepare_v2(opened.db, "SELECT x FROM half", -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_finalize(statement);
}

} // namespace
