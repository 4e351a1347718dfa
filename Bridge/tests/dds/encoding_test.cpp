/*
 * Checks the Talvora type support against fixed byte layouts and against its own round trips.
 * Messages are encoded either through the PubSubType serialize path or through the encode hooks
 * helper. They are decoded back through deserialize into a message already filled with other
 * values, so a member left unread shows up as a mismatch. Golden tests pin both XCDR versions,
 * both byte orders and the alignment of the 64-bit timestamp. Typed tests repeat the round trip
 * and the support queries over every message type, and a parameterized suite feeds each malformed
 * payload to the decoder.
 */
#include <gtest/gtest.h>

#include "malformed_payloads.hpp"

namespace {

using namespace dds_test;
using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::CdrVersion;
using eprosima::fastdds::dds::DataRepresentationId_t;
constexpr auto XCDR = DataRepresentationId_t::XCDR_DATA_REPRESENTATION;
constexpr auto XCDR2 = DataRepresentationId_t::XCDR2_DATA_REPRESENTATION;
// Used only inside expected byte lists. expect_bytes skips it and without_padding turns it into
// zero, and -1 can never clash with a real byte value from 0 to 255.
constexpr int padding = -1;  // a byte whose value does not matter

template <typename PubSubType>
Bytes serialize(const typename PubSubType::type& message, DataRepresentationId_t representation)
{
    PubSubType type;
    // The payload is allocated to exactly the calculated size. If the calculation falls short,
    // serialize fails and the EXPECT_TRUE reports it.
    SerializedPayload_t payload(type.calculate_serialized_size(&message, representation));
    EXPECT_TRUE(type.serialize(&message, payload, representation));
    return bytes_of(payload);
}

template <typename PubSubType>
bool deserialize(const Bytes& bytes, typename PubSubType::type& message)
{
    PubSubType type;
    // Copies the bytes and sets length. The encapsulation header at the front of the bytes tells
    // deserialize which version and byte order to read.
    SerializedPayload_t payload = payload_of(bytes);
    return type.deserialize(payload, &message);
}

void expect_bytes(const Bytes& actual, const std::vector<int>& expected)
{
    // A size mismatch stops the comparison here, so the loop below never reads past either vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != padding) {
            EXPECT_EQ(actual[i], expected[i]) << "byte " << i;
        }
    }
}

Bytes without_padding(const std::vector<int>& expected)
{
    Bytes bytes;
    for (int value : expected) {
        bytes.push_back(static_cast<unsigned char>(value == padding ? 0 : value));
    }
    return bytes;
}

// Encodes to the golden bytes, and the golden bytes decode to the message.
template <typename PubSubType>
void expect_golden(const typename PubSubType::type& message, DataRepresentationId_t representation,
                   const std::vector<int>& golden)
{
    expect_bytes(serialize<PubSubType>(message, representation), golden);
    // Seed 7 gives every member a value unlike the message under test, so a member the decoder
    // skips keeps that value and fails the comparison. Padding entries are decoded as zero bytes.
    auto decoded = filled_message<typename PubSubType::type>(7);
    ASSERT_TRUE(deserialize<PubSubType>(without_padding(golden), decoded));
    EXPECT_EQ(decoded, message);
}

Talvora::PVCStateRequest pvc_request()
{
    Talvora::PVCStateRequest message;
    message.target = "m1";
    message.position = true;
    message.current = true;
    return message;
}

TEST(Encoding, GoldenPVCStateRequest)
{
    using Type = Talvora::PVCStateRequestPubSubType;
    // Version 1 holds the 4-byte encapsulation, then the target as a length word of 3, its two
    // characters and a NUL, then one byte per flag with velocity false. Bools align to 1, so no
    // padding is needed and the total is 14 bytes.
    expect_golden<Type>(
        pvc_request(), XCDR,
        {0x00, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x6d, 0x31, 0x00, 0x01, 0x00, 0x01});
    // Version 2 marks the encapsulation as delimited and inserts a DHEADER after it. The DHEADER
    // holds the body length 10, which is 4 + 3 + 3.
    expect_golden<Type>(pvc_request(), XCDR2,
                        {0x00, 0x09, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                         0x6d, 0x31, 0x00, 0x01, 0x00, 0x01});
}

