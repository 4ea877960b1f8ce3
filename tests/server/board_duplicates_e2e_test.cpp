// One recording sent to a real glouto-board on 127.0.0.1 several times at once, its verifications
// held side by side by a stand-in verifier: the board keeps one game and gives each sender its id.
#include <gtest/gtest.h>

#include <latch>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server/board_server.h"

namespace {

using board_test::Answer;
using board_test::BoardServer;

std::string without_dates(std::string body) {
    return std::regex_replace(body, std::regex(R"("date":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")"),
                              "\"date\":\"D\"");
}

// Sent at once, three copies of one recording are all verified side by side (the stand-in
// verifier waits until all three are running, so none finds the recording kept before it
// starts): the database keeps one game, and every sender is given its id.
TEST(BoardDuplicates, OneRecordingSentThreeTimesAtOnceIsKeptOnce) {
    constexpr int senders = 3;
    BoardServer board({"--rate", "0", "--workers", std::to_string(senders), "--glouto",
                       board_test::verifier_stand_in("meeting")});
    ASSERT_TRUE(board.started()) << board.process().err();
    const std::string recording = "meet " + std::to_string(senders) + "\n";
    std::latch go(senders);
    std::vector<Answer> answers(senders);
    std::vector<std::thread> threads;
    for (Answer& a : answers) {
        threads.emplace_back([&] {
            go.arrive_and_wait();
            a = board.post("/api/games?name=a", recording);
        });
    }
    for (std::thread& t : threads) t.join();
    int kept = 0, found = 0;
    for (const Answer& a : answers) {
        kept += a.status == 201 ? 1 : 0;
        found += a.status == 200 ? 1 : 0;
        EXPECT_EQ(a.body, R"({"id":1,"score":7,"level":1,"rank":1})"
                          "\n");
    }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(found, senders - 1);
    EXPECT_EQ(
        without_dates(board.get("/api/top").body),
        R"([{"rank":1,"id":1,"name":"a","score":7,"level":1,"frames":69,"date":"D","assisted":false}])"
        "\n");
}

} // namespace
