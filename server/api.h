// The board's HTTP interface, as a function of a request to its answer (the transport is
// http_server):
//   POST /api/games?name=NAME   a recording as the body: verified, kept, answered with its rank
//   GET  /api/top?n=10          the best games, as JSON
//   GET  /api/games/ID          a kept recording, as text (index.html?play=/api/games/ID)
//   GET  /api/submissions/ID    with PostgreSQL: a queued submission's answer, once it has one
//   GET  /...                   the site's files, when it serves one
// Every error is one JSON line {"error":"..."}.
#pragma once
#include <string>

#include "admission.h"
#include "http.h"
#include "pg_store.h"
#include "store.h"
#include "verifier.h"

namespace board {

// The most a body may hold.
constexpr size_t longest_body = 1024 * 1024;

struct BoardSettings {
    int workers = 4;
    int waiting = 16;          // submissions that may wait for a verifier
    int per_minute = 10;       // submissions an address may make in a minute; 0: no limit
    std::string site;          // the folder served at /, or none
    int wait_seconds = 10;     // with PostgreSQL: how long a front waits for a verdict
    bool behind_proxy = false; // the client's address is X-Real-IP's, when from 127.0.0.1
};

// The answer to a verdict, the game kept when it is one: what a front answers a submission.
Response answer_verdict(Store& store, const std::string& name, const std::string& recording,
                        const std::string& digest, const Verdict& verdict);

class Board {
  public:
    // `queue`: the PostgreSQL store, whose verifiers verify (`verifier` is then not used); none:
    // the board verifies itself.
    Board(Store& store, const Verifier& verifier, const BoardSettings& settings,
          PostgresStore* queue = nullptr);
    // The answer to a request: the routes, then the site's files, else 404. It may wait for a
    // verification: call it off the transport's own threads.
    Response handle(const Request& request);
    // The threads the server needs: every submission the house takes, and some for reading.
    int threads() const;

  private:
    void route(const Request& request, Response& response);
    void receive(const Request& request, Response& response);
    void submit(const Request& request, const std::string& body, Response& response);
    void top(const Request& request, Response& response);
    void recording(const Request& request, Response& response);
    void submit_to_queue(const std::string& name, const std::string& recording,
                         const std::string& digest, Response& response);
    void submission(const Request& request, Response& response);
    std::string client_of(const Request& request) const;

    Store& store_;
    const Verifier& verifier_;
    BoardSettings settings_;
    PostgresStore* shared_;
    Queue queue_;
    RateLimit rate_;
};

} // namespace board
