// The board keeps what a recording proves, through the real glouto-board and glouto: a game still
// in progress at the recording's end line did not end, and a recording of a run that went back
// in time shows its game assisted on the board.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "server/board_server.h"
#include "support/e2e.h"

namespace {

using board_test::Answer;
using board_test::BoardServer;
using board_test::data_file;

const std::string no_game =
    R"x({"error":"no game ended in the recording (a game ends at its GAME OVER)"})x"
    "\n";

// The first events of the game whose GAME OVER falls at retrace 1824: Space, then up held, and
// left at 400; a game in progress there, which without input ends at 2808 with 150 points.
const std::string first_round = "20 tap space\n30 press up\n400 press left\n";

TEST(BoardRecordings, AGameInProgressAtTheEndLineIsNoGameAndATripBackIsShownAssisted) {
    BoardServer board{{"--rate", "0", "--workers", "2"}};
    ASSERT_TRUE(board.started()) << board.process().err();
    Answer a = board.post("/api/games?name=Left", first_round + "400 end\n");
    EXPECT_EQ(a.status, 422) << a.body;
    EXPECT_EQ(a.body, no_game);
    a = board.post("/api/games?name=Unended", first_round);
    EXPECT_EQ(a.status, 201) << a.body;
    EXPECT_EQ(a.body, R"({"id":1,"score":150,"level":1,"rank":1})"
                      "\n");

    // The same game as the test script's, with a trip back from 200 to 100 on the way.
    const std::string caught = data_file("round_caught_at_the_house.txt");
    const std::string trip = e2e::temp_path("board-trip.txt");
    const std::string recording = e2e::temp_path("board-trip-recording.txt");
    e2e::write_file(trip, "20 tap space\n30 press up\n200 rewind 100\n" +
                              caught.substr(caught.find("400 press left")));
    const auto r = e2e::run(
        {"--headless", "--frames", "1830", "--script", trip, "--record", recording}, {"BLASTER"});
    ASSERT_EQ(r.status, 0) << r.err;
    a = board.post("/api/games?name=Rewound", e2e::read_file(recording));
    EXPECT_EQ(a.status, 201) << a.body;
    EXPECT_EQ(a.body, R"({"id":2,"score":50,"level":1,"rank":2})"
                      "\n");
    const Answer top = board.get("/api/top");
    EXPECT_TRUE(std::regex_search(
        top.body, std::regex(R"(\{"rank":1,"id":1,"name":"Unended",[^}]*"assisted":false\})")))
        << top.body;
    EXPECT_TRUE(std::regex_search(
        top.body, std::regex(R"(\{"rank":2,"id":2,"name":"Rewound","score":50,"level":1,)"
                             R"("frames":1803,"date":"[^"]*","assisted":true\}\])")))
        << top.body;
}

} // namespace
