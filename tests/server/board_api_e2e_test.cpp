// The board's API as a table of requests and answers, against a real glouto-board on
// 127.0.0.1 that verifies with the real glouto: what it keeps, how it ranks, what it serves, and
// the one JSON line it gives for every bad input, with nothing half-kept.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server/board_server.h"
#include "store.h"
#include "support/files.h"

namespace {

using board_test::Answer;
using board_test::BoardServer;
using board_test::data_file;

// Compared with the whole Content-Type of an error, so a charset added to it would fail the
// tables.
const std::string json = "application/json";

// The recording with a comment of its own: another recording of the same game.
std::string variant(const std::string& recording, const std::string& tag) {
    // The added line changes the bytes but not the play: the board answers 201 with a new id where
    // the bare recording sent again would get 200 and its old id. The tag must not be "assisted",
    // since that comment marks the game as assisted.
    return "# " + tag + "\n" + recording;
}

// A short game that scores 50 on level 1; the expected answers below depend on these numbers.
std::string caught() {
    return data_file("round_caught_at_the_house.txt");
}

// The recording with comment lines after it, `size` bytes in all.
std::string padded_to(const std::string& recording, size_t size) {
    constexpr size_t line = 64;
    std::string text = recording;
    while (text.size() < size) {
        const size_t left = size - text.size();
        const size_t here = left >= 2 * line ? line : left > line ? left / 2 : left;
        text += "#" + std::string(here - 2, '-') + "\n";
    }
    return text;
}

// Only a UTC date of exactly this shape becomes D. A date written in another way stays as it is
// and fails the comparison, so the tables check the form as well.
std::string without_dates(std::string body) {
    return std::regex_replace(body, std::regex(R"("date":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")"),
                              "\"date\":\"D\"");
}

// One row of a table. The path is sent as written, so its name must already be percent-encoded;
// the body goes out only with POST.
struct Exchange {
    const char* what;
    std::string method, path, body;
    int status;
    std::string answer; // the whole body, dates read as D
};

// Sends the rows in order to one board, so each row meets what the earlier ones left there. A
// failed row does not stop the table, and the rows after it may then fail only because an id or a
// rank has moved.
void expect_exchanges(const BoardServer& board, const std::vector<Exchange>& table) {
    for (const Exchange& x : table) {
        const Answer a = x.method == "POST"  ? board.post(x.path, x.body)
                         : x.method == "GET" ? board.get(x.path)
                                             : board.request(x.method, x.path);
        // A connection that fails gives status -1, which no row expects, so a board that died
        // shows here.
        EXPECT_EQ(a.status, x.status) << x.what;
        EXPECT_EQ(without_dates(a.body), x.answer) << x.what;
        // Checked on the raw body of every refusal, whatever the row expects: regex_match must
        // cover the whole text, so a second line, a missing line end or anything after the object
        // fails.
        if (a.status >= 400) {
            EXPECT_EQ(a.content_type, json) << x.what;
            EXPECT_TRUE(std::regex_match(a.body, std::regex(R"(\{"error":"[^\n]*"\}\n)")))
                << x.what << ": " << a.body;
        }
    }
}

// GoogleTest builds a new fixture for each test, so each one has an empty board of its own and its
// ids begin at 1.
class BoardApi : public ::testing::Test {
  protected:
    // A rate of 0 sets no limit. The tables send many games from one address within a minute, and
    // with a limit the later rows would get 429 in place of the answer they are about.
    BoardServer board{{"--rate", "0", "--workers", "2"}};
};

TEST_F(BoardApi, KeepsRanksAndServesVerifiedGames) {
    // Without a port each request below would fail with -1; stopping here shows the board's own
    // error output instead.
    ASSERT_TRUE(board.started()) << board.process().err();
    const std::string two_levels = data_file("clear_two_levels.txt");
    // Ids 3 and 4 tie at 50 points and still take ranks 3 and 4, the older first. The names come
    // back as they were sent, markup included, with only the quotes and the backslash escaped for
    // JSON.
    const std::string top4 =
        R"([{"rank":1,"id":1,"name":"Zoé","score":4730,"level":3,"frames":10510,"date":"D","assisted":false},)"
        R"({"rank":2,"id":2,"name":"<b>Bob</b>","score":2460,"level":1,"frames":5803,"date":"D","assisted":false},)"
        R"({"rank":3,"id":3,"name":"');DROP TABLE g","score":50,"level":1,"frames":1803,"date":"D","assisted":false},)"
        R"({"rank":4,"id":4,"name":"Al \"the\" \\","score":50,"level":1,"frames":1803,"date":"D","assisted":true}])"
        "\n";
    // The order of the rows gives the ids. The repeated recording answers 200 with id 1, uses up
    // no id (the next new game is 2) and does not rename the game: the list still says Zoé, not
    // Other. For n=2 the expected text is the full list cut before rank 3 and closed again.
    expect_exchanges(
        board,
        {
            {"an empty board", "GET", "/api/top", "", 200, "[]\n"},
            {"a game of three levels", "POST", "/api/games?name=Zo%C3%A9", two_levels, 201,
             R"({"id":1,"score":4730,"level":3,"rank":1})"
             "\n"},
            {"the same recording again: the same game", "POST", "/api/games?name=Other", two_levels,
             200,
             R"({"id":1,"score":4730,"level":3,"rank":1})"
             "\n"},
            {"two games in one run: the best is kept", "POST",
             "/api/games?name=%3Cb%3EBob%3C%2Fb%3E", data_file("verify_two_games.txt"), 201,
             R"({"id":2,"score":2460,"level":1,"rank":2})"
             "\n"},
            {"a name that would be SQL is a name", "POST",
             "/api/games?name=%27)%3BDROP%20TABLE%20g", caught(), 201,
             R"({"id":3,"score":50,"level":1,"rank":3})"
             "\n"},
            {"an assisted game, tied: after the older", "POST",
             "/api/games?name=Al%20%22the%22%20%5C", "# assisted\n" + caught(), 201,
             R"({"id":4,"score":50,"level":1,"rank":4})"
             "\n"},
            {"the board", "GET", "/api/top", "", 200, top4},
            {"the first two", "GET", "/api/top?n=2", "", 200,
             top4.substr(0, top4.find(",{\"rank\":3")) + "]\n"},
            {"a kept recording", "GET", "/api/games/2", "", 200, data_file("verify_two_games.txt")},
        });
    // Asked for outside the table, which looks at the content type of errors only.
    const Answer a = board.get("/api/games/1");
    EXPECT_EQ(a.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(a.body, two_levels);
    // The recording is text from a player; nosniff tells a browser to keep to text/plain and not
    // to guess a type such as HTML.
    const auto nosniff = a.headers.find("X-Content-Type-Options");
    ASSERT_NE(nosniff, a.headers.end());
    EXPECT_EQ(nosniff->second, "nosniff");
    // The table would also accept a body that really said D, so the date is looked for once in the
    // untouched text.
    const Answer top = board.get("/api/top");
    EXPECT_TRUE(
        std::regex_search(top.body, std::regex(R"("date":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")")))
        << top.body;
}

TEST_F(BoardApi, RefusesBadInputWithOneJsonLineAndKeepsNothing) {
    ASSERT_TRUE(board.started()) << board.process().err();
    const std::string game = caught();
    const std::string over_three_hours = "20 tap space\n800000 end\n";
    const std::string big(1024 * 1024 + 1, '#');
    const std::string one_mib = padded_to(variant(game, "1 MiB"), 1024 * 1024);
    const std::string sixteen = "%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9"
                                "%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9";
    const std::string name_error = R"({"error":"a name is 1 to 16 printable characters"})"
                                   "\n";
    const std::string unprintable = R"({"error":"the name holds a character that does not print"})"
                                    "\n";
    const auto entry = [](int rank, const std::string& name) {
        return R"({"rank":)" + std::to_string(rank) + R"(,"id":)" + std::to_string(rank) +
               R"(,"name":")" + name +
               R"(","score":50,"level":1,"frames":1803,"date":"D","assisted":false})";
    };
    const std::string first = entry(1, "éééééééééééééééé"), second = entry(2, "a~b"),
                      third = entry(3, "Zoe");
    expect_exchanges(
        board,
        {
            {"no name", "POST", "/api/games", game, 400,
             R"({"error":"the name is missing: POST /api/games?name=NAME"})"
             "\n"},
            {"an empty name", "POST", "/api/games?name=", game, 400, name_error},
            {"seventeen characters", "POST", "/api/games?name=" + sixteen + "e", game, 400,
             name_error},
            {"spaces only", "POST", "/api/games?name=%20%20", game, 400, name_error},
            {"a control character", "POST", "/api/games?name=a%01b", game, 400, unprintable},
            {"DEL", "POST", "/api/games?name=a%7Fb", game, 400, unprintable},
            {"the first control character after DEL", "POST", "/api/games?name=a%C2%80b", game, 400,
             unprintable},
            {"the last control character after DEL", "POST", "/api/games?name=a%C2%9Fb", game, 400,
             unprintable},
            {"a direction override", "POST", "/api/games?name=a%E2%80%AEb", game, 400, unprintable},
            {"a soft hyphen", "POST", "/api/games?name=a%C2%ADb", game, 400, unprintable},
            {"the Hangul filler", "POST", "/api/games?name=%E3%85%A4", game, 400, unprintable},
            {"no-break spaces only", "POST", "/api/games?name=%C2%A0%C2%A0", game, 400, name_error},
            {"a space first", "POST", "/api/games?name=%20Zoe", game, 400,
             R"({"error":"a name has spaces only between visible characters"})"
             "\n"},
            {"not UTF-8", "POST", "/api/games?name=%FF", game, 400,
             R"({"error":"the name is not UTF-8 text"})"
             "\n"},
            {"the name twice", "POST", "/api/games?name=a&name=b", game, 400,
             R"({"error":"name is given twice"})"
             "\n"},
            {"another parameter", "POST", "/api/games?name=a&score=99999", game, 400,
             R"({"error":"unknown parameter \"score\""})"
             "\n"},
            {"a malformed recording", "POST", "/api/games?name=Zoe",
             "20 tap space\n30 wobble left\n", 400,
             R"({"error":"not a recording: line 2: unknown event 'wobble'"})"
             "\n"},
            {"a recording that is not UTF-8 (it would be served as UTF-8)", "POST",
             "/api/games?name=Zoe", "# Zo\xC3\xA9\n# caf\xE9\n" + game, 400,
             R"({"error":"not a recording: line 2 is not UTF-8 text"})"
             "\n"},
            {"a body over 1 MiB", "POST", "/api/games?name=Zoe", big, 413,
             R"({"error":"the body is over 1 MiB"})"
             "\n"},
            {"more than three hours of play", "POST", "/api/games?name=Zoe", over_three_hours, 413,
             R"({"error":"the recording lasts more than 3 hours of play"})"
             "\n"},
            {"a game ended, then one paused that plays on past three hours", "POST",
             "/api/games?name=Zoe", game + "3000 tap space\n3100 press p\n", 413,
             R"({"error":"the recording lasts more than 3 hours of play"})"
             "\n"},
            {"no game ended: given up with Escape", "POST", "/api/games?name=Zoe",
             data_file("round_energizer_and_ghost.txt"), 422,
             R"x({"error":"no game ended in the recording (a game ends at its GAME OVER)"})x"
             "\n"},
            {"no game at all", "POST", "/api/games?name=Zoe", "", 422,
             R"x({"error":"no game ended in the recording (a game ends at its GAME OVER)"})x"
             "\n"},
            {"nothing was kept", "GET", "/api/top", "", 200, "[]\n"},
            {"sixteen characters are a name", "POST", "/api/games?name=" + sixteen, game, 201,
             R"({"id":1,"score":50,"level":1,"rank":1})"
             "\n"},
            {"'~', the character before DEL, is in a name", "POST", "/api/games?name=a~b",
             variant(game, "~"), 201,
             R"({"id":2,"score":50,"level":1,"rank":2})"
             "\n"},
            {"a body of exactly 1 MiB", "POST", "/api/games?name=Zoe", one_mib, 201,
             R"({"id":3,"score":50,"level":1,"rank":3})"
             "\n"},
            {"n of 1, the fewest", "GET", "/api/top?n=1", "", 200, "[" + first + "]\n"},
            {"n of 100, the most", "GET", "/api/top?n=100", "", 200,
             "[" + first + "," + second + "," + third + "]\n"},
            {"n of 0", "GET", "/api/top?n=0", "", 400,
             R"({"error":"n is a number from 1 to 100"})"
             "\n"},
            {"n of 101", "GET", "/api/top?n=101", "", 400,
             R"({"error":"n is a number from 1 to 100"})"
             "\n"},
            {"n that is no number", "GET", "/api/top?n=ten", "", 400,
             R"({"error":"n is a number from 1 to 100"})"
             "\n"},
            {"n twice", "GET", "/api/top?n=1&n=2", "", 400,
             R"({"error":"n is given twice"})"
             "\n"},
            {"an unknown id", "GET", "/api/games/99", "", 404,
             R"({"error":"no game has the id 99"})"
             "\n"},
            {"an id that is no number", "GET", "/api/games/x1", "", 404,
             R"({"error":"no game has the id \"x1\""})"
             "\n"},
            {"an id that is not UTF-8", "GET", "/api/games/%FF", "", 404,
             "{\"error\":\"no game has the id \\\"\xEF\xBF\xBD\\\"\"}\n"},
            {"a long id, cut after its 32nd character", "GET",
             "/api/games/" + std::string(31, 'x') + "%C3%A9yyyy", "", 404,
             R"({"error":"no game has the id \")" + std::string(31, 'x') +
                 "\xC3\xA9"
                 R"(\"..."})"
                 "\n"},
            {"a parameter that is not UTF-8", "GET", "/api/top?%FF%E2%82=1", "", 400,
             "{\"error\":\"unknown parameter \\\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
             "\\\"\"}\n"},
            {"an unknown path", "GET", "/api/nothing", "", 404,
             R"({"error":"nothing here"})"
             "\n"},
            {"a method not taken", "DELETE", "/api/top", "", 404,
             R"({"error":"nothing here"})"
             "\n"},
        });
}

