/*
 * Holds back load in two independent ways, each behind its own mutex. A submission takes a place
 * with enter, which refuses rather than waits for room; start then blocks until fewer than
 * workers_ turns are running. Each successful enter must be matched by one finish, if start
 * returned, or by one leave, or the count of places drifts. The rate limit has no timer: a bucket
 * is refilled from the time elapsed when its address calls again.
 */
#include "admission.h"

#include <algorithm>

namespace board {

namespace {

// Addresses whose buckets have filled up again are forgotten once there are this many.
constexpr size_t buckets_kept = 10000;
constexpr double seconds_per_minute = 60.0;

} // namespace

bool Queue::enter() {
    std::lock_guard<std::mutex> hold(lock_);
    if (inside_ >= capacity_) return false;
    ++inside_;
    return true;
}

void Queue::start() {
    std::unique_lock<std::mutex> hold(lock_);
    turn_.wait(hold, [this] { return running_ < workers_; });
    ++running_;
}

void Queue::finish() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        --running_;
        --inside_;
    }
    turn_.notify_one();
}

void Queue::leave() {
    std::lock_guard<std::mutex> hold(lock_);
    --inside_;
}

// With 4 workers and 16 waiting this gives 1 + 20 / 4 = 6 seconds.
int Queue::retry_after() const {
    // A verification takes well under a second: one for each round of the workers.
    return 1 + capacity_ / std::max(workers_, 1);
}

bool RateLimit::allow(const std::string& address) {
    if (per_minute_ <= 0) return true;
    std::lock_guard<std::mutex> hold(lock_);
    const Clock::time_point now = Clock::now();
    // Done before the lookup, so the sweep cannot erase the bucket that the iterator below refers
    // to. Forgetting a full bucket loses nothing, as a new one starts full too.
    if (buckets_.size() >= buckets_kept) forget_full_buckets(now);
    auto [it, made] = buckets_.try_emplace(address, Bucket{static_cast<double>(per_minute_), now});
    Bucket& b = it->second;
    const double elapsed = std::chrono::duration<double>(now - b.at).count();
    // At 10 a minute, 6 seconds bring back one token; the cap keeps an idle address from saving up
    // more than a minute's worth.
    b.tokens = std::min<double>(per_minute_, b.tokens + elapsed * per_minute_ / seconds_per_minute);
    b.at = now;
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

void RateLimit::forget_full_buckets(Clock::time_point now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        const double elapsed = std::chrono::duration<double>(now - it->second.at).count();
        if (it->second.tokens + elapsed * per_minute_ / seconds_per_minute >= per_minute_)
            it = buckets_.erase(it);
        else
            ++it;
    }
}

} // namespace board
