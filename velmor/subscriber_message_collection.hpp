/*
 * The DDS subscriber calls on_message_available through a callback bound to this. The
 * Python-facing methods poll three per-source tables under one mutex: latest message, new-message
 * flag and arrival time. initialize must run before any message can arrive, as
 * create_dds_subscriber_message_collection does, and that function returns an empty pointer when
 * the subscriber could not be created. Polling a source that has never been seen inserts default
 * entries into the tables.
 */
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "current_timestamp.hpp"
#include "dds/context.hpp"
#include "dds/subscriber_instance.hpp"

// The latest response with status "OK" per device on one response topic, filled by the
// DDS listener thread and polled from Python.
template <typename T>
class SubscriberMessageCollection {
public:
    using Message = typename T::type;

    virtual ~SubscriberMessageCollection()
    {
        // Stop delivery before the tables go, so a late response never lands in freed maps.
        subscriber_instance_.reset();
    }

    virtual void on_message_available(const Message& message)
    {
        // Messages with any other status are dropped, leaving the last OK message and its flag
        // untouched.
        if (message.status != "OK") {
            return;
        }
        std::lock_guard<std::mutex> lock(message_mutex_);
        latest_messages_[message.source] = message;
        new_message_flags_[message.source].store(true);
        // Arrival is stamped on receipt here, not taken from the message's own timestamp.
        arrival_timestamps_[message.source] = get_current_timestamp();
    }

    virtual bool initialize(const std::shared_ptr<korvix::dds::Context>& context,
                            const std::string& topic_name, bool wait_for_match, int timeout_ms)
    {
        std::function<void(const Message&)> callback = std::bind(
            &SubscriberMessageCollection::on_message_available, this, std::placeholders::_1);
        subscriber_instance_ = korvix::dds::create_dds_subscriber<T>(context, topic_name, callback,
                                                                     wait_for_match, timeout_ms);
        return subscriber_instance_ != nullptr;
    }

    // Copy of the latest response of `source`; clears its new-message flag.
    Message take_current_message(const std::string& source)
    {
        std::lock_guard<std::mutex> lock(message_mutex_);
        new_message_flags_[source].store(false);
        // For a source never seen, a value-initialised message is inserted and returned.
        return latest_messages_[source];
    }

    bool have_new_message(const std::string& source)
    {
        std::lock_guard<std::mutex> lock(message_mutex_);
        return new_message_flags_[source].load();
    }

    long message_latency_ns(const std::string& source)
    {
        std::lock_guard<std::mutex> lock(message_mutex_);
        const long now = get_current_timestamp();
        // For a source never seen, the stored time is 0, so the result is the full time since the
        // epoch; a stamp of 1000 with now at 1500 gives 500.
        return now - arrival_timestamps_[source];
    }

    std::shared_ptr<korvix::dds::SubscriberInstance<T>> subscriber_instance_;
    std::mutex message_mutex_;
    std::unordered_map<std::string, Message> latest_messages_;
    // std::atomic can be neither copied nor moved, but unordered_map nodes never relocate, so
    // operator[] can create the flags in place.
    std::unordered_map<std::string, std::atomic<bool>> new_message_flags_;
    std::unordered_map<std::string, long> arrival_timestamps_;
};

template <typename T>
std::shared_ptr<SubscriberMessageCollection<T>> create_dds_subscriber_message_collection(
    const std::shared_ptr<korvix::dds::Context>& context, const std::string& topic_name,
    bool wait_for_match, int timeout_ms)
{
    std::shared_ptr<SubscriberMessageCollection<T>> collection(new SubscriberMessageCollection<T>);
    if (!collection->initialize(context, topic_name, wait_for_match, timeout_ms)) {
        collection.reset();
    }
    return collection;
}