// Needs a board of its own, since the fixture's sets no limit. Two submissions are let through,
// one good and one malformed, and the third meets the limit though its recording is good.
TEST(BoardLimits, TooManySubmissionsFromOneAddressIn429) {
    BoardServer board({"--rate", "2"});
    ASSERT_TRUE(board.started()) << board.process().err();
    EXPECT_EQ(board.post("/api/games?name=a", variant(caught(), "1")).status, 201);
    EXPECT_EQ(board.post("/api/games?name=a", "not a recording").status, 400); // counts too
    // A tag of its own makes this a new recording, so it cannot be answered as a game the board
    // already has.
    const Answer refused = board.post("/api/games?name=a", variant(caught(), "3"));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, R"({"error":"too many submissions from this address: 2 a minute"})"
                            "\n");
    EXPECT_NE(refused.headers.find("Retry-After"), refused.headers.end());
    // The first game has id 1 and the malformed one took none, so the refused game would have been
    // 2.
    EXPECT_EQ(board.get("/api/top").body.find("\"id\":2"), std::string::npos);
}

// Every submission counts in its address's minute, whatever refuses it, and counts once.
TEST(BoardLimits, EveryRefusedSubmissionCountsInTheRate) {
    struct Case {
        const char* what;
        std::string path, body;
        int status;
    } cases[] = {
        {"a body over 1 MiB", "/api/games?name=a", std::string(1024 * 1024 + 1, '#'), 413},
        {"an unknown parameter", "/api/games?name=a&score=1", caught(), 400},
        {"the name twice", "/api/games?name=a&name=b", caught(), 400},
        {"no name", "/api/games", caught(), 400},
        {"a bad name", "/api/games?name=%20", caught(), 400},
        {"a malformed recording", "/api/games?name=a", "20 wobble\n", 400},
        {"no game ended", "/api/games?name=a", "", 422},
    };
    for (const Case& c : cases) {
        BoardServer board({"--rate", "1"});
        ASSERT_TRUE(board.started()) << board.process().err();
        EXPECT_EQ(board.post(c.path, c.body).status, c.status) << c.what;
        EXPECT_EQ(board.post("/api/games?name=a", caught()).status, 429) << c.what;
    }
}

