#include <gtest/gtest.h>

#include "dds/talvora_type_objects.hpp"
#include "malformed_payloads.hpp"
#include "pub_sub_support.hpp"

namespace {

using namespace dds_test;
using eprosima::fastdds::dds::DataRepresentationId_t;
using eprosima::fastdds::rtps::InstanceHandle_t;

// Writes its sample's bytes as they are, under the name and type object of PVCStateRequest.
class RawPVCStateRequestPubSubType : public eprosima::fastdds::dds::TopicDataType {
public:
    using type = Bytes;

    RawPVCStateRequestPubSubType()
    {
        set_name("Talvora::PVCStateRequest");
        max_serialized_type_size = Talvora::max_serialized_size<Talvora::PVCStateRequest>();
    }

    bool serialize(const void* data, SerializedPayload_t& payload, DataRepresentationId_t) override
    {
        const Bytes& bytes = *static_cast<const Bytes*>(data);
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
        return static_cast<uint32_t>(static_cast<const Bytes*>(data)->size());
    }
    void* create_data() override { return new Bytes(); }
    void delete_data(void* data) override { delete static_cast<Bytes*>(data); }
    bool compute_key(SerializedPayload_t&, InstanceHandle_t&, bool) override { return false; }
    bool compute_key(const void*, InstanceHandle_t&, bool) override { return false; }
    void register_type_object_representation() override
    {
        Talvora::register_type_object<Talvora::PVCStateRequest>(get_name(), type_identifiers_);
    }
};

class MalformedOnTheWire : public ::testing::TestWithParam<MalformedPayload> {
protected:
    void SetUp() override { REQUIRE_PRIVATE_NETNS(); }
};

TEST_P(MalformedOnTheWire, NeverReachesTheCallback)
{
    const std::string topic = unique_topic();
    Inbox<Talvora::PVCStateRequest> inbox;
    auto subscriber = korvix::dds::create_dds_subscriber<Talvora::PVCStateRequestPubSubType>(
        make_context(), topic, inbox.callback(), false, 0);
    auto raw = korvix::dds::create_dds_publisher<RawPVCStateRequestPubSubType>(make_context(),
                                                                               topic, true, 10000);
    ASSERT_TRUE(subscriber && raw);
    const Bytes valid = concat(xcdr2_le, concat(dheader(10), pvc_body));
    // Each round sends the malformed payload just before a valid one; the valid one
    // arriving shows the path is live.
    ASSERT_TRUE(eventually([&] {
        EXPECT_TRUE(raw->publish_message(GetParam().bytes));
        EXPECT_TRUE(raw->publish_message(valid));
        return eventually([&] { return inbox.size() > 0; }, 20ms);
    }));
    for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(raw->publish_message(GetParam().bytes));
    }
    const std::size_t before = inbox.size();
    ASSERT_TRUE(publish_until_received(*raw, valid, inbox));
    EXPECT_GT(inbox.size(), before);
    for (const auto& received : inbox.messages()) {
        EXPECT_EQ(received, valid_pvc_request());
    }
}

INSTANTIATE_TEST_SUITE_P(Wire, MalformedOnTheWire, ::testing::ValuesIn(malformed_pvc_requests()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
