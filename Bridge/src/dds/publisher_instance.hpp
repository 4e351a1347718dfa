#pragma once
// One typed data writer on one topic of a context. Made only by create_dds_publisher<T>,
// T being a Talvora type support (T::type the message).

#include <memory>
#include <string>

#include "dds/context.hpp"
#include "dds/endpoint.hpp"
#include "dds/instance.hpp"
#include "dds/match_signal.hpp"

namespace korvix::dds {

template <typename T>
class PublisherInstance : public Publisher, public eprosima::fastdds::dds::DataWriterListener {
public:
    using message_type = typename T::type;

    PublisherInstance() = default;
    PublisherInstance(const PublisherInstance&) = delete;
    PublisherInstance& operator=(const PublisherInstance&) = delete;

    ~PublisherInstance() override { entities_.destroy(); }

    // May run on the creating thread before the writer is stored: uses only its arguments.
    void on_publication_matched(
        eprosima::fastdds::dds::DataWriter*,
        const eprosima::fastdds::dds::PublicationMatchedStatus& info) override
    {
        match_.update(info.current_count);
    }

    virtual bool matched() { return match_.matched(); }

    // True exactly when the writer accepted the message.
    virtual bool publish_message(const message_type& message)
    {
        auto* writer = entities_.entity();
        return writer != nullptr && writer->write(&message) == eprosima::fastdds::dds::RETCODE_OK;
    }

    virtual bool initialize(std::shared_ptr<Context> context, const std::string& topic_name,
                            bool wait_for_match, int timeout_ms)
    {
        return entities_.create(std::move(context), new T(), topic_name, this, match_,
                                wait_for_match, timeout_ms);
    }

private:
    MatchSignal match_;
    endpoint::Entities<endpoint::WriterSide> entities_;
};

// A new initialised instance, or an empty pointer when initialisation failed.
template <typename T>
std::shared_ptr<PublisherInstance<T>> create_dds_publisher(std::shared_ptr<Context> context,
                                                           const std::string& topic_name,
                                                           bool wait_for_match, int timeout_ms)
{
    auto instance = std::make_shared<PublisherInstance<T>>();
    if (!instance->initialize(std::move(context), topic_name, wait_for_match, timeout_ms)) {
        return nullptr;
    }
    return instance;
}

}  // namespace korvix::dds
