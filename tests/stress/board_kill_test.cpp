// The board killed with SIGKILL while submissions pour in, three times over one database: every
// submission it answered is still there after a restart, with its whole recording, and no game
// is kept half (each row's recording is the one its digest names).
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/board_server.h"
#include "store.h"
#include "support/files.h"

namespace {

using board_test::Answer;
using board_test::BoardServer;
using namespace std::chrono_literals;

constexpr int clients = 8;
constexpr int rounds = 3;

struct Answered {
    long id;
    std::string recording;
};

// Each client submits recordings of its own until the board stops answering.
void submit_until_gone(const BoardServer& board, int round, int client, std::mutex& lock,
                       std::vector<Answered>& answered, std::atomic<int>& count) {
    const std::string game = board_test::data_file("round_caught_at_the_house.txt");
    for (int k = 0;; ++k) {
        const std::string recording = "# round " + std::to_string(round) + ", client " +
                                      std::to_string(client) + ", submission " + std::to_string(k) +
                                      "\n" + game;
        const Answer a = board.post("/api/games?name=c" + std::to_string(client), recording);
        if (a.status != 201 && a.status != 200) return;
        const long id = std::stol(a.body.substr(a.body.find(':') + 1));
        std::lock_guard<std::mutex> hold(lock);
        answered.push_back({id, recording});
        ++count;
    }
}

TEST(BoardKill, AnsweredSubmissionsSurviveSigkillAndNoneIsKeptHalf) {
    const std::string database = test_files::temp_path("killed.sqlite");
    std::vector<Answered> answered;
    std::mutex lock;
    for (int round = 0; round < rounds; ++round) {
        BoardServer board({"--rate", "0", "--workers", "4", "--queue", "64"}, database);
        ASSERT_TRUE(board.started()) << board.process().err();
        std::atomic<int> count{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back(submit_until_gone, std::cref(board), round, c, std::ref(lock),
                                 std::ref(answered), std::ref(count));
        }
        // Killed at a different point of the stream each time, with submissions in flight.
        const int before_kill = 20 + 15 * round;
        const auto deadline = std::chrono::steady_clock::now() + test_process::limit(60s);
        while (count < before_kill && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        board.process().signal(SIGKILL);
        for (std::thread& t : threads) t.join();
        ASSERT_GE(count, before_kill);
    }
    // A restart picks up where it was: every answered game is served, recording and all.
    BoardServer board({"--rate", "0"}, database);
    ASSERT_TRUE(board.started()) << board.process().err();
    for (const Answered& a : answered) {
        const Answer got = board.get("/api/games/" + std::to_string(a.id));
        ASSERT_EQ(got.status, 200) << a.id;
        ASSERT_EQ(got.body, a.recording) << a.id;
    }
    board::SqliteStore store(database);
    const int64_t kept = store.count();
    for (int64_t id = 1; id <= kept; ++id) {
        const auto recording = store.recording(id);
        ASSERT_TRUE(recording) << id;
        const auto found = store.find_digest(board::digest_of(*recording));
        ASSERT_TRUE(found) << id;
        EXPECT_EQ(found->id, id);
        EXPECT_EQ(found->score, 50u);
    }
    // Submissions in flight at a kill may be kept without their answer; never the other way.
    EXPECT_GE(kept, static_cast<int64_t>(answered.size()));
    RecordProperty("answered", static_cast<int>(answered.size()));
    RecordProperty("kept", static_cast<int>(kept));
    std::cout << "answered " << answered.size() << ", kept " << kept << "\n";
}

} // namespace
