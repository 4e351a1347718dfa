/*
 * Sends each malformed payload through a raw publisher to a typed subscriber on a unique topic. It
 * checks that only the interleaved valid samples ever reach the subscriber's inbox.
 */
#include <gtest/gtest.h>

#include "malformed_payloads.hpp"
#include "pub_sub_support.hpp"
#include "raw_pub_sub_type.hpp"

namespace {

using namespace dds_test;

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
    auto raw = korvix::dds::create_dds_publisher<RawPubSubType<Talvora::PVCStateRequest>>(
        make_context(), topic, true, 10000);
    ASSERT_TRUE(subscriber && raw);
    const Bytes valid = concat(xcdr2_le, concat(dheader(10), pvc_body));
    // Each round sends the malformed payload just before a valid one; the valid one
    // arriving shows the path is live.
    ASSERT_TRUE(eventually([&] {
        // The send is repeated until one valid sample lands within 20 ms, so the path between the
        // two contexts works before the real check begins.
        EXPECT_TRUE(raw->publish_message(GetParam().bytes));
        EXPECT_TRUE(raw->publish_message(valid));
        return eventually([&] { return inbox.size() > 0; }, 20ms);
    }));
    // Five more malformed sends go out before the next valid sample is published.
    for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(raw->publish_message(GetParam().bytes));
    }
    const std::size_t before = inbox.size();
    ASSERT_TRUE(publish_until_received(*raw, valid, inbox));
    EXPECT_GT(inbox.size(), before);
    // The inbox must hold only the valid sample; a malformed payload decoded into anything would
    // show up here.
    for (const auto& received : inbox.messages()) {
        EXPECT_EQ(received, valid_pvc_request());
    }
}

INSTANTIATE_TEST_SUITE_P(Wire, MalformedOnTheWire, ::testing::ValuesIn(malformed_pvc_requests()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
