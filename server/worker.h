// glouto-board --verifier: takes queued submissions from the PostgreSQL store under a lease,
// replays each in the same box as the board does (verifier.h), keeps its game and writes its
// verdict. Any number of them, on any machine: a submission whose verifier died is taken again
// once its lease runs out, and a replay gives the same verdict twice.
#pragma once
#include <atomic>
#include <chrono>

#include "pg_store.h"
#include "verifier.h"

namespace board {

struct WorkerSettings {
    int at_once = 4;                 // replays at once
    std::chrono::seconds lease{120}; // how long a taken submission is this worker's
};

class VerifierWorker {
  public:
    VerifierWorker(PostgresStore& store, const Verifier& verifier, const WorkerSettings& settings)
        : store_(store), verifier_(verifier), settings_(settings) {}
    // Verifies until stop(); a replay under way is answered first.
    void run();
    // From any thread: takes no more submissions.
    void stop();

  private:
    void work();
    void verify(const QueuedSubmission& s);
    void pause();

    PostgresStore& store_;
    const Verifier& verifier_;
    WorkerSettings settings_;
    std::atomic<bool> stopping_{false};
};

} // namespace board