// `"id":N,` of a kept game's answer, as the board lists it.
std::string id_entry(const Answer& a) {
    std::smatch m;
    return std::regex_search(a.body, m, std::regex(R"("id":\d+,)")) ? m.str() : "no id";
}

// A write that fails (here past a file-size limit, as on a full disk) is a 500 for that
// submission: the board goes on serving what it kept, keeps again once there is room, and loses
// nothing it answered, through a restart too.
TEST(BoardLimits, AFailedWriteIs500AndTheBoardGoesOn) {
    const std::string database = test_files::temp_path("board-small.sqlite");
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(database + end);
    constexpr rlim_t file_size = 64 * 1024; // a few games' WAL, past the index file's 32 KiB
    constexpr int most_tries = 100;
    std::vector<std::string> kept;
    {
        BoardServer board(
            {"--rate", "0"}, database,
            {"/usr/bin/prlimit", "--fsize=" + std::to_string(file_size) + ":unlimited"});
        ASSERT_TRUE(board.started()) << board.process().err();
        Answer failed;
        for (int i = 0; i < most_tries && failed.status == -1; ++i) {
            const Answer a = board.post("/api/games?name=a", variant(caught(), std::to_string(i)));
            if (a.status == 201)
                kept.push_back(id_entry(a));
            else
                failed = a;
        }
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(failed.status, 500) << failed.body;
        EXPECT_EQ(failed.content_type, json);
        EXPECT_TRUE(std::regex_match(failed.body, std::regex(R"(\{"error":"[^\n]*"\}\n)")))
            << failed.body;
        EXPECT_TRUE(board.process().running());
        const std::string top = board.get("/api/top?n=100").body;
        for (const std::string& id : kept) EXPECT_NE(top.find(id), std::string::npos) << id << top;
        // Room again: the next submission is kept.
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        ASSERT_EQ(prlimit(board.process().pid(), RLIMIT_FSIZE, &unlimited, nullptr), 0);
        const Answer again = board.post("/api/games?name=a", variant(caught(), "again"));
        EXPECT_EQ(again.status, 201) << again.body;
        kept.push_back(id_entry(again));
    }
    const BoardServer restarted({"--rate", "0"}, database);
    ASSERT_TRUE(restarted.started());
    const std::string top = restarted.get("/api/top?n=100").body;
    for (const std::string& id : kept) EXPECT_NE(top.find(id), std::string::npos) << id << top;
    const std::regex entry("\"rank\":");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(top.begin(), top.end(), entry), std::sregex_iterator()),
        static_cast<std::ptrdiff_t>(kept.size()))
        << top;
}

