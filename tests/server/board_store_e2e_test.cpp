// The board's database across versions of its schema: an old one is brought up to date when the
// board starts and keeps its games; one of a version the board does not know is refused whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "server/board_server.h"
#include "server/old_store.h"
#include "store.h"
#include "support/files.h"
#include "support/process.h"

namespace {

// The first board's database: once the board has started on it, it is of the newest version,
// its game is listed, and a board starts again on it as it is now.
TEST(BoardStoreVersions, AnOldDatabaseIsBroughtUpToDateAndListsItsGames) {
    const std::string path = test_files::temp_path("old.sqlite");
    board_test::make_old_store(path);
    ASSERT_EQ(board_test::user_version_of(path), 0);
    for (int start = 0; start < 2; ++start) {
        board_test::BoardServer server({}, path);
        ASSERT_TRUE(server.started()) << server.process().err();
        const board_test::Answer top = server.get("/api/top");
        EXPECT_EQ(top.status, 200);
        EXPECT_NE(top.body.find(std::string("\"name\":\"") + board_test::old_game_name + "\""),
                  std::string::npos)
            << top.body;
        EXPECT_NE(top.body.find("\"score\":" + std::to_string(board_test::old_game_score)),
                  std::string::npos)
            << top.body;
        EXPECT_EQ(board_test::user_version_of(path), board::newest_schema_version());
    }
}

// A database of a version past the newest (or of none there can be) stops the board with one
// line, exit 1, before a byte of it is written.
TEST(BoardStoreVersions, AVersionTheBoardDoesNotKnowIsRefusedAndLeftAsItIs) {
    const int newest = board::newest_schema_version();
    for (const int64_t version : {int64_t{newest} + 1, int64_t{-1}}) {
        const std::string path = test_files::temp_path("v" + std::to_string(version) + ".sqlite");
        board_test::make_old_store(path, version);
        const std::string before = test_files::read_file(path);
        const auto r =
            test_process::run(GLOUTO_BOARD_BINARY,
                              {"--listen", "127.0.0.1:0", "--db", path, "--glouto", GLOUTO_BINARY},
                              {}, test_process::limit(std::chrono::seconds(30)));
        EXPECT_EQ(r.status, 1) << version;
        EXPECT_EQ(r.err, "glouto-board: " + path + ": the database is of version " +
                             std::to_string(version) +
                             ", which this board does not know (it knows 1 to " +
                             std::to_string(newest) + "); it is left as it is\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(test_files::read_file(path), before) << version;
        for (const char* beside : {"-wal", "-shm"})
            EXPECT_FALSE(std::filesystem::exists(path + beside)) << version << beside;
    }
}

} // namespace