TEST(Encoding, GoldenBigEndianIsWrittenByTheHooksAndReadByTheTypeSupport)
{
    // This is the same version 2 body with every multi-byte value big-endian. The DHEADER 10 and
    // the string length 3 now carry their nonzero byte last, and the encapsulation's second byte
    // is 8 rather than 9.
    const Bytes golden = {0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x00,
                          0x00, 0x00, 0x03, 0x6d, 0x31, 0x00, 0x01, 0x00, 0x01};
    EXPECT_EQ(encode(pvc_request(), CdrVersion::XCDRv2, Cdr::BIG_ENDIANNESS), golden);
    Talvora::PVCStateRequest decoded;
    Talvora::PVCStateRequestPubSubType type;
    SerializedPayload_t payload = payload_of(golden);
    ASSERT_TRUE(type.deserialize(payload, &decoded));
    EXPECT_EQ(decoded, pvc_request());
    // Deserialize records the byte order it read from the header in payload.encapsulation.
    EXPECT_EQ(payload.encapsulation, CDR_BE);
}

TEST(Encoding, GoldenMotorControlResponsePadsTimestampOnlyInVersion1)
{
    using Type = Talvora::MotorControlResponsePubSubType;
    Talvora::MotorControlResponse message;
    message.source = "motor01";
    message.timestamp = 1000;
    message.status = "OK";
    // The source "motor01" takes a length word plus 7 + 1 bytes, so the head ends 12 bytes into
    // the body.
    const std::vector<int> head = {0x08, 0x00, 0x00, 0x00, 0x6d, 0x6f,
                                   0x74, 0x6f, 0x72, 0x30, 0x31, 0x00};
    const std::vector<int> tail = {0xe8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x03, 0x00, 0x00, 0x00, 0x4f, 0x4b, 0x00};
    std::vector<int> v1 = {0x00, 0x01, 0x00, 0x00};
    v1.insert(v1.end(), head.begin(), head.end());
    // Version 1 aligns the uint64 timestamp to 8, so 4 filler bytes move it from body offset 12 to
    // 16. Their value is left open.
    v1.insert(v1.end(), {padding, padding, padding, padding});
    v1.insert(v1.end(), tail.begin(), tail.end());
    // Version 2 aligns to at most 4, so offset 12 already fits and no filler appears. The DHEADER
    // 27 is the head's 12 plus the tail's 15: timestamp 8, status length word 4, and "OK" with its
    // NUL 3.
    std::vector<int> v2 = {0x00, 0x09, 0x00, 0x00, 0x1b, 0x00, 0x00, 0x00};
    v2.insert(v2.end(), head.begin(), head.end());
    v2.insert(v2.end(), tail.begin(), tail.end());
    expect_golden<Type>(message, XCDR, v1);
    expect_golden<Type>(message, XCDR2, v2);
}

