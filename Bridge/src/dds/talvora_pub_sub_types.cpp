/*
 * Implements one Fast DDS type support per Talvora message, all from a single template. serialize
 * picks the CDR version from the writer's data representation, writes the encapsulation header and
 * then the struct through its stream operator. deserialize takes version, encoding and byte order
 * from the header and refuses any encoding the encoder never writes. calculate_serialized_size
 * counts the body and adds the header. Every message gets an explicit instantiation, and
 * register_all_type_objects builds a temporary type support for each one to register its type
 * object.
 */
#include "dds/talvora_pub_sub_types.hpp"

#include <fastcdr/Cdr.h>
#include <fastcdr/FastBuffer.h>
#include <fastcdr/exceptions/Exception.h>

#include <fastcdr/CdrSizeCalculator.hpp>

#include "dds/talvora_cdr.hpp"
#include "dds/talvora_type_objects.hpp"

namespace Talvora {
namespace {

using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::CdrVersion;
using eprosima::fastcdr::EncodingAlgorithmFlag;
using eprosima::fastdds::dds::DataRepresentationId_t;

// The RTPS encapsulation header is 4 bytes. The size calculator counts only the body, so these
// bytes are added on top.
constexpr std::uint32_t encapsulation_size = 4;

CdrVersion cdr_version(DataRepresentationId_t representation)
{
    // XCDR_DATA_REPRESENTATION maps to XCDRv1. Every other representation, XCDR2 included, maps to
    // XCDRv2.
    return representation == DataRepresentationId_t::XCDR_DATA_REPRESENTATION ? CdrVersion::XCDRv1
                                                                              : CdrVersion::XCDRv2;
}

uint16_t encapsulation_kind(const Cdr& cdr)
{
    // Only the byte order is stored in payload.encapsulation. The header's exact representation id
    // comes from serialize_encapsulation.
    return cdr.endianness() == Cdr::BIG_ENDIANNESS ? CDR_BE : CDR_LE;
}

// Only what the encoder writes can be decoded: XCDR1 plain or XCDR2 delimited.
bool decodable(const Cdr& cdr)
{
    return cdr.get_cdr_version() == CdrVersion::XCDRv1
               ? cdr.get_encoding_flag() == EncodingAlgorithmFlag::PLAIN_CDR
               : cdr.get_encoding_flag() == EncodingAlgorithmFlag::DELIMIT_CDR2;
}

}  // namespace

template <typename Struct>
MessagePubSubType<Struct>::MessagePubSubType()
{
    // The registered name is "Talvora::" followed by the message name, and readers and writers
    // must agree on it.
    set_name(std::string("Talvora::") + MessageDescription<Struct>::name);
    max_serialized_type_size = max_serialized_size<Struct>();
    is_compute_key_provided = false;
}

template <typename Struct>
bool MessagePubSubType<Struct>::serialize(const void* data, SerializedPayload_t& payload,
                                          DataRepresentationId_t representation)
{
    // The buffer wraps the payload's own storage and stops at max_size. A write past it throws,
    // and the catch turns that into false.
    eprosima::fastcdr::FastBuffer buffer(reinterpret_cast<char*>(payload.data), payload.max_size);
    const CdrVersion version = cdr_version(representation);
    Cdr cdr(buffer, Cdr::DEFAULT_ENDIAN, version);
    payload.encapsulation = encapsulation_kind(cdr);
    // The flag must be set before serialize_encapsulation, because the header is derived from the
    // version, this flag and the byte order.
    cdr.set_encoding_flag(version == CdrVersion::XCDRv1 ? EncodingAlgorithmFlag::PLAIN_CDR
                                                        : EncodingAlgorithmFlag::DELIMIT_CDR2);
    try {
        cdr.serialize_encapsulation();
        cdr << *static_cast<const Struct*>(data);
    } catch (const eprosima::fastcdr::exception::Exception&) {
        return false;
    }
    // The length counts both the 4-byte header and the body.
    payload.length = static_cast<uint32_t>(cdr.get_serialized_data_length());
    return true;
}

// Whatever goes wrong in decoding answers false: the sample is then dropped.
template <typename Struct>
bool MessagePubSubType<Struct>::deserialize(SerializedPayload_t& payload, void* data)
{
    try {
        // Bounding the buffer by payload.length makes a truncated sample throw instead of reading
        // past its end.
        eprosima::fastcdr::FastBuffer buffer(reinterpret_cast<char*>(payload.data), payload.length);
        // The XCDRv2 given here is only a starting value. read_encapsulation replaces it with the
        // version in the header.
        Cdr cdr(buffer, Cdr::DEFAULT_ENDIAN, CdrVersion::XCDRv2);
        cdr.read_encapsulation();
        payload.encapsulation = encapsulation_kind(cdr);
        // For example, a PL_CDR2 (mutable) header is refused here.
        if (!decodable(cdr)) {
            return false;
        }
        cdr >> *static_cast<Struct*>(data);
        return true;
    } catch (...) {
        return false;
    }
}

template <typename Struct>
uint32_t MessagePubSubType<Struct>::calculate_serialized_size(const void* data,
                                                              DataRepresentationId_t representation)
{
    try {
        eprosima::fastcdr::CdrSizeCalculator calculator(cdr_version(representation));
        // The alignment starts at 0 for the body, because the header is added separately.
        size_t alignment = 0;
        return static_cast<uint32_t>(calculator.calculate_serialized_size(
                   *static_cast<const Struct*>(data), alignment)) +
               encapsulation_size;
    } catch (const eprosima::fastcdr::exception::Exception&) {
        // A size of 0 reports a failed calculation.
        return 0;
    }
}

template <typename Struct>
void* MessagePubSubType<Struct>::create_data()
{
    // The pointer belongs to the caller until it is handed back to delete_data.
    return new Struct();
}

template <typename Struct>
void MessagePubSubType<Struct>::delete_data(void* data)
{
    delete static_cast<Struct*>(data);
}

// The messages have no key.
template <typename Struct>
bool MessagePubSubType<Struct>::compute_key(SerializedPayload_t&, InstanceHandle_t&, bool)
{
    return false;
}

template <typename Struct>
bool MessagePubSubType<Struct>::compute_key(const void*, InstanceHandle_t&, bool)
{
    return false;
}

template <typename Struct>
void MessagePubSubType<Struct>::register_type_object_representation()
{
    // Fills the inherited type_identifiers_. A name the registry already knows only has its
    // identifiers copied.
    register_type_object<Struct>(get_name(), type_identifiers_);
}

// These definitions satisfy the extern template declarations made in the header.
#define TALVORA_INSTANTIATE_PUB_SUB_TYPE(Struct) template class MessagePubSubType<Struct>;
TALVORA_MESSAGES(TALVORA_INSTANTIATE_PUB_SUB_TYPE)
#undef TALVORA_INSTANTIATE_PUB_SUB_TYPE

void register_all_type_objects()
{
// Each temporary's constructor sets the name that its type object is registered under.
#define TALVORA_REGISTER_TYPE_OBJECT(Struct) \
    Struct##PubSubType().register_type_object_representation();
    TALVORA_MESSAGES(TALVORA_REGISTER_TYPE_OBJECT)
#undef TALVORA_REGISTER_TYPE_OBJECT
}

}  // namespace Talvora
