/*
 * Exercises the korvix DDS publisher and subscriber factories against live Fast DDS participants.
 * The PubSub fixture gives each test one initialized context on domain 0, and a test calls
 * make_context() when it needs a separate participant. Samples are gathered through an Inbox
 * callback, and matching is observed by polling with eventually. Besides delivery and match
 * tracking, the tests check the exact failure lines printed on stdout, that failed or released
 * endpoints leave no topic behind, the QoS of the created writers and readers, and domain-id and
 * type-registry behaviour inside forked death-test children.
 */
#include <gtest/gtest.h>

#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/xtypes/type_representation/ITypeObjectRegistry.hpp>

#include "payload_bytes.hpp"
#include "pub_sub_support.hpp"

namespace {

using namespace dds_test;
using korvix::dds::create_dds_publisher;
using korvix::dds::create_dds_subscriber;
using ImuType = Talvora::IMUStateResponsePubSubType;
using Imu = Talvora::IMUStateResponse;
using PvcType = Talvora::PVCStateRequestPubSubType;
using Pvc = Talvora::PVCStateRequest;

class PubSub : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETNS();
        context_ = make_context();
    }

    // Most endpoints of a test share this participant; passing it twice puts both endpoints on one
    // participant.
    std::shared_ptr<korvix::dds::Context> context_;
};

// A true parameter puts the subscriber on a participant of its own; false puts it on the
// publisher's participant.
class Delivery : public PubSub, public ::testing::WithParamInterface<bool> {};

TEST_P(Delivery, SamplesArriveEqual)
{
    const bool own_participants = GetParam();
    const std::string topic = unique_topic();
    Inbox<Imu> inbox;
    // The last two arguments are the wait-for-match flag and its limit in ms; false with 0 returns
    // without waiting for a peer.
    auto subscriber = create_dds_subscriber<ImuType>(own_participants ? make_context() : context_,
                                                     topic, inbox.callback(), false, 0);
    ASSERT_TRUE(subscriber);
    auto publisher = create_dds_publisher<ImuType>(context_, topic, false, 0);
    ASSERT_TRUE(publisher);
    const Imu sent = filled_message<Imu>(2);
    // Best effort can drop the first samples, so publishing repeats until one arrives. Every
    // sample that did arrive, whichever attempt sent it, must equal the sent one.
    ASSERT_TRUE(publish_until_received(*publisher, sent, inbox));
    for (const Imu& received : inbox.messages()) {
        EXPECT_EQ(received, sent);
    }
}

// The name generator turns the bool into a readable suffix, giving instances such as
// PubSub/Delivery.SamplesArriveEqual/TwoParticipants.
INSTANTIATE_TEST_SUITE_P(PubSub, Delivery, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? "TwoParticipants" : "OneParticipant";
});

// matched() tracks whether any peer remains. It stays true while one of two subscribers is left,
// becomes false only after the last one goes, and the subscriber side likewise loses its match
// when the publisher is released.
TEST_F(PubSub, MatchedFollowsPeers)
{
    const std::string topic = unique_topic();
    auto publisher = create_dds_publisher<PvcType>(context_, topic, false, 0);
    ASSERT_TRUE(publisher);
    // No subscriber exists yet on this fresh topic, so there is nothing to match.
    EXPECT_FALSE(publisher->matched());
    auto first = create_dds_subscriber<PvcType>(make_context(), topic, nullptr, false, 0);
    auto second = create_dds_subscriber<PvcType>(context_, topic, nullptr, false, 0);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(eventually([&] { return publisher->matched(); }));
    EXPECT_TRUE(eventually([&] { return first->matched() && second->matched(); }));
    first.reset();
    // Checked at once rather than polled: second still matches, so releasing first must not turn
    // matched() false.
    EXPECT_TRUE(publisher->matched());
    second.reset();
    // Losing a peer is noticed asynchronously, hence the polling.
    EXPECT_TRUE(eventually([&] { return !publisher->matched(); }));
    auto third = create_dds_subscriber<PvcType>(context_, topic, nullptr, false, 0);
    ASSERT_TRUE(third);
    EXPECT_TRUE(eventually([&] { return third->matched(); }));
    publisher.reset();
    EXPECT_TRUE(eventually([&] { return !third->matched(); }));
}

