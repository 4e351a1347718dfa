#include "dds/context.hpp"

#include "dds/talvora_pub_sub_types.hpp"
#include "dds/transport_choice.hpp"

namespace korvix::dds {

using namespace eprosima::fastdds::dds;

Context::~Context()
{
    if (participant_ != nullptr) {
        participant_->delete_contained_entities();
        factory_->delete_participant(participant_);
    }
    factory_.reset();
}

bool Context::initialize(int domain)
{
    if (domain < 0 || domain > max_domain_id) {
        return false;
    }
    factory_ = DomainParticipantFactory::get_shared_instance();
    // A remote endpoint whose type the registry does not know is matched only after a type
    // lookup to its participant, and with many participants coming and going such lookups
    // can hold matching up for tens of seconds. Knowing every message type from the start
    // needs no lookup.
    Talvora::register_all_type_objects();
    // The factory's default: the library's own unless the operator loads an XML profile
    // (interface restrictions, DDS Security).
    factory_->load_profiles();
    DomainParticipantQos qos;
    factory_->get_default_participant_qos(qos);
    qos.name("participant");
    // The library's transports, less shared memory where the running release loses samples
    // through it.
    choose_transports(qos);
    participant_ = factory_->create_participant(domain, qos, nullptr, StatusMask::none());
    return participant_ != nullptr;
}

DomainParticipant* Context::participant() { return participant_; }

bool Context::topic_name_accepted(const std::string& topic_name)
{
    return !topic_name.empty() && topic_name.find('\0') == std::string::npos;
}

Topic* Context::create_topic(const std::string& topic_name, const std::string& type_name,
                             const TopicQos& qos, TopicListener* listener, const StatusMask& mask)
{
    if (!topic_name_accepted(topic_name)) {
        return nullptr;
    }
    if (TopicDescription* existing = participant_->lookup_topicdescription(topic_name)) {
        return existing->get_type_name() == type_name ? dynamic_cast<Topic*>(existing) : nullptr;
    }
    return participant_->create_topic(topic_name, type_name, qos, listener, mask);
}

}  // namespace korvix::dds
