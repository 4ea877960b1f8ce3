// The board's store in PostgreSQL (--db postgresql://…), which several machines share: the games
// table of schema.h, and a queue of submissions. A front writes each submission to the queue,
// committed, before anything else; verifier workers (worker.h) take them under a lease
// (FOR UPDATE SKIP LOCKED) and write each verdict once; the front hears of it through
// LISTEN/NOTIFY. The rate per address is kept here too, so that it holds across fronts.
// Connections that break (PostgreSQL restarted) are made again at the next use.
#pragma once
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "store.h"

namespace board {

// The database does not answer (down, restarting, out of reach): try again shortly.
class DatabaseUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether --db names a PostgreSQL database (a libpq URI) rather than a SQLite file.
bool is_postgres_uri(const std::string& database);
// The URI without its password, for messages.
std::string shown_uri(const std::string& uri);

// A submission's answer once its verdict is written; status 0 while it is queued.
struct SubmissionAnswer {
    int status = 0;
    std::string body;
};

// A submission taken from the queue by a verifier.
struct QueuedSubmission {
    int64_t id = 0;
    std::string name, recording, digest;
};

class PostgresStore : public Store {
  public:
    // What the store listens for: nothing, the verdicts (a front), the queue (a verifier).
    enum class Listen { nothing, verdicts, queue };
    // Connects, brings the schema up to the newest version (one line, std::runtime_error, for a
    // version it does not know, leaving the database as it is) and starts listening.
    PostgresStore(const std::string& uri, Listen listen);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    StoredGame add(const NewGame& game, bool& added) override;
    std::optional<StoredGame> find_digest(const std::string& digest) override;
    std::vector<StoredGame> top(int count) override;
    std::optional<std::string> recording(int64_t id) override;
    int64_t count() override;

    // The front's side of the queue. The submission, committed when it returns: its id.
    int64_t enqueue(const std::string& name, const std::string& recording,
                    const std::string& digest);
    // Its answer (status 0: queued still); none when there is no such submission.
    std::optional<SubmissionAnswer> answer(int64_t id);
    // Its answer once the verdict comes, waiting `most` at most (status 0 if it did not come).
    SubmissionAnswer wait_for_answer(int64_t id, std::chrono::milliseconds most);
    // Whether a submission from `address` may go on now: `per_minute` a minute, as many at once.
    bool allow(const std::string& address, int per_minute);

    // The verifier's side. The oldest submission free to take, leased for `lease`; none when
    // every one is verified or leased.
    std::optional<QueuedSubmission> take(std::chrono::seconds lease);
    // Writes the verdict, unless another verifier wrote it first; the front hears of it.
    void finish(int64_t id, const SubmissionAnswer& answer);
    // A count that moves whenever something may have come (a notification, a connection made
    // again): read it before looking, then wait for it to move.
    uint64_t signals();
    // Waits until the signals move past `seen`, `most` passes or stop() is called.
    void wait_for_signal(uint64_t seen, std::chrono::milliseconds most);
    // The time until the first lease runs out, or `most` when it is further or there is none.
    std::chrono::milliseconds until_a_lease_ends(std::chrono::milliseconds most);
    // Ends every wait, now and later.
    void stop();

  private:
    PGconn* connect() const;
    PGconn* take_connection();
    void give_back(PGconn* c);
    void release(); // the pipe and the idle connections
    template <class Work> auto with_connection(Work work);
    void bring_up_to_date();
    void listen_loop(const char* channel);
    void signal(int64_t id);

    std::string uri_;
    std::mutex idle_lock_;
    std::vector<PGconn*> idle_;
    // What the listener heard, and who waits for it.
    std::mutex heard_lock_;
    std::condition_variable heard_;
    uint64_t signals_ = 0;
    std::set<int64_t> waiting_, answered_;
    bool stopping_ = false;
    int stop_pipe_[2] = {-1, -1};
    std::atomic<uint64_t> allowed_{0}; // calls of allow, to forget full buckets now and then
    std::thread listener_;
};

} // namespace board