// With the wait flag set and a 10 s limit, creation returns only after a peer is found, so
// matched() must already hold without any polling.
TEST_F(PubSub, WaitForMatchReturnsOnceAPeerMatches)
{
    const std::string topic = unique_topic();
    auto subscriber = create_dds_subscriber<PvcType>(context_, topic, nullptr, false, 0);
    ASSERT_TRUE(subscriber);
    auto publisher = create_dds_publisher<PvcType>(make_context(), topic, true, 10000);
    ASSERT_TRUE(publisher);
    EXPECT_TRUE(publisher->matched());
    // A second waiting endpoint, on yet another participant, finds the publisher created above.
    auto waiting = create_dds_subscriber<PvcType>(make_context(), topic, nullptr, true, 10000);
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->matched());
}

// name labels the instance, subscriber picks which factory runs, and timeout_ms is the match-wait
// limit passed to it.
struct TimeoutCase {
    std::string name;
    bool subscriber;
    int timeout_ms;
};

class MatchTimeout : public PubSub, public ::testing::WithParamInterface<TimeoutCase> {};

// No peer ever appears on the unique topic, so the wait always expires. The failure must print
// exactly one line and leave no topic registered on the participant.
TEST_P(MatchTimeout, FailsWithItsMessageAndLeavesNoTopic)
{
    const std::string topic = unique_topic();
    const int timeout_ms = GetParam().timeout_ms;
    ::testing::internal::CaptureStdout();
    const bool created =
        GetParam().subscriber
            ? create_dds_subscriber<PvcType>(context_, topic, nullptr, true, timeout_ms) != nullptr
            : create_dds_publisher<PvcType>(context_, topic, true, timeout_ms) != nullptr;
    // Publishers and subscribers print the same wording, and zero or negative limits still print
    // their own value, for example "with -5 ms".
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Timeout for found matched publication with " + std::to_string(timeout_ms) +
                  " ms, topic_name = " + topic + "\n");
    EXPECT_FALSE(created);
    EXPECT_EQ(context_->participant()->lookup_topicdescription(topic), nullptr);
}

// The zero and negative limits check that a non-positive wait still fails instead of succeeding.
INSTANTIATE_TEST_SUITE_P(PubSub, MatchTimeout,
                         ::testing::Values(TimeoutCase{"PublisherZero", false, 0},
                                           TimeoutCase{"PublisherNegative", false, -5},
                                           TimeoutCase{"Publisher50ms", false, 50},
                                           TimeoutCase{"Subscriber50ms", true, 50}),
                         [](const auto& info) { return info.param.name; });

// Keeps the entities the instances report, to look at their QoS.
template <typename T>
class ObservedPublisher : public korvix::dds::PublisherInstance<T> {
public:
    // Records the writer passed to the match callback, then defers to the base handler so the
    // instance's own handling still runs.
    void on_publication_matched(
        eprosima::fastdds::dds::DataWriter* writer,
        const eprosima::fastdds::dds::PublicationMatchedStatus& info) override
    {
        writer_ = writer;
        korvix::dds::PublisherInstance<T>::on_publication_matched(writer, info);
    }
    // Atomic because the listener callback writes it on a middleware thread while the test thread
    // polls it.
    std::atomic<eprosima::fastdds::dds::DataWriter*> writer_{nullptr};
};

template <typename T>
class ObservedSubscriber : public korvix::dds::SubscriberInstance<T> {
public:
    void on_subscription_matched(
        eprosima::fastdds::dds::DataReader* reader,
        const eprosima::fastdds::dds::SubscriptionMatchedStatus& info) override
    {
        reader_ = reader;
        korvix::dds::SubscriberInstance<T>::on_subscription_matched(reader, info);
    }
    // Atomic for the same reason as writer_: the reader is written by the callback and read by the
    // polling test thread.
    std::atomic<eprosima::fastdds::dds::DataReader*> reader_{nullptr};
};

// Works for both DataWriterQos and DataReaderQos, since both expose these same accessors.
template <typename EndpointQos>
void expect_system_qos(const EndpointQos& qos)
{
    using namespace eprosima::fastdds::dds;
    EXPECT_EQ(qos.reliability().kind, BEST_EFFORT_RELIABILITY_QOS);
    EXPECT_EQ(qos.durability().kind, VOLATILE_DURABILITY_QOS);
    EXPECT_EQ(qos.history().kind, KEEP_LAST_HISTORY_QOS);
    EXPECT_EQ(qos.history().depth, 1);
    EXPECT_EQ(qos.deadline().period, eprosima::fastdds::dds::c_TimeInfinite);
}

