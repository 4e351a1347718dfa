#include "dds/talvora_cdr.hpp"

#include <fastcdr/exceptions/BadParamException.h>
#include <fastcdr/exceptions/NotEnoughMemoryException.h>

#include <string>
#include <type_traits>

namespace Talvora {
namespace {

using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::CdrSizeCalculator;
using eprosima::fastcdr::CdrVersion;
using eprosima::fastcdr::EncodingAlgorithmFlag;
using eprosima::fastcdr::MemberId;

EncodingAlgorithmFlag type_encoding(CdrVersion version)
{
    return version == CdrVersion::XCDRv2 ? EncodingAlgorithmFlag::DELIMIT_CDR2
                                         : EncodingAlgorithmFlag::PLAIN_CDR;
}

template <typename Value>
void reset(Value& value)
{
    if constexpr (std::is_same_v<Value, std::string>) {
        value.clear();  // keeps the capacity for the next sample
    } else {
        value = Value{};
    }
}

template <typename Struct>
void serialize_message(Cdr& cdr, const Struct& message)
{
    Cdr::state state(cdr);
    cdr.begin_serialize_type(state, type_encoding(cdr.get_cdr_version()));
    for_each_member<Struct>([&](const auto& member, std::size_t id) {
        cdr << MemberId(static_cast<uint32_t>(id)) << member.of(message);
    });
    cdr.end_serialize_type(state);
}

// The number of body bytes a DHEADER announces, read without moving the stream; refused
// when the payload holds fewer.
std::uint32_t peek_dheader(Cdr& cdr)
{
    const Cdr::state start = cdr.get_state();
    std::uint32_t announced = 0;
    cdr >> announced;
    const bool present = cdr.jump(announced);
    cdr.set_state(start);
    if (!present) {
        throw eprosima::fastcdr::exception::NotEnoughMemoryException("DHEADER past the end");
    }
    return announced;
}

// A member as the encoder writes it. Fast CDR reads a string of length 0 as "" and keeps a
// missing terminator or a zero inside as text: the encoder writes none of these, and a
// payload cut inside a string can end in the zero bytes that pad a sample on the wire.
template <typename Value>
void read_member(Cdr& cdr, Value& value)
{
    if constexpr (std::is_same_v<Value, std::string>) {
        const Cdr::state start = cdr.get_state();
        std::uint32_t length = 0;
        cdr >> length;
        cdr.set_state(start);
        cdr >> value;
        if (length == 0 || value.size() + 1 != length || value.find('\0') != std::string::npos) {
            throw eprosima::fastcdr::exception::BadParamException(
                "string without its one terminating zero");
        }
    } else {
        cdr >> value;
    }
}

// Fast CDR ends a body quietly where the data or the DHEADER ends, even between members,
// and lets the last member run past a short DHEADER; such a body is refused rather than
// handed on half filled. The message is cleared first, so nothing of an earlier sample
// survives in it.
template <typename Struct>
void deserialize_message(Cdr& cdr, Struct& message)
{
    for_each_member<Struct>([&](const auto& member, std::size_t) { reset(member.of(message)); });
    const bool delimited = cdr.get_cdr_version() == CdrVersion::XCDRv2;
    const std::uint32_t announced = delimited ? peek_dheader(cdr) : 0;
    const char* start = cdr.get_current_position();
    std::size_t decoded = 0;
    cdr.deserialize_type(type_encoding(cdr.get_cdr_version()),
                         [&](Cdr& stream, const MemberId& id) {
                             bool known = false;
                             for_each_member<Struct>([&](const auto& member, std::size_t index) {
                                 if (id.id == index) {
                                     read_member(stream, member.of(message));
                                     known = true;
                                 }
                             });
                             decoded += known ? 1 : 0;
                             return known;
                         });
    if (decoded != member_count_v<Struct>) {
        throw eprosima::fastcdr::exception::BadParamException("message body lacks members");
    }
    if (delimited && cdr.get_current_position() - start > std::ptrdiff_t{4} + announced) {
        throw eprosima::fastcdr::exception::BadParamException("message body overruns its DHEADER");
    }
}

// Fast CDR writes a string up to its first NUL (as a C string) but counts its whole length:
// a string member is counted as it is written.
template <typename Value>
std::size_t member_size(CdrSizeCalculator& calculator, MemberId id, const Value& value,
                        std::size_t& alignment)
{
    if constexpr (std::is_same_v<Value, std::string>) {
        if (value.find('\0') != std::string::npos) {
            return calculator.calculate_member_serialized_size(id, std::string(value.c_str()),
                                                               alignment);
        }
    }
    return calculator.calculate_member_serialized_size(id, value, alignment);
}

template <typename Struct>
std::size_t calculate_message_size(CdrSizeCalculator& calculator, const Struct& message,
                                   std::size_t& alignment)
{
    const EncodingAlgorithmFlag previous = calculator.get_encoding();
    std::size_t size = calculator.begin_calculate_type_serialized_size(
        type_encoding(calculator.get_cdr_version()), alignment);
    for_each_member<Struct>([&](const auto& member, std::size_t id) {
        size += member_size(calculator, MemberId(static_cast<uint32_t>(id)), member.of(message),
                            alignment);
    });
    size += calculator.end_calculate_type_serialized_size(previous, alignment);
    return size;
}

}  // namespace
}  // namespace Talvora

namespace eprosima::fastcdr {

#define TALVORA_DEFINE_CDR_HOOKS(Struct)                                                \
    template <>                                                                         \
    void serialize(Cdr& cdr, const Talvora::Struct& message)                            \
    {                                                                                   \
        Talvora::serialize_message(cdr, message);                                       \
    }                                                                                   \
    template <>                                                                         \
    void deserialize(Cdr& cdr, Talvora::Struct& message)                                \
    {                                                                                   \
        Talvora::deserialize_message(cdr, message);                                     \
    }                                                                                   \
    template <>                                                                         \
    size_t calculate_serialized_size(CdrSizeCalculator& calculator,                     \
                                     const Talvora::Struct& message, size_t& alignment) \
    {                                                                                   \
        return Talvora::calculate_message_size(calculator, message, alignment);         \
    }

TALVORA_MESSAGES(TALVORA_DEFINE_CDR_HOOKS)

#undef TALVORA_DEFINE_CDR_HOOKS

}  // namespace eprosima::fastcdr
