#pragma once
// Helpers of the DDS tests: payloads from byte lists, and messages with a distinct
// non-default value in every member.

#include <fastcdr/Cdr.h>
#include <fastcdr/FastBuffer.h>

#include <cstring>
#include <fastdds/rtps/common/SerializedPayload.hpp>
#include <string>
#include <vector>

#include "dds/talvora_cdr.hpp"
#include "dds/talvora_pub_sub_types.hpp"

namespace dds_test {

using Bytes = std::vector<unsigned char>;
using eprosima::fastdds::rtps::SerializedPayload_t;

inline SerializedPayload_t payload_of(const Bytes& bytes)
{
    SerializedPayload_t payload(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(payload.data, bytes.data(), bytes.size());
    }
    payload.length = static_cast<uint32_t>(bytes.size());
    return payload;
}

inline Bytes bytes_of(const SerializedPayload_t& payload)
{
    return Bytes(payload.data, payload.data + payload.length);
}

// Every member differs from its default and from the same member under another `seed`.
template <typename Struct>
Struct filled_message(int seed)
{
    Struct message;
    Talvora::for_each_member<Struct>([&](const auto& member, std::size_t id) {
        using Value = typename std::decay_t<decltype(member)>::value_type;
        const int n = seed * 100 + static_cast<int>(id) + 1;
        if constexpr (std::is_same_v<Value, std::string>) {
            member.of(message) = std::string(static_cast<std::size_t>(n % 13 + 1), 'a' + id % 26);
            member.of(message) += std::to_string(n);
        } else if constexpr (std::is_same_v<Value, bool>) {
            member.of(message) = seed % 2 == 0;
        } else if constexpr (std::is_same_v<Value, float>) {
            member.of(message) = static_cast<float>(n) + 0.25f;
        } else {
            member.of(message) = static_cast<Value>(n) * 1000003u;
        }
    });
    return message;
}

// A payload encoded by the message hooks in any XCDR version and byte order.
template <typename Struct>
Bytes encode(const Struct& message, eprosima::fastcdr::CdrVersion version,
             eprosima::fastcdr::Cdr::Endianness endianness)
{
    std::vector<char> buffer(4096);
    eprosima::fastcdr::FastBuffer fast_buffer(buffer.data(), buffer.size());
    eprosima::fastcdr::Cdr cdr(fast_buffer, endianness, version);
    cdr.set_encoding_flag(version == eprosima::fastcdr::CdrVersion::XCDRv1
                              ? eprosima::fastcdr::EncodingAlgorithmFlag::PLAIN_CDR
                              : eprosima::fastcdr::EncodingAlgorithmFlag::DELIMIT_CDR2);
    cdr.serialize_encapsulation();
    cdr << message;
    return Bytes(buffer.begin(), buffer.begin() + cdr.get_serialized_data_length());
}

}  // namespace dds_test
