#include "worker.h"

#include <cstdio>
#include <thread>
#include <vector>

#include "api.h"

namespace board {

namespace {

using std::chrono::milliseconds;

// The longest an idle worker waits before it looks at the queue again, though nothing said a
// submission came (a notification lost while the database restarted).
constexpr auto idle_most = milliseconds(5000);
// After the database failed: the wait before the next try.
constexpr auto retry_wait = milliseconds(250);

} // namespace

void VerifierWorker::run() {
    std::vector<std::thread> threads;
    for (int i = 0; i < settings_.at_once; ++i) threads.emplace_back([this] { work(); });
    for (std::thread& t : threads) t.join();
}

void VerifierWorker::stop() {
    stopping_ = true;
    store_.stop();
}

void VerifierWorker::pause() {
    store_.wait_for_signal(store_.signals(), retry_wait);
}

void VerifierWorker::work() {
    bool said_down = false;
    while (!stopping_) {
        try {
            const uint64_t seen = store_.signals();
            const auto taken = store_.take(settings_.lease);
            if (said_down) std::fprintf(stderr, "glouto-board: the database answers again\n");
            said_down = false;
            if (taken) {
                verify(*taken);
                continue;
            }
            store_.wait_for_signal(seen, store_.until_a_lease_ends(idle_most));
        } catch (const std::exception& e) {
            // The database is away (a restart): try again, and say so once.
            if (!said_down) std::fprintf(stderr, "glouto-board: %s\n", e.what());
            said_down = true;
            pause();
        }
    }
}

// A replay cut short because the worker leaves is no verdict: the submission's lease runs out
// and another worker takes it.
void VerifierWorker::verify(const QueuedSubmission& s) {
    const Verdict verdict = verifier_.verify(s.recording);
    if (stopping_ && verdict.kind == Verdict::Kind::failed) return;
    const Response r = answer_verdict(store_, s.name, s.recording, s.digest, verdict);
    for (;;) {
        try {
            store_.finish(s.id, SubmissionAnswer{r.status, r.body});
            return;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "glouto-board: %s\n", e.what());
            if (stopping_) return;
            pause();
        }
    }
}

} // namespace board
