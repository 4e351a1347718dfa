#pragma once
// One typed data reader on one topic of a context that hands every live, valid sample to a
// callback on the DDS library's thread. Made only by create_dds_subscriber<T>, T being a
// Talvora type support (T::type the message).

#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <functional>
#include <memory>
#include <string>

#include "dds/context.hpp"
#include "dds/endpoint.hpp"
#include "dds/instance.hpp"
#include "dds/match_signal.hpp"

namespace korvix::dds {

template <typename T>
class SubscriberInstance : public Subscriber, public eprosima::fastdds::dds::DataReaderListener {
public:
    using message_type = typename T::type;
    using Callback = std::function<void(const message_type&)>;

    SubscriberInstance() = default;
    SubscriberInstance(const SubscriberInstance&) = delete;
    SubscriberInstance& operator=(const SubscriberInstance&) = delete;

    ~SubscriberInstance() override { entities_.destroy(); }

    virtual bool matched() { return match_.matched(); }

    // May run on the creating thread before the reader is stored: uses only its arguments.
    void on_subscription_matched(
        eprosima::fastdds::dds::DataReader*,
        const eprosima::fastdds::dds::SubscriptionMatchedStatus& info) override
    {
        match_.update(info.current_count);
    }

    // Drains the reader into the one sample buffer; a payload that does not decode is
    // never handed on.
    void on_data_available(eprosima::fastdds::dds::DataReader* reader) override
    {
        using namespace eprosima::fastdds::dds;
        while (reader->take_next_sample(&sample_, &info_) == RETCODE_OK) {
            if (info_.instance_state == ALIVE_INSTANCE_STATE && info_.valid_data && callback_) {
                callback_(sample_);
            }
        }
    }

    // The callback is in place before the reader exists: samples may reach it before this
    // returns.
    virtual bool initialize(std::shared_ptr<Context> context, const std::string& topic_name,
                            const Callback& callback, bool wait_for_match, int timeout_ms)
    {
        callback_ = callback;
        return entities_.create(std::move(context), new T(), topic_name, this, match_,
                                wait_for_match, timeout_ms);
    }

private:
    message_type sample_{};
    eprosima::fastdds::dds::SampleInfo info_;
    Callback callback_;
    MatchSignal match_;
    endpoint::Entities<endpoint::ReaderSide> entities_;
};

// A new initialised instance, or an empty pointer when initialisation failed.
template <typename T>
std::shared_ptr<SubscriberInstance<T>> create_dds_subscriber(
    std::shared_ptr<Context> context, const std::string& topic_name,
    const typename SubscriberInstance<T>::Callback& callback, bool wait_for_match, int timeout_ms)
{
    auto instance = std::make_shared<SubscriberInstance<T>>();
    if (!instance->initialize(std::move(context), topic_name, callback, wait_for_match,
                              timeout_ms)) {
        return nullptr;
    }
    return instance;
}

}  // namespace korvix::dds