// One verifier and no room to wait: a submission that comes while one is verified is turned
// away at once, and nothing of it is kept.
TEST(BoardLimits, AFullQueueAnswers503WithRetryAfter) {
    // The stand-in verifier holds the first submission until the test lets it go.
    const std::string stand_in = board_test::verifier_stand_in("holding");
    BoardServer board({"--rate", "0", "--workers", "1", "--queue", "0", "--glouto", stand_in});
    ASSERT_TRUE(board.started()) << board.process().err();
    Answer held;
    std::thread first([&] { held = board.post("/api/games?name=a", "hold\n"); });
    const bool holding =
        board_test::wait_for_mark(stand_in, "held-", test_process::limit(std::chrono::seconds(30)));
    const Answer busy = holding ? board.post("/api/games?name=b", "hold\n# busy\n") : Answer{};
    board_test::mark(stand_in, "release");
    first.join();
    ASSERT_TRUE(holding) << "the first submission never reached its verifier";
    EXPECT_EQ(held.status, 201) << held.body;
    EXPECT_EQ(busy.status, 503) << busy.body;
    EXPECT_EQ(busy.body, R"({"error":"the board is busy: try again shortly"})"
                         "\n");
    const auto retry = busy.headers.find("Retry-After");
    ASSERT_NE(retry, busy.headers.end());
    EXPECT_GE(std::stoi(retry->second), 1);
    EXPECT_EQ(board.post("/api/games?name=b", "hold\n# busy\n").status, 201);
}

