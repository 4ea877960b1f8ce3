// Databases of the board as the boards before schema versions wrote them, for the tests of the
// store's versions.
#pragma once
#include <cstdint>
#include <string>

namespace board_test {

// The name and score of the game an old database holds.
constexpr const char* old_game_name = "Ancien";
constexpr uint32_t old_game_score = 4321;

// Makes at `path` a database of the first board's schema (in WAL mode, as it kept it) holding one
// game, with `user_version` written in it (the first board left 0).
void make_old_store(const std::string& path, int64_t user_version = 0);

// PRAGMA user_version of the database, read without writing; -1 when it cannot be read.
int64_t user_version_of(const std::string& path);

// Whether the database's games table has the column.
bool has_column(const std::string& path, const std::string& column);

} // namespace board_test