// The subscriber waits for a match, so both match callbacks will fire. Polling covers the writer's
// callback, which may arrive after initialize has returned.
TEST_F(PubSub, EntitiesCarryTheSystemQos)
{
    const std::string topic = unique_topic();
    ObservedPublisher<PvcType> publisher;
    ObservedSubscriber<PvcType> subscriber;
    ASSERT_TRUE(publisher.initialize(context_, topic, false, 0));
    ASSERT_TRUE(subscriber.initialize(make_context(), topic, nullptr, true, 10000));
    ASSERT_TRUE(eventually([&] { return publisher.writer_ && subscriber.reader_; }));
    expect_system_qos(publisher.writer_.load()->get_qos());
    expect_system_qos(subscriber.reader_.load()->get_qos());
    const auto& topic_qos = publisher.writer_.load()->get_topic()->get_qos();
    // The topic's deadline is 1000 ns, while the endpoints keep an infinite deadline, so topic QoS
    // and endpoint QoS are set independently.
    EXPECT_EQ(topic_qos.deadline().period, eprosima::fastdds::dds::Duration_t(0, 1000));
    EXPECT_EQ(context_->participant()->get_qos().name().to_string(), "participant");
    EXPECT_EQ(publisher.writer_.load()->get_topic()->get_type_name(), "Talvora::PVCStateRequest");
}

// Publishers on one participant reuse one topic object, while another participant gets its own.
// The topic is deleted only when its last endpoint is released.
TEST_F(PubSub, TopicIsSharedByNameWithinAParticipant)
{
    const std::string topic = unique_topic();
    auto first = create_dds_publisher<PvcType>(context_, topic, false, 0);
    auto second = create_dds_publisher<PvcType>(context_, topic, false, 0);
    ASSERT_TRUE(first && second);
    auto* shared = context_->participant()->lookup_topicdescription(topic);
    ASSERT_NE(shared, nullptr);
    auto other = make_context();
    auto elsewhere = create_dds_publisher<PvcType>(other, topic, false, 0);
    ASSERT_TRUE(elsewhere);
    EXPECT_NE(other->participant()->lookup_topicdescription(topic), shared);

    first.reset();
    // Releasing one of the two users must keep the topic alive for the remaining one.
    EXPECT_EQ(context_->participant()->lookup_topicdescription(topic), shared);
    Inbox<Pvc> inbox;
    auto subscriber = create_dds_subscriber<PvcType>(context_, topic, inbox.callback(), false, 0);
    ASSERT_TRUE(subscriber);
    // second must still deliver on the shared topic after first has been released.
    EXPECT_TRUE(publish_until_received(*second, filled_message<Pvc>(2), inbox));
    second.reset();
    subscriber.reset();
    // The last publisher and the subscriber are gone, so the topic must be deleted.
    EXPECT_EQ(context_->participant()->lookup_topicdescription(topic), nullptr);
}

// Once a topic name is bound to one type on a participant, endpoints of another type under that
// name fail with the topic line, and the original topic stays as it was.
TEST_F(PubSub, TopicOfAnotherTypeIsRefused)
{
    const std::string topic = unique_topic();
    auto publisher = create_dds_publisher<PvcType>(context_, topic, false, 0);
    ASSERT_TRUE(publisher);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(create_dds_subscriber<ImuType>(context_, topic, nullptr, false, 0));
    EXPECT_FALSE(create_dds_publisher<ImuType>(context_, topic, false, 0));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              topic + " Topic initialization failed\n" + topic + " Topic initialization failed\n");
    EXPECT_EQ(context_->participant()->lookup_topicdescription(topic)->get_type_name(),
              "Talvora::PVCStateRequest");
}

// Another type registered first under the message's name.
class Impostor : public Talvora::IMUStateResponsePubSubType {
public:
    // Carries the PVC type name but the IMU layout, so registering PvcType afterwards on the same
    // participant meets a different type under that name.
    Impostor() { set_name("Talvora::PVCStateRequest"); }
};

// The conflicting registration is reported only through the topic initialization line.
TEST_F(PubSub, RefusedRegistrationFailsAsTheTopic)
{
    const std::string topic = unique_topic();
    eprosima::fastdds::dds::TypeSupport impostor(new Impostor());
    ASSERT_EQ(impostor.register_type(context_->participant()), eprosima::fastdds::dds::RETCODE_OK);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(create_dds_publisher<PvcType>(context_, topic, false, 0));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), topic + " Topic initialization failed\n");
}

// This test does not use the fixture, so it needs no participant. A null context and a context
// that was never initialized each fail at the first step, with their own Publisher or Subscriber
// line.
TEST(Context, MissingParticipantFailsAtTheFirstStep)
{
    const std::string topic = unique_topic();
    const auto unready = std::make_shared<korvix::dds::Context>();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(create_dds_publisher<PvcType>(nullptr, topic, false, 0));
    EXPECT_FALSE(create_dds_subscriber<PvcType>(unready, topic, nullptr, false, 0));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              topic + " Publisher initialization failed\n" + topic +
                  " Subscriber initialization failed\n");
}