TEST(Encoding, GoldenEmptyEncoderStateRequest)
{
    using Type = Talvora::EncoderStateRequestPubSubType;
    // An empty string still costs a length word of 1 and its NUL, so 4 + 4 + 1 = 9 bytes. Version
    // 2 adds a DHEADER of 5, for 13 bytes.
    expect_golden<Type>({}, XCDR, {0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
    expect_golden<Type>(
        {}, XCDR2, {0x00, 0x09, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
}

TEST(Encoding, SizesOfDefaultSamples)
{
    Talvora::EncoderStateRequestPubSubType encoder;
    const Talvora::EncoderStateRequest request;
    EXPECT_EQ(encoder.calculate_serialized_size(&request, XCDR), 9u);
    EXPECT_EQ(encoder.calculate_serialized_size(&request, XCDR2), 13u);
    Talvora::IMUStateResponsePubSubType imu;
    const Talvora::IMUStateResponse response;
    // For the default IMU sample the two versions differ only by the 4-byte DHEADER: 116 + 4 =
    // 120.
    EXPECT_EQ(imu.calculate_serialized_size(&response, XCDR), 116u);
    EXPECT_EQ(imu.calculate_serialized_size(&response, XCDR2), 120u);
    // Any representation but XCDR is encoded as XCDR2.
    EXPECT_EQ(
        imu.calculate_serialized_size(&response, DataRepresentationId_t::XML_DATA_REPRESENTATION),
        120u);
    // Byte 1 of the encapsulation is 0x09, the delimited version 2 little-endian identifier. This
    // shows the XML request was written as XCDR2.
    EXPECT_EQ(serialize<Talvora::IMUStateResponsePubSubType>(
                  response, DataRepresentationId_t::XML_DATA_REPRESENTATION)[1],
              0x09);
}

// Version 1 aligns the timestamp to 8, version 2 to 4: the sizes differ by more than the
// DHEADER only when the source leaves 4 to 7 on division by 8.
TEST(Encoding, TimestampPaddingFollowsTheSourceLength)
{
    Talvora::MotorControlResponsePubSubType type;
    Talvora::MotorControlResponse message;
    message.status = "OK";
    // Traced for length 7: the length word 4 plus 8 string bytes ends at 12. Version 1 pads to 16
    // while version 2 does not, so after 8 timestamp bytes and 7 status bytes both total 35, and
    // the padding offsets the DHEADER. For length 8 the string ends at 13 and both versions pad to
    // 16, giving 35 and 39.
    for (auto [length, v1, v2] : {std::tuple{2u, 27u, 31u}, std::tuple{3u, 27u, 31u},
                                  std::tuple{7u, 35u, 35u}, std::tuple{8u, 35u, 39u}}) {
        message.source = std::string(length, 's');
        EXPECT_EQ(type.calculate_serialized_size(&message, XCDR), v1) << length;
        EXPECT_EQ(type.calculate_serialized_size(&message, XCDR2), v2) << length;
        // The version 1 payload actually written matches the calculated size, so the padding that
        // is counted is the padding that is written.
        EXPECT_EQ(serialize<Talvora::MotorControlResponsePubSubType>(message, XCDR).size(), v1);
    }
}

TEST(Encoding, LongStringsAreNeitherBoundedNorCut)
{
    Talvora::PVCStateRequestPubSubType type;
    Talvora::PVCStateRequest message;
    message.target = std::string(1000, 'x');
    SerializedPayload_t payload(type.calculate_serialized_size(&message, XCDR2));
    ASSERT_TRUE(type.serialize(&message, payload, XCDR2));
    // Encapsulation 4, DHEADER 4, length word 4, the 1000 characters plus a NUL, and three bool
    // bytes make 1016 bytes.
    EXPECT_EQ(payload.length, 4u + 4u + 4u + 1001u + 3u);
    // The maximum size is not enforced: serialize and deserialize both accept a payload far above
    // it.
    EXPECT_GT(payload.length, type.max_serialized_type_size);
    Talvora::PVCStateRequest decoded;
    ASSERT_TRUE(type.deserialize(payload, &decoded));
    EXPECT_EQ(decoded, message);
}

// The encoder writes a string up to its first NUL: the size calculated is what it writes.
TEST(Encoding, StringsWithEmbeddedNulAreSizedAsWritten)
{
    Talvora::PVCStateResponsePubSubType type;
    Talvora::PVCStateResponse message;
    // The source has nine characters with a NUL at index 2, and the status ends in two NULs. The
    // 1024-byte payload is ample for either, so only the equality of the sizes is under test.
    message.source = std::string("ab\0cdefgh", 9);
    message.status = std::string("OK\0\0", 4);
    for (auto representation : {XCDR, XCDR2}) {
        SerializedPayload_t payload(1024);
        ASSERT_TRUE(type.serialize(&message, payload, representation));
        EXPECT_EQ(type.calculate_serialized_size(&message, representation), payload.length);
    }
}

TEST(Encoding, SerializeIntoTooSmallPayloadFails)
{
    Talvora::PVCStateResponsePubSubType type;
    const auto message = filled_message<Talvora::PVCStateResponse>(2);
    for (auto representation : {XCDR, XCDR2}) {
        // The payload is one byte short of what is needed. Length is preset to 3 to show that a
        // failed serialize leaves it as it was.
        SerializedPayload_t payload(type.calculate_serialized_size(&message, representation) - 1);
        payload.length = 3;
        EXPECT_FALSE(type.serialize(&message, payload, representation));
        EXPECT_EQ(payload.length, 3u);
    }
}

// Every type, both versions, both byte orders, decoded into a message that already holds
// other values: every member must come through.
template <typename PubSubType>
class EveryType : public ::testing::Test {
};

// TALVORA_PUB_SUB_TYPE puts a comma before each name, so the list begins with void. The Ignored
// parameter takes that first element, and the rest become the gtest type list.
template <typename Ignored, typename... PubSubTypes>
struct TypeList {
    using type = ::testing::Types<PubSubTypes...>;
};
#define TALVORA_PUB_SUB_TYPE(Struct) , Talvora::Struct##PubSubType
using AllPubSubTypes = TypeList<void TALVORA_MESSAGES(TALVORA_PUB_SUB_TYPE)>::type;
#undef TALVORA_PUB_SUB_TYPE
TYPED_TEST_SUITE(EveryType, AllPubSubTypes);

TYPED_TEST(EveryType, RoundTripsEveryMember)
{
    using Struct = typename TypeParam::type;
    const auto message = filled_message<Struct>(2);
    for (auto version : {CdrVersion::XCDRv1, CdrVersion::XCDRv2}) {
        for (auto endianness : {Cdr::LITTLE_ENDIANNESS, Cdr::BIG_ENDIANNESS}) {
            // Seed 1 differs from seed 2 in every member, so a member the decoder does not read is
            // caught.
            auto decoded = filled_message<Struct>(1);
            // The encode hooks also produce big-endian payloads, which must decode through the
            // same deserialize as the type support's own output.
            ASSERT_TRUE(deserialize<TypeParam>(encode(message, version, endianness), decoded));
            EXPECT_EQ(decoded, message);
        }
    }
    for (auto representation : {XCDR, XCDR2}) {
        auto decoded = filled_message<Struct>(1);
        ASSERT_TRUE(deserialize<TypeParam>(serialize<TypeParam>(message, representation), decoded));
        EXPECT_EQ(decoded, message);
    }
}

TYPED_TEST(EveryType, SupportBasics)
{
    using Struct = typename TypeParam::type;
    TypeParam type;
    EXPECT_EQ(type.get_name(),
              std::string("Talvora::") + Talvora::MessageDescription<Struct>::name);
    // No type is keyed: compute_key fails both from a payload and from a sample, and the handle
    // stays undefined. No type is bounded or plain either.
    EXPECT_FALSE(type.is_compute_key_provided);
    EXPECT_FALSE(type.is_bounded());
    EXPECT_FALSE(type.is_plain(XCDR2));
    const auto message = filled_message<Struct>(2);
    SerializedPayload_t payload = payload_of(serialize<TypeParam>(message, XCDR2));
    eprosima::fastdds::rtps::InstanceHandle_t handle;
    EXPECT_FALSE(type.compute_key(payload, handle, true));
    EXPECT_FALSE(type.compute_key(&message, handle, false));
    EXPECT_FALSE(handle.isDefined());
    // create_data must return a default-constructed struct, and delete_data is also called with
    // null.
    void* sample = type.create_data();
    EXPECT_EQ(*static_cast<Struct*>(sample), Struct{});
    type.delete_data(sample);
    type.delete_data(nullptr);
}

TEST(Encoding, MaximumSizesAreTheAgreedOnes)
{
    using namespace Talvora;
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {
        {SystemStateRequestPubSubType().max_serialized_type_size, 268},
        {SystemStateResponsePubSubType().max_serialized_type_size, 540},
        {PVCStateRequestPubSubType().max_serialized_type_size, 272},
        {PVCStateResponsePubSubType().max_serialized_type_size, 548},
        {PositionControlRequestPubSubType().max_serialized_type_size, 284},
        {PositionControlResponsePubSubType().max_serialized_type_size, 552},
        {MotorControlRequestPubSubType().max_serialized_type_size, 272},
        {MotorControlResponsePubSubType().max_serialized_type_size, 536},
        {OperationModeRequestPubSubType().max_serialized_type_size, 272},
        {OperationModeResponsePubSubType().max_serialized_type_size, 536},
        {EncoderStateRequestPubSubType().max_serialized_type_size, 268},
        {EncoderStateResponsePubSubType().max_serialized_type_size, 544},
        {IMUStateRequestPubSubType().max_serialized_type_size, 268},
        {IMUStateResponsePubSubType().max_serialized_type_size, 876},
        {PIDIMMGetRequestPubSubType().max_serialized_type_size, 268},
        {PIDIMMGetResponsePubSubType().max_serialized_type_size, 556},
        {PIDIMMSetRequestPubSubType().max_serialized_type_size, 280},
        {PIDIMMSetResponsePubSubType().max_serialized_type_size, 536},
    };
    // The index in the message counts rows of the table above, in the order listed.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i].first, sizes[i].second) << "type " << i;
    }
}

}  // namespace

namespace {

using dds_test::MalformedPayload;

class MalformedPayloads : public ::testing::TestWithParam<MalformedPayload> {};

TEST_P(MalformedPayloads, AreRefused)
{
    // The target starts out filled with other values; only the failure result is checked, not what
    // the message holds afterwards.
    auto decoded = dds_test::filled_message<Talvora::PVCStateRequest>(2);
    EXPECT_FALSE(deserialize<Talvora::PVCStateRequestPubSubType>(GetParam().bytes, decoded));
}

// Each case is named after its MalformedPayload name. gtest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Encoding, MalformedPayloads,
                         ::testing::ValuesIn(dds_test::malformed_pvc_requests()),
                         [](const auto& info) { return info.param.name; });

TEST(Encoding, LongerDelimitedBodyIsAcceptedAsAnAppendedVersion)
{
    using namespace dds_test;
    Talvora::PVCStateRequest decoded;
    // A DHEADER of 14 covers the 10-byte body plus four zero bytes. The decoder accepts the extra
    // bytes as members of a later appended version, passes over them and still yields the valid
    // sample.
    EXPECT_TRUE(deserialize<Talvora::PVCStateRequestPubSubType>(
        concat(concat(xcdr2_le, dheader(14)), concat(pvc_body, {0, 0, 0, 0})), decoded));
    EXPECT_EQ(decoded, valid_pvc_request());
}

}  // namespace
