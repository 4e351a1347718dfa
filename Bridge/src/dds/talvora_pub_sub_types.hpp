#pragma once
// Fast DDS type supports of the Talvora messages: `Talvora::<Struct>PubSubType`, registered
// as "Talvora::<Struct>", keyless, encoding XCDR1 plain or XCDR2 delimited by the writer's
// data representation and decoding either, in either byte order.

#include <cstdint>
#include <fastdds/dds/topic/TopicDataType.hpp>
#include <string>

#include "dds/talvora_messages.hpp"

namespace Talvora {

// Largest XCDR2 payload, encapsulation header included, with every string at 255 characters.
template <typename Struct>
constexpr std::uint32_t max_serialized_size()
{
    std::uint32_t size = 4;  // DHEADER
    for_each_member<Struct>([&](const auto& member, std::size_t) {
        using Value = typename std::decay_t<decltype(member)>::value_type;
        if constexpr (std::is_same_v<Value, bool>) {
            size += 1;
        } else {
            size = (size + 3) / 4 * 4 +
                   (std::is_same_v<Value, std::string> ? 4 + 255 + 1 : sizeof(Value));
        }
    });
    return (size + 3) / 4 * 4 + 4;
}

template <typename Struct>
class MessagePubSubType : public eprosima::fastdds::dds::TopicDataType {
public:
    using type = Struct;
    using DataRepresentationId_t = eprosima::fastdds::dds::DataRepresentationId_t;
    using SerializedPayload_t = eprosima::fastdds::rtps::SerializedPayload_t;
    using InstanceHandle_t = eprosima::fastdds::rtps::InstanceHandle_t;

    MessagePubSubType();

    bool serialize(const void* data, SerializedPayload_t& payload,
                   DataRepresentationId_t representation) override;
    bool deserialize(SerializedPayload_t& payload, void* data) override;
    uint32_t calculate_serialized_size(const void* data,
                                       DataRepresentationId_t representation) override;
    void* create_data() override;
    void delete_data(void* data) override;
    bool compute_key(SerializedPayload_t& payload, InstanceHandle_t& handle,
                     bool force_md5) override;
    bool compute_key(const void* data, InstanceHandle_t& handle, bool force_md5) override;
    void register_type_object_representation() override;
};

#define TALVORA_DECLARE_PUB_SUB_TYPE(Struct)         \
    extern template class MessagePubSubType<Struct>; \
    class Struct##PubSubType : public MessagePubSubType<Struct> {};
TALVORA_MESSAGES(TALVORA_DECLARE_PUB_SUB_TYPE)
#undef TALVORA_DECLARE_PUB_SUB_TYPE

// Registers the type objects of all eighteen type supports.
void register_all_type_objects();

}  // namespace Talvora