// The site's files with their types, index.html for a folder's path, HEAD as GET without the
// body, and nothing above the folder however the path is written.
TEST(BoardSite, ServesItsFolderAndNothingAboveIt) {
    const std::string root = test_files::temp_path("site");
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/sub");
    for (const auto& [name, text] :
         std::vector<std::pair<std::string, std::string>>{{"/index.html", "home"},
                                                          {"/board.js", "js"},
                                                          {"/glouto.wasm", "wasm"},
                                                          {"/manifest.webmanifest", "{}"},
                                                          {"/sub/index.html", "sub"},
                                                          {"/../secret.txt", "secret"}})
        test_files::write_file(root + name, text);
    BoardServer board({"--rate", "0", "--site", root});
    ASSERT_TRUE(board.started()) << board.process().err();
    const std::string nothing = R"({"error":"nothing here"})"
                                "\n";
    struct Case {
        std::string method, path;
        int status;
        std::string type, body;
    } cases[] = {
        {"GET", "/", 200, "text/html", "home"},
        {"GET", "/board.js", 200, "text/javascript", "js"},
        {"GET", "/glouto.wasm", 200, "application/wasm", "wasm"},
        {"GET", "/manifest.webmanifest", 200, "text/plain", "{}"},
        {"GET", "/sub/", 200, "text/html", "sub"},
        {"GET", "/sub/%2e%2e/board.js", 200, "text/javascript", "js"},
        {"HEAD", "/", 200, "text/html", ""},
        {"GET", "/sub", 404, json, nothing},
        {"GET", "/../secret.txt", 404, json, nothing},
        {"GET", "/%2e%2e/secret.txt", 404, json, nothing},
        {"GET", "/sub/../../secret.txt", 404, json, nothing},
        {"GET", "/board.js%00.png", 404, json, nothing},
        {"POST", "/board.js", 404, json, nothing},
    };
    for (const Case& c : cases) {
        const Answer a =
            c.method == "POST" ? board.post(c.path, "") : board.request(c.method, c.path);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(a.content_type, c.type) << c.method << " " << c.path;
        EXPECT_EQ(a.body, c.body) << c.method << " " << c.path;
        const auto nosniff = a.headers.find("X-Content-Type-Options");
        EXPECT_TRUE(nosniff != a.headers.end() && nosniff->second == "nosniff") << c.path;
    }
    const Answer head = board.request("HEAD", "/");
    const auto length = head.headers.find("Content-Length");
    ASSERT_NE(length, head.headers.end());
    EXPECT_EQ(length->second, "4");
}

