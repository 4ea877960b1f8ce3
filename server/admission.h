// What keeps the board within its means: a bounded number of submissions in the house (being
// verified or waiting for a verifier), and a rate per address.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

// At most `workers` verifications at once, and at most `waiting` more submissions waiting for
// one; a submission beyond those is turned away at once.
class Queue {
  public:
    Queue(int workers, int waiting) : workers_(workers), capacity_(workers + waiting) {}
    // A place in the house, or false when it is full.
    bool enter();
    // Waits for a verifier's turn (after enter).
    void start();
    // Gives back the turn and the place (after start).
    void finish();
    // Gives back the place without a turn (after enter, when the submission stops early).
    void leave();
    // Seconds until a place is likely free, for Retry-After.
    int retry_after() const;

  private:
    std::mutex lock_;
    std::condition_variable turn_;
    int workers_, capacity_;
    int inside_ = 0, running_ = 0;
};

// A token bucket per address: `per_minute` submissions a minute, and as many at once.
class RateLimit {
  public:
    explicit RateLimit(int per_minute) : per_minute_(per_minute) {}
    // Whether a submission from `address` may go on now (0 per minute: always).
    bool allow(const std::string& address);

  private:
    using Clock = std::chrono::steady_clock;
    struct Bucket {
        double tokens = 0;
        Clock::time_point at;
    };
    void forget_full_buckets(Clock::time_point now);
    std::mutex lock_;
    int per_minute_;
    std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace board
