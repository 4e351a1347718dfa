#pragma once
// Senders on one loopback address that send small datagrams round the given targets, each
// at `rate` a second in bursts every millisecond: strays from another host for the bridge's
// device sockets. Each stops when asked, after `longest`, or after `most` datagrams,
// whichever comes first.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fake_device.hpp"

namespace bench {

class StrayFlood {
public:
    StrayFlood(const std::string& ip, std::vector<sockaddr_in> targets, int senders, int rate,
               std::chrono::seconds longest, std::size_t most)
        : targets_(std::move(targets))
    {
        const auto deadline = std::chrono::steady_clock::now() + longest;
        const std::size_t burst = static_cast<std::size_t>(rate) / 1000;
        for (int i = 0; i < senders; ++i) {
            auto socket = std::make_shared<bridge_demo::BoundSocket>(ip);
            threads_.emplace_back([this, socket, deadline, burst, most] {
                const std::string stray(16, 's');
                std::size_t sent = 0;
                auto next = std::chrono::steady_clock::now();
                while (!stop_ && sent < most && next < deadline && !targets_.empty()) {
                    for (std::size_t n = 0; n < burst; ++n, ++sent) {
                        socket->send_to(targets_[sent % targets_.size()], stray);
                    }
                    next += std::chrono::milliseconds(1);
                    std::this_thread::sleep_until(next);
                }
                sent_ += sent;
            });
        }
    }
    ~StrayFlood() { stop(); }
    StrayFlood(const StrayFlood&) = delete;
    StrayFlood& operator=(const StrayFlood&) = delete;

    // Stops the senders and waits for them; the datagrams they sent.
    std::size_t stop()
    {
        stop_ = true;
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        return sent_;
    }

private:
    std::vector<sockaddr_in> targets_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::vector<std::thread> threads_;
};

}  // namespace bench