// Fast DDS ends the process for ids above 232: run in a child, so a regression fails here.
TEST(Context, DomainIdOutsideTheRangeIsRefused)
{
    REQUIRE_PRIVATE_NETNS();
    // The threadsafe style re-executes the test binary for each child instead of forking a process
    // that already runs middleware threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // -1, 233 and 1000 all fall outside 0..232. A child exits with 42 only if initialize refused
    // the id and left no participant; any other outcome, including the library ending the process,
    // fails the expectation.
    for (int domain : {-1, 233, 1000}) {
        EXPECT_EXIT(
            {
                korvix::dds::Context context;
                const bool created = context.initialize(domain);
                std::_Exit(!created && context.participant() == nullptr ? 42 : 1);
            },
            ::testing::ExitedWithCode(42), "")
            << "domain " << domain;
    }
    // 232, the top of the range, must still be accepted.
    EXPECT_TRUE(korvix::dds::Context().initialize(232));
}

// Asks the process-wide type object registry whether identifiers are registered under "Talvora::"
// plus the struct name.
bool registry_knows(const std::string& struct_name)
{
    eprosima::fastdds::dds::xtypes::TypeIdentifierPair ids;
    return eprosima::fastdds::dds::DomainParticipantFactory::get_instance()
               ->type_object_registry()
               .get_type_identifiers("Talvora::" + struct_name, ids) ==
           eprosima::fastdds::dds::RETCODE_OK;
}

bool registry_knows_every_message()
{
    bool known = true;
// TALVORA_MESSAGES applies TALVORA_KNOWN to each struct it lists. The && chain leaves known false
// as soon as any one name is missing.
#define TALVORA_KNOWN(Struct) known = known && registry_knows(#Struct);
    TALVORA_MESSAGES(TALVORA_KNOWN)
#undef TALVORA_KNOWN
    return known;
}

// In a fresh child, whose registry knows no type before the context exists.
TEST(Context, KnowsEveryMessageTypeBeforeAnyEndpoint)
{
    REQUIRE_PRIVATE_NETNS();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EncoderStateResponse is probed first to show that the registry starts without it, so the
    // later check proves that initialize itself registered every type.
    EXPECT_EXIT(
        {
            const bool known_before = registry_knows("EncoderStateResponse");
            korvix::dds::Context context;
            const bool created = context.initialize(0);
            std::_Exit(!known_before && created && registry_knows_every_message() ? 42 : 1);
        },
        ::testing::ExitedWithCode(42), "");
}

}  // namespace

namespace {

using namespace dds_test;

// Writers on several threads of one process deliver into one reader (and one without a
// callback, which drops what it takes).
TEST_F(PubSub, ConcurrentWritersReachOneReader)
{
    // Four threads each create their own publisher on the shared context and send 500 copies of
    // the message for their own seed (2, 4, 6 or 8).
    const std::string topic = unique_topic();
    Inbox<Pvc> inbox;
    auto subscriber = create_dds_subscriber<PvcType>(context_, topic, inbox.callback(), false, 0);
    auto silent = create_dds_subscriber<PvcType>(context_, topic, nullptr, false, 0);
    ASSERT_TRUE(subscriber && silent);
    std::vector<std::thread> writers;
    for (int seed = 2; seed <= 8; seed += 2) {
        writers.emplace_back([&, seed] {
            // Waiting for a match means a thread sends only after the reader is found. A failing
            // ASSERT here ends only this lambda, not the test.
            auto publisher = create_dds_publisher<PvcType>(context_, topic, true, 10000);
            ASSERT_TRUE(publisher);
            const Pvc message = filled_message<Pvc>(seed);
            for (int i = 0; i < 500; ++i) {
                // Results are not checked: under best effort, loss is acceptable, and the test
                // only asks that at least one sample arrives.
                publisher->publish_message(message);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_GT(inbox.size(), 0u);
    for (const Pvc& received : inbox.messages()) {
        // Every sample must equal one of the four sent messages whole, so no sample may be torn or
        // mixed between writers.
        EXPECT_TRUE(received == filled_message<Pvc>(2) || received == filled_message<Pvc>(4) ||
                    received == filled_message<Pvc>(6) || received == filled_message<Pvc>(8));
    }
}

}  // namespace
