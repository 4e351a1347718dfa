/*
 * Sets the match flag under the same mutex that wait() checks it under, so an update arriving
 * between the check and the sleep still wakes the waiter.
 */
#include "dds/match_signal.hpp"

#include <chrono>

namespace korvix::dds {

void MatchSignal::update(int32_t current_count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    matched_ = current_count > 0;
    cv_.notify_one();
}

bool MatchSignal::wait(int timeout_ms)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // With timeout_ms 0 or below, the deadline has already passed, so wait() returns the
        // current state without blocking.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t{timeout_ms});
        // The loop absorbs spurious wakeups; a count that falls back to 0 before the waiter wakes
        // keeps it waiting until the deadline.
        while (!matched_) {
            if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
                break;
            }
        }
    }
    return matched_;
}

}  // namespace korvix::dds
