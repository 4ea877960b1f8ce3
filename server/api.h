// The board's HTTP interface on cpp-httplib:
//   POST /api/games?name=NAME   a recording as the body: verified, kept, answered with its rank
//   GET  /api/top?n=10          the best games, as JSON
//   GET  /api/games/ID          a kept recording, as text (index.html?play=/api/games/ID)
//   GET  /...                   the site's files, when it serves one
// Every error is one JSON line {"error":"..."}.
#pragma once
#include <httplib.h>

#include <string>

#include "admission.h"
#include "store.h"
#include "verifier.h"

namespace board {

// The most a body may hold.
constexpr size_t longest_body = 1024 * 1024;

struct BoardSettings {
    int workers = 4;
    int waiting = 16;    // submissions that may wait for a verifier
    int per_minute = 10; // submissions an address may make in a minute; 0: no limit
    std::string site;    // the folder served at /, or none
};

class Board {
  public:
    Board(Store& store, const Verifier& verifier, const BoardSettings& settings);
    // Sets up the routes, the error answers and the threads of `server`.
    void serve_on(httplib::Server& server);
    // The threads the server needs: every submission the house takes, and some for reading.
    int threads() const;

  private:
    void receive(const httplib::Request& request, httplib::Response& response,
                 const httplib::ContentReader& read);
    void submit(const httplib::Request& request, const std::string& body,
                httplib::Response& response);
    void top(const httplib::Request& request, httplib::Response& response);
    void recording(const httplib::Request& request, httplib::Response& response);
    void answer_verdict(const std::string& name, const std::string& recording,
                        const std::string& digest, const Verdict& verdict,
                        httplib::Response& response);

    Store& store_;
    const Verifier& verifier_;
    BoardSettings settings_;
    Queue queue_;
    RateLimit rate_;
};

} // namespace board
