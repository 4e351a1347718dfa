#pragma once
// One DDS domain participant, named "participant", shared through std::shared_ptr by its
// creator and by every publisher and subscriber instance made on it.

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/topic/Topic.hpp>
#include <memory>
#include <string>

namespace korvix::dds {

class Context {
public:
    // Fast DDS ends the process for larger domain ids.
    static constexpr int max_domain_id = 232;

    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    virtual ~Context();

    // Creates the participant; false when it cannot exist (also for a domain id outside
    // 0..max_domain_id, refused before Fast DDS sees it). Called once, before sharing.
    bool initialize(int domain);

    virtual eprosima::fastdds::dds::DomainParticipant* participant();

    // False for the empty name and for one holding a NUL character: the wire would carry it
    // cut at the NUL, the same topic as a shorter name.
    static bool topic_name_accepted(const std::string& topic_name);

    // The participant's topic of that name, created when there is none; null when creation
    // fails, when the name is not accepted or when the existing topic carries another type
    // name.
    eprosima::fastdds::dds::Topic* create_topic(const std::string& topic_name,
                                                const std::string& type_name,
                                                const eprosima::fastdds::dds::TopicQos& qos,
                                                eprosima::fastdds::dds::TopicListener* listener,
                                                const eprosima::fastdds::dds::StatusMask& mask);

private:
    std::shared_ptr<eprosima::fastdds::dds::DomainParticipantFactory> factory_;
    eprosima::fastdds::dds::DomainParticipant* participant_ = nullptr;
};

}  // namespace korvix::dds
