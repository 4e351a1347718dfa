/*
 * Builds and tears down one DDS endpoint: a group (publisher or subscriber), a topic and a writer
 * or reader. Both sides share one create/destroy sequence and differ only through the Steps
 * specializations. create registers the type, makes the group, gets the topic through the shared
 * Context and then makes the entity with best-effort, volatile, keep-last-1 QoS, optionally
 * waiting on a MatchSignal. Each failed step prints a line naming the topic and returns false,
 * leaving whatever was built for destroy, which removes entity and group, then tries the topic,
 * and clears all three pointers.
 */
#include "dds/endpoint.hpp"

#include <cstdio>
#include <fastdds/dds/publisher/qos/DataWriterQos.hpp>
#include <fastdds/dds/subscriber/qos/DataReaderQos.hpp>

namespace korvix::dds::endpoint {
namespace {

using namespace eprosima::fastdds::dds;

// Prints one line with `topic_name` for %s and flushes it, so a pipe reader sees it at once.
void print_failure(const char* format, const std::string& topic_name)
{
    std::printf(format, topic_name.c_str());
    std::fflush(stdout);
}

// Best effort, volatile, keep last 1, over the library's defaults (not the topic's QoS).
template <typename EndpointQos>
EndpointQos system_qos(EndpointQos qos)
{
    qos.reliability().kind = BEST_EFFORT_RELIABILITY_QOS;
    qos.durability().kind = VOLATILE_DURABILITY_QOS;
    qos.history().kind = KEEP_LAST_HISTORY_QOS;
    qos.history().depth = 1;
    return qos;
}

// Readers take both encodings the type supports decode; the library's default offers only
// XCDR1, and a writer announcing XCDR2 would never match. Writers keep the default, XCDR1.
DataReaderQos reader_qos(DataReaderQos qos)
{
    // Lists both encodings the reader accepts.
    qos.representation().m_value = {XCDR_DATA_REPRESENTATION, XCDR2_DATA_REPRESENTATION};
    return system_qos(qos);
}

// What differs between the two sides.
template <typename Side>
struct Steps;

template <>
struct Steps<WriterSide> {
    // The %s in each format receives the topic name.
    static constexpr const char* group_failure = "%s Publisher initialization failed\n";
    static constexpr const char* entity_failure = "%s DataWriter initialization failed\n";

    static eprosima::fastdds::dds::Publisher* create_group(DomainParticipant* participant)
    {
        // Created with the default QoS, no listener and no status notifications.
        return participant->create_publisher(participant->get_default_publisher_qos(), nullptr,
                                             StatusMask::none());
    }
    static DataWriter* create_entity(eprosima::fastdds::dds::Publisher* publisher, Topic* topic,
                                     DataWriterListener* listener)
    {
        // The listener is attached with StatusMask::all, so it receives every writer status.
        return publisher->create_datawriter(topic,
                                            system_qos(publisher->get_default_datawriter_qos()),
                                            listener, StatusMask::all(), nullptr);
    }
    static void delete_group(DomainParticipant* participant,
                             eprosima::fastdds::dds::Publisher* publisher, DataWriter* writer)
    {
        // The writer is null when create failed after the group existed.
        if (writer != nullptr) {
            publisher->delete_datawriter(writer);
        }
        // The group is deleted even when entity creation failed.
        participant->delete_publisher(publisher);
    }
};

template <>
struct Steps<ReaderSide> {
    static constexpr const char* group_failure = "%s Subscriber initialization failed\n";
    static constexpr const char* entity_failure = "%s DataReader initialization failed\n";

    static eprosima::fastdds::dds::Subscriber* create_group(DomainParticipant* participant)
    {
        return participant->create_subscriber(participant->get_default_subscriber_qos(), nullptr,
                                              StatusMask::none());
    }
    static DataReader* create_entity(eprosima::fastdds::dds::Subscriber* subscriber, Topic* topic,
                                     DataReaderListener* listener)
    {
        return subscriber->create_datareader(topic,
                                             reader_qos(subscriber->get_default_datareader_qos()),
                                             listener, StatusMask::all(), nullptr);
    }
    static void delete_group(DomainParticipant* participant,
                             eprosima::fastdds::dds::Subscriber* subscriber, DataReader* reader)
    {
        if (reader != nullptr) {
            subscriber->delete_datareader(reader);
        }
        participant->delete_subscriber(subscriber);
    }
};

}  // namespace

template <typename Side>
bool Entities<Side>::create(std::shared_ptr<Context> context, TopicDataType* type,
                            const std::string& topic_name, typename Side::Listener* listener,
                            MatchSignal& match, bool wait_for_match, int timeout_ms)
{
    // The context is held so the participant outlives these entities. A null context gives a null
    // participant, which ends in the group failure.
    context_ = std::move(context);
    DomainParticipant* participant = context_ ? context_->participant() : nullptr;
    type_.reset(type);
    // A refused registration (another type of this name) fails as the topic does.
    const bool registered =
        participant != nullptr && type_.register_type(participant) == RETCODE_OK;
    if (participant != nullptr) {
        group_ = Steps<Side>::create_group(participant);
    }
    if (group_ == nullptr) {
        print_failure(Steps<Side>::group_failure, topic_name);
        return false;
    }
    // The topic is made only after a successful registration; otherwise topic_ stays null and the
    // topic failure line reports it.
    if (registered) {
        TopicQos qos = participant->get_default_topic_qos();
        qos.deadline().period = Duration_t(0, 1000);
        // Context::create_topic returns an existing topic of the same type name, so several
        // endpoints can share one topic.
        topic_ = context_->create_topic(topic_name, type_.get_type_name(), qos, nullptr,
                                        StatusMask::all());
    }
    if (topic_ == nullptr) {
        print_failure("%s Topic initialization failed\n", topic_name);
        return false;
    }
    entity_ = Steps<Side>::create_entity(group_, topic_, listener);
    if (entity_ == nullptr) {
        print_failure(Steps<Side>::entity_failure, topic_name);
        return false;
    }
    // Waits only when asked. On timeout the entities stay built and are left for destroy.
    if (!wait_for_match || match.wait(timeout_ms)) {
        return true;
    }
    std::printf("Timeout for found matched publication with %d ms, topic_name = %s\n", timeout_ms,
                topic_name.c_str());
    std::fflush(stdout);
    return false;
}

template <typename Side>
void Entities<Side>::destroy()
{
    DomainParticipant* participant = context_ ? context_->participant() : nullptr;
    if (participant != nullptr) {
        if (group_ != nullptr) {
            // The entity is removed before its group, since a group that still contains entities
            // is not deleted.
            Steps<Side>::delete_group(participant, group_, entity_);
        }
        if (topic_ != nullptr) {
            participant->delete_topic(topic_);  // refused while another instance uses it
        }
    }
    // Cleared even without a participant, so a second destroy does nothing.
    group_ = nullptr;
    entity_ = nullptr;
    topic_ = nullptr;
}

// Explicit instantiations, so the templates defined here link for both sides.
template class Entities<WriterSide>;
template class Entities<ReaderSide>;

}  // namespace korvix::dds::endpoint