// Bad usage: one line, exit 2, nothing listens; a database that is there but is no regular
// file (SQLite would open it and make its journal beside it) is not opened.
TEST(BoardCommandLine, BadUsageIsOneLine) {
    const std::string fifo = test_files::temp_path("board.fifo");
    const std::string folder = test_files::temp_path("board-folder");
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(folder);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--port", "1"}, "glouto-board: unknown option or word '--port' (see --help)\n"},
        {{"--workers", "0"}, "glouto-board: option --workers: '0' is not a number from 1 to 64\n"},
        {{"--listen", "localhost"},
         "glouto-board: option --listen: 'localhost' is not HOST:PORT\n"},
        {{"--db"}, "glouto-board: option --db needs a value: FILE or postgresql://…\n"},
        {{"--verifier", "--db", "x"},
         "glouto-board: option --verifier needs --db postgresql://… (a PostgreSQL board)\n"},
        {{"--wait", "3601"},
         "glouto-board: option --wait: '3601' is not a number of seconds from "
         "0 to 3600\n"},
        {{"--lease", "0"},
         "glouto-board: option --lease: '0' is not a number of seconds from 1 "
         "to 86400\n"},
        {{"--site", "/nonexistent", "--db", "x"},
         "glouto-board: option --site: /nonexistent is not a folder\n"},
        {{"--glouto", "/nonexistent", "--db", "x"},
         "glouto-board: /nonexistent: cannot be run (No such file or directory); see --glouto\n"},
        {{"--db", "/dev/null"}, "glouto-board: option --db: /dev/null is not a regular file\n"},
        {{"--db", fifo}, "glouto-board: option --db: " + fifo + " is not a regular file\n"},
        {{"--db", folder}, "glouto-board: option --db: " + folder + " is not a regular file\n"},
    };
    for (const Case& c : cases) {
        const auto r = test_process::run(GLOUTO_BOARD_BINARY, c.args, {},
                                         test_process::limit(std::chrono::seconds(30)));
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    for (const char* beside : {"-journal", "-wal", "-shm"})
        EXPECT_FALSE(std::filesystem::exists(fifo + beside)) << beside;
    std::filesystem::remove(fifo);
}

} // namespace
