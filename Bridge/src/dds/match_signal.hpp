#pragma once
// Whether a matched peer is known, and a bounded wait for one.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace korvix::dds {

class MatchSignal {
public:
    bool matched() const { return matched_.load(); }

    // Every match notification: matched while any peer is matched. Set from the count
    // itself, as changes of several peers may arrive merged in one notification.
    void update(int32_t current_count);

    // Waits until matched or `timeout_ms` has passed; answers whether matched.
    bool wait(int timeout_ms);

private:
    std::atomic<bool> matched_{false};
    std::condition_variable cv_;
    std::mutex mutex_;
};

}  // namespace korvix::dds
