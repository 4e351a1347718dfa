/*
 * Publishes arbitrary byte vectors on a Talvora topic. The sample is a byte vector copied verbatim
 * into the payload, while the name, maximum size and type object come from Struct so that peers
 * treat the topic as that message. Only writing is supported: deserialize and both compute_key
 * overloads always return false.
 */
#pragma once
// A type support that writes its sample's bytes as they are, under the name and type object
// of the message Struct: a writer of payloads that no encoder would write.

#include <algorithm>
#include <fastdds/dds/topic/TopicDataType.hpp>
#include <string>
#include <vector>

#include "dds/talvora_pub_sub_types.hpp"
#include "dds/talvora_type_objects.hpp"

namespace dds_test {

template <typename Struct>
class RawPubSubType : public eprosima::fastdds::dds::TopicDataType {
public:
    using type = std::vector<unsigned char>;
    using DataRepresentationId_t = eprosima::fastdds::dds::DataRepresentationId_t;
    using InstanceHandle_t = eprosima::fastdds::rtps::InstanceHandle_t;
    using SerializedPayload_t = eprosima::fastdds::rtps::SerializedPayload_t;

    RawPubSubType()
    {
        set_name(std::string("Talvora::") + Talvora::MessageDescription<Struct>::name);
        max_serialized_type_size = Talvora::max_serialized_size<Struct>();
    }

    bool serialize(const void* data, SerializedPayload_t& payload, DataRepresentationId_t) override
    {
        const type& bytes = *static_cast<const type*>(data);
        // A vector longer than the payload buffer is refused rather than truncated.
        // calculate_serialized_size reports the vector's length so that the buffer is sized for
        // it.
        if (bytes.size() > payload.max_size) {
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), payload.data);
        payload.length = static_cast<uint32_t>(bytes.size());
        return true;
    }
    bool deserialize(SerializedPayload_t&, void*) override { return false; }
    uint32_t calculate_serialized_size(const void* data, DataRepresentationId_t) override
    {
        return static_cast<uint32_t>(static_cast<const type*>(data)->size());
    }
    void* create_data() override { return new type(); }
    void delete_data(void* data) override { delete static_cast<type*>(data); }
    bool compute_key(SerializedPayload_t&, InstanceHandle_t&, bool) override { return false; }
    bool compute_key(const void*, InstanceHandle_t&, bool) override { return false; }
    void register_type_object_representation() override
    {
        Talvora::register_type_object<Struct>(get_name(), type_identifiers_);
    }
};

}  // namespace dds_test
