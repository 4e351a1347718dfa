#pragma once
// Helpers of the DDS tests that run participants: topic names of their own, an inbox for
// callbacks, and waiting on a condition with a deadline.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dds/context.hpp"
#include "dds/publisher_instance.hpp"
#include "dds/subscriber_instance.hpp"
#include "dds/talvora_pub_sub_types.hpp"
#include "private_netns.hpp"

namespace dds_test {

using namespace std::chrono_literals;

// Tests of one run share a network namespace: every topic carries the pid and test name.
inline std::string unique_topic(const std::string& suffix = "topic")
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "dds_test_" + std::to_string(getpid()) + "/";
    if (test != nullptr) {
        name += std::string(test->test_suite_name()) + "." + test->name() + "/";
    }
    return name + suffix;
}

inline std::shared_ptr<korvix::dds::Context> make_context()
{
    auto context = std::make_shared<korvix::dds::Context>();
    EXPECT_TRUE(context->initialize(0));
    return context;
}

// Polls `condition` until it holds or `timeout` passes; answers whether it held.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Collects what a subscriber callback receives.
template <typename Message>
class Inbox {
public:
    std::function<void(const Message&)> callback()
    {
        return [this](const Message& message) {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(message);
        };
    }

    std::vector<Message> messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

    std::size_t size() { return messages().size(); }

private:
    std::mutex mutex_;
    std::vector<Message> messages_;
};

// Best effort may lose the first samples after a match: publishes until the inbox has
// received something or `timeout` passes.
template <typename Publisher, typename Sent, typename Received>
bool publish_until_received(Publisher& publisher, const Sent& message, Inbox<Received>& inbox,
                            std::chrono::milliseconds timeout = 10s)
{
    return eventually(
        [&] {
            EXPECT_TRUE(publisher.publish_message(message));
            return eventually([&] { return inbox.size() > 0; }, 20ms);
        },
        timeout);
}

}  // namespace dds_test
