/*
 * Holds one Fast DDS data writer on a shared participant that offers only the XCDR2
 * representation, for tests that need a peer writing that encoding. The constructor registers the
 * type, then creates topic, publisher and writer in that order. It stops once topic or publisher
 * is null, so ready() tells whether writing is possible. The destructor deletes whatever exists in
 * the reverse order.
 */
#pragma once
// A data writer that announces and writes XCDR2, as a peer whose default that is for
// appendable types would; the system's own writers stay at XCDR1. Best effort, volatile,
// keep last 1, like them.

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/publisher/qos/DataWriterQos.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>
#include <memory>
#include <string>

#include "dds/context.hpp"

namespace test_support {

template <typename PubSubType>
class Xcdr2Writer {
public:
    Xcdr2Writer(std::shared_ptr<korvix::dds::Context> context, const std::string& topic_name)
        : context_(std::move(context)), type_(new PubSubType())
    {
        using namespace eprosima::fastdds::dds;
        DomainParticipant* participant = context_->participant();
        type_.register_type(participant);  // refused, harmlessly, when already registered
        topic_ = context_->create_topic(topic_name, type_.get_type_name(),
                                        participant->get_default_topic_qos(), nullptr,
                                        StatusMask::none());
        publisher_ = participant->create_publisher(participant->get_default_publisher_qos());
        // On this return writer_ stays null and ready() is false; anything already created is
        // still released by the destructor.
        if (topic_ == nullptr || publisher_ == nullptr) {
            return;
        }
        DataWriterQos qos = publisher_->get_default_datawriter_qos();
        qos.reliability().kind = BEST_EFFORT_RELIABILITY_QOS;
        qos.durability().kind = VOLATILE_DURABILITY_QOS;
        qos.history().kind = KEEP_LAST_HISTORY_QOS;
        qos.history().depth = 1;
        // XCDR2 is the only representation offered.
        qos.representation().m_value = {XCDR2_DATA_REPRESENTATION};
        writer_ = publisher_->create_datawriter(topic_, qos);
    }
    ~Xcdr2Writer()
    {
        eprosima::fastdds::dds::DomainParticipant* participant = context_->participant();
        // Writer before publisher before topic: an entity with entities still created from it
        // cannot be deleted.
        if (writer_ != nullptr) {
            publisher_->delete_datawriter(writer_);
        }
        if (publisher_ != nullptr) {
            participant->delete_publisher(publisher_);
        }
        if (topic_ != nullptr) {
            participant->delete_topic(topic_);  // refused while another entity uses it
        }
    }
    Xcdr2Writer(const Xcdr2Writer&) = delete;
    Xcdr2Writer& operator=(const Xcdr2Writer&) = delete;

    bool ready() const { return writer_ != nullptr; }

    // Call only when ready() is true, since writer_ is dereferenced without a check.
    bool write(const typename PubSubType::type& message)
    {
        return writer_->write(&message) == eprosima::fastdds::dds::RETCODE_OK;
    }

private:
    // Held for this object's whole lifetime, so the destructor can still reach the participant.
    std::shared_ptr<korvix::dds::Context> context_;
    eprosima::fastdds::dds::TypeSupport type_;
    eprosima::fastdds::dds::Topic* topic_ = nullptr;
    eprosima::fastdds::dds::Publisher* publisher_ = nullptr;
    eprosima::fastdds::dds::DataWriter* writer_ = nullptr;
};

}  // namespace test_support
