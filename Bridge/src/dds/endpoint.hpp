#pragma once
// What the publisher and subscriber instances share: their Fast DDS entities (publisher and
// writer, or subscriber and reader, and the topic), made in the same steps with the same
// failure lines and the system's QoS.

#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/DataWriterListener.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/DataReaderListener.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/topic/Topic.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>
#include <memory>
#include <string>

#include "dds/context.hpp"
#include "dds/match_signal.hpp"

namespace korvix::dds::endpoint {

struct WriterSide {
    using Group = eprosima::fastdds::dds::Publisher;
    using Entity = eprosima::fastdds::dds::DataWriter;
    using Listener = eprosima::fastdds::dds::DataWriterListener;
};

struct ReaderSide {
    using Group = eprosima::fastdds::dds::Subscriber;
    using Entity = eprosima::fastdds::dds::DataReader;
    using Listener = eprosima::fastdds::dds::DataReaderListener;
};

// The entities of one instance, owned by it; the topic may be shared by name with the
// participant's other instances and is left to the last of them.
template <typename Side>
class Entities {
public:
    Entities() = default;
    Entities(const Entities&) = delete;
    Entities& operator=(const Entities&) = delete;
    ~Entities() { destroy(); }

    // Keeps the context, registers `type` (taking it over), creates the group, obtains the
    // topic and creates the writer or reader reporting to `listener`; then, if asked,
    // waits up to `timeout_ms` for `match`. Prints the failing step's line and answers
    // false; what was made is kept for destroy().
    bool create(std::shared_ptr<Context> context, eprosima::fastdds::dds::TopicDataType* type,
                const std::string& topic_name, typename Side::Listener* listener,
                MatchSignal& match, bool wait_for_match, int timeout_ms);

    // Deletes the writer or reader (no callback starts after it), the group, then the
    // topic when no other instance uses it. The first call does it all.
    void destroy();

    typename Side::Entity* entity() const { return entity_; }

private:
    typename Side::Group* group_ = nullptr;
    eprosima::fastdds::dds::Topic* topic_ = nullptr;
    typename Side::Entity* entity_ = nullptr;
    eprosima::fastdds::dds::TypeSupport type_;
    std::shared_ptr<Context> context_;
};

extern template class Entities<WriterSide>;
extern template class Entities<ReaderSide>;

}  // namespace korvix::dds::endpoint
