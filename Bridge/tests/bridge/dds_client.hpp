/*
 * Lets a test act as the client of one bridge worker on the DDS layer. Responses on
 * "<topic>/response" are appended to a list and counted per source under one mutex, and a
 * condition variable wakes every waiter on each arrival. exchange() republishes a request until
 * the count for its target rises, and wait_for_count() and count_from() read the same counts.
 * publish() and exchange() dereference the publisher without checks, so ready() should be true
 * before they are used.
 */
#pragma once
// A client of one bridge worker on the DDS layer, with the roles reversed: it publishes
// requests and collects every response.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dds/context.hpp"
#include "dds/publisher_instance.hpp"
#include "dds/subscriber_instance.hpp"

namespace bridge_test {

// Initialises a context on domain 0; null means initialisation failed.
inline std::shared_ptr<korvix::dds::Context> client_context()
{
    auto context = std::make_shared<korvix::dds::Context>();
    return context->initialize(0) ? context : nullptr;
}

template <typename ReqPubSubType, typename RespPubSubType>
class WorkerClient {
public:
    using Req = typename ReqPubSubType::type;
    using Resp = typename RespPubSubType::type;

    // Waits until the bridge's reader and writer of the topic have matched.
    WorkerClient(const std::shared_ptr<korvix::dds::Context>& context, const std::string& topic)
    {
        // The response reader is made before the request writer, so it exists before anything can
        // be published.
        responses_subscriber_ = korvix::dds::create_dds_subscriber<RespPubSubType>(
            context, topic + "/response", [this](const Resp& response) { collect(response); }, true,
            20000);
        requests_publisher_ = korvix::dds::create_dds_publisher<ReqPubSubType>(
            context, topic + "/request", true, 20000);
    }

    bool ready() const { return responses_subscriber_ && requests_publisher_; }

    bool publish(const Req& request) { return requests_publisher_->publish_message(request); }

    // Publishes `request` every 20 ms until a response from its target arrives.
    std::optional<Resp> exchange(const Req& request,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        // Taken before the first publish, so only a response arriving after it counts; responses
        // are matched by a source equal to the request's target.
        const std::size_t seen = count_from(request.target);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock<std::mutex> lock(mutex_);
        while (std::chrono::steady_clock::now() < deadline) {
            // Publishing with the mutex held would stall collect() on the response thread.
            lock.unlock();
            publish(request);
            lock.lock();
            if (changed_.wait_for(lock, std::chrono::milliseconds(20),
                                  [&] { return count_locked(request.target) > seen; })) {
                // The newest response from the target, which may answer a later republish rather
                // than the first.
                return last_from_locked(request.target);
            }
        }
        return std::nullopt;
    }

    bool wait_for_count(const std::string& source, std::size_t count,
                        std::chrono::milliseconds timeout) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return count_locked(source) >= count; });
    }

    std::size_t count_from(const std::string& source) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_locked(source);
    }

    std::vector<Resp> responses() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return responses_;
    }

private:
    void collect(const Resp& response)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            responses_.push_back(response);
            ++counts_[response.source];
        }
        // Notified after the lock is released, so woken waiters do not block straight away on the
        // mutex.
        changed_.notify_all();
    }

    std::size_t count_locked(const std::string& source) const
    {
        const auto count = counts_.find(source);
        return count == counts_.end() ? 0 : count->second;
    }

    Resp last_from_locked(const std::string& source) const
    {
        for (auto it = responses_.rbegin(); it != responses_.rend(); ++it) {
            if (it->source == source) {
                return *it;
            }
        }
        // Reached only if no response from `source` is stored; it returns a default-constructed
        // response.
        return Resp();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Resp> responses_;
    std::map<std::string, std::size_t> counts_;  // by source, so a wait costs the same late on
    std::shared_ptr<korvix::dds::SubscriberInstance<RespPubSubType>> responses_subscriber_;
    std::shared_ptr<korvix::dds::PublisherInstance<ReqPubSubType>> requests_publisher_;
};

}  // namespace bridge_test
