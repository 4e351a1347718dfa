#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "fake_device.hpp"
#include "refused_socket_option.hpp"
#include "udp.hpp"

namespace {

using bridge_demo::BoundSocket;
using bridge_demo::Datagram;
using bridge_demo::FakeDevice;
using bridge_demo::reply_with;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int timeout_us = 10000;
// Where the timeout is not what a test looks at, a loaded machine must not reach it.
constexpr int patient_timeout_us = 500000;

class UdpClient : public ::testing::Test {
protected:
    // Every test its own device address.
    std::string device_ip() const
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return "127.31.0." + std::to_string(10 + info->line() % 240);
    }

    // One exchange; the reply, or nullopt for a result of -1 (empty text for 0).
    std::optional<std::string> exchange(const std::string& request,
                                        korvix::udp::Client* client = nullptr)
    {
        client = client != nullptr ? client : client_.get();
        std::vector<char> buffer(1024);
        const int n =
            client->sendrecv(request.data(), request.size(), buffer.data(), buffer.size());
        if (n < 0) {
            return std::nullopt;
        }
        return std::string(buffer.data(), static_cast<size_t>(n));
    }

    FakeDevice device_{device_ip(), 0, 0};
    std::shared_ptr<korvix::udp::Client> client_ =
        korvix::udp::create_client(device_.ip(), device_.json_port(), patient_timeout_us);
    std::shared_ptr<korvix::udp::Client> quick_client_ =
        korvix::udp::create_client(device_.ip(), device_.json_port(), timeout_us);
};

TEST_F(UdpClient, SendsTheExactDatagramAndReturnsTheReply)
{
    ASSERT_TRUE(client_);
    device_.set_script(reply_with(std::string("{\"status\":\"OK\"}\0z", 17)));
    const std::string request("{\"method\":\"GET\"}\n\0\x1A", 19);
    EXPECT_EQ(exchange(request), std::string("{\"status\":\"OK\"}\0z", 17));
    ASSERT_TRUE(device_.wait_for_count(1, milliseconds(1000)));
    EXPECT_EQ(bridge_demo::bytes_at(device_.received(), false), std::vector<std::string>{request});
}

TEST_F(UdpClient, SilentDeviceTimesOutWithinTheBound)
{
    auto start = steady_clock::now();
    EXPECT_EQ(exchange("ping", quick_client_.get()), std::nullopt);
    EXPECT_GE(steady_clock::now() - start, milliseconds(10));

    // Datagrams from another address do not restart the wait: one deadline per exchange.
    // The flag outlives the test body: the device thread reads it last.
    auto flooding = std::make_shared<std::atomic<bool>>(true);
    device_.set_script([flooding](const Datagram& d) -> std::optional<std::string> {
        BoundSocket stranger("127.31.1.2");
        while (*flooding) {
            stranger.send_to(d.from, "noise");
            std::this_thread::sleep_for(milliseconds(2));
        }
        return std::nullopt;
    });
    start = steady_clock::now();
    EXPECT_EQ(exchange("ping", quick_client_.get()), std::nullopt);
    EXPECT_LT(steady_clock::now() - start, milliseconds(150));
    *flooding = false;
}

// Below which a quarter of the samples lie.
double lower_quartile(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 4];
}

double milliseconds_since(steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
}

// The wait lasts the timeout, not whole kernel ticks (1 to 10 ms) past it. Exchanges run
// back to back, as a polled device's do, in turns with runs of a bare poll of the same
// length. A loaded machine only lengthens waits, and both alike: the quickest quarter of
// each stays near what the system can do, while ticks past the timeout lengthen every one.
TEST_F(UdpClient, SilentDeviceWaitsTheTimeoutNotTicksPastIt)
{
    constexpr int kTurns = 4;
    constexpr int kRun = 10;
    BoundSocket idle("127.31.4.1");
    std::vector<double> exchange_ms;
    std::vector<double> poll_ms;
    for (int turn = 0; turn < kTurns; ++turn) {
        for (int i = 0; i < kRun; ++i) {
            const auto start = steady_clock::now();
            EXPECT_EQ(exchange("ping", quick_client_.get()), std::nullopt);
            exchange_ms.push_back(milliseconds_since(start));
        }
        for (int i = 0; i < kRun; ++i) {
            const auto start = steady_clock::now();
            pollfd ready{idle.fd(), POLLIN, 0};
            const timespec wait{0, timeout_us * 1000L};
            ppoll(&ready, 1, &wait, nullptr);
            poll_ms.push_back(milliseconds_since(start));
        }
    }
    EXPECT_LE(lower_quartile(exchange_ms), lower_quartile(poll_ms) + 1.0)
        << "exchange " << lower_quartile(exchange_ms) << " ms, poll " << lower_quartile(poll_ms)
        << " ms";
}

TEST_F(UdpClient, LateReplyIsNeverTakenAsTheNextOne)
{
    // Wide margins so that a loaded machine keeps "late" late and "at once" in time.
    auto client = korvix::udp::create_client(device_.ip(), device_.json_port(), 50000);
    std::atomic<bool> late_sent{false};
    device_.set_script([&](const Datagram& d) -> std::optional<std::string> {
        std::this_thread::sleep_for(milliseconds(400));
        device_.reply(d, "late");
        late_sent = true;
        return std::nullopt;
    });
    EXPECT_EQ(exchange("first", client.get()), std::nullopt);
    while (!late_sent) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    device_.set_script(bridge_demo::echo());
    EXPECT_EQ(exchange("second", client.get()), "second");
}

// After an exchange that got its reply, as after one that timed out.
TEST_F(UdpClient, SecondCopyOfAReplyIsNeverTakenAsTheNextOne)
{
    std::atomic<bool> copy_sent{false};
    device_.set_script([&](const Datagram& d) -> std::optional<std::string> {
        device_.reply(d, d.bytes);
        device_.reply(d, d.bytes);
        copy_sent = true;
        return std::nullopt;
    });
    for (const std::string request : {"first", "second", "third"}) {
        copy_sent = false;
        EXPECT_EQ(exchange(request), request);
        while (!copy_sent) {  // loopback: sent is queued
            std::this_thread::sleep_for(milliseconds(1));
        }
    }
}

TEST_F(UdpClient, EmptyReplyIsZero)
{
    device_.set_script(reply_with(""));
    EXPECT_EQ(exchange("x"), "");
}

TEST_F(UdpClient, ReplyLongerThanTheBufferIsRefusedNotCut)
{
    device_.set_script(reply_with(std::string(1025, 'a')));
    EXPECT_EQ(exchange("x"), std::nullopt);
    device_.set_script(reply_with(std::string(1024, 'b')));
    EXPECT_EQ(exchange("x"), std::string(1024, 'b'));
}

TEST_F(UdpClient, RepliesFromAnotherAddressAreDropped)
{
    // Sockets the script uses live as long as the script, on the device thread.
    auto stranger = std::make_shared<BoundSocket>("127.31.1.1");
    device_.set_script([stranger](const Datagram& d) -> std::optional<std::string> {
        stranger->send_to(d.from, "foreign");
        if (d.bytes == "answer me") {
            return "genuine";
        }
        return std::nullopt;
    });
    EXPECT_EQ(exchange("stay silent", quick_client_.get()), std::nullopt);
    EXPECT_EQ(exchange("answer me"), "genuine");
}

TEST_F(UdpClient, ReplyFromAnotherPortOfTheDeviceIsAccepted)
{
    auto other_port = std::make_shared<BoundSocket>(device_.ip());
    device_.set_script([other_port](const Datagram& d) -> std::optional<std::string> {
        other_port->send_to(d.from, "ok");
        return std::nullopt;
    });
    EXPECT_EQ(exchange("x"), "ok");
}

TEST_F(UdpClient, ConcurrentExchangesNeverOverlap)
{
    std::atomic<int> in_flight{0};
    std::atomic<int> overlaps{0};
    device_.set_script([&](const Datagram& d) {
        if (in_flight.fetch_add(1) != 0) {
            ++overlaps;
        }
        std::this_thread::sleep_for(milliseconds(1));
        in_flight.fetch_sub(1);
        return std::optional<std::string>(d.bytes);
    });
    std::atomic<int> answered{0};
    std::atomic<int> mismatched{0};
    auto worker = [&](const std::string& name) {
        for (int i = 0; i < 40; ++i) {
            const std::string request = name + std::to_string(i);
            const std::optional<std::string> reply = exchange(request);
            if (reply) {
                ++(*reply == request ? answered : mismatched);
            }
        }
    };
    std::thread a(worker, "a");
    std::thread b(worker, "b");
    a.join();
    b.join();
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(mismatched, 0);  // every reply went to the exchange that asked for it
    EXPECT_GT(answered, 0);
}

// Its own send plays the device: it takes the request, lets 40 datagrams from other hosts
// come, then the reply, each of `size` bytes. All of it is queued before the client waits,
// so none is read early to make room.
class BurstBeforeTheReply : public korvix::udp::ClientImpl {
public:
    static constexpr int strays = 40;

    explicit BurstBeforeTheReply(size_t size) : stray_(size, 's'), reply_(size, 'r')
    {
        for (const char* ip : {"127.31.5.2", "127.31.5.3", "127.31.5.4", "127.31.5.5"}) {
            strangers_.push_back(std::make_unique<BoundSocket>(ip));
        }
    }

    const BoundSocket& device() const { return device_; }
    const std::string& reply() const { return reply_; }

    ssize_t send(const void* data, size_t length) override
    {
        const ssize_t sent = ClientImpl::send(data, length);
        char request[64];
        sockaddr_in client{};
        socklen_t client_length = sizeof client;
        recvfrom(device_.fd(), request, sizeof request, 0, reinterpret_cast<sockaddr*>(&client),
                 &client_length);
        for (int i = 0; i < strays; ++i) {
            strangers_[i % strangers_.size()]->send_to(client, stray_);
        }
        device_.send_to(client, reply_);
        return sent;
    }

private:
    std::string stray_;
    std::string reply_;
    BoundSocket device_{"127.31.5.1"};
    std::vector<std::unique_ptr<BoundSocket>> strangers_;
};

class UdpClientBurst : public ::testing::TestWithParam<size_t> {};

TEST_P(UdpClientBurst, ReplyBehindABurstFromOtherHostsIsTaken)
{
    BurstBeforeTheReply client(GetParam());
    ASSERT_EQ(client.open("127.31.5.1", client.device().port(), patient_timeout_us), "");
    char reply[1024];
    const int received = client.sendrecv("ask", 3, reply, sizeof reply);
    ASSERT_EQ(received, static_cast<int>(client.reply().size()));
    EXPECT_EQ(std::string(reply, client.reply().size()), client.reply());
}

// Small datagrams, and ones as long as the longest reply.
INSTANTIATE_TEST_SUITE_P(StraySizes, UdpClientBurst, testing::Values(16, 1024));

// Who sends the client a probe datagram before the device's own port sends a marker: the
// socket keeps the probe only if it came from the device's address, whatever the port.
struct Sender {
    const char* name;
    const char* ip;  // empty: the device's address, another port
    bool kept;
};

class UdpClientRecv : public ::testing::TestWithParam<Sender> {};

TEST_P(UdpClientRecv, KeepsOnlyTheDevicesAddressAndGivesIt)
{
    BoundSocket device("127.31.7.1");
    BoundSocket sender(*GetParam().ip ? GetParam().ip : "127.31.7.1");
    auto client = korvix::udp::create_client("127.31.7.1", device.port(), timeout_us);
    ASSERT_TRUE(client);
    ASSERT_EQ(client->send("hello", 5), 5);
    char buffer[16];
    sockaddr_in client_address{};
    socklen_t length = sizeof client_address;
    ASSERT_EQ(recvfrom(device.fd(), buffer, sizeof buffer, 0,
                       reinterpret_cast<sockaddr*>(&client_address), &length),
              5);
    sender.send_to(client_address, "probe");
    device.send_to(client_address, "marker");
    char source[16] = "";
    const int first = client->recv(buffer, sizeof buffer, source);
    ASSERT_GT(first, 0);
    EXPECT_EQ(std::string(buffer, first), GetParam().kept ? "probe" : "marker");
    EXPECT_STREQ(source, "127.31.7.1");
}

INSTANTIATE_TEST_SUITE_P(Senders, UdpClientRecv,
                         testing::Values(Sender{"AnotherHost", "127.31.7.2", false},
                                         Sender{"TheDefaultLoopbackAddress", "127.0.0.1", false},
                                         Sender{"AnotherPortOfTheDevice", "", true}),
                         [](const testing::TestParamInfo<Sender>& info) {
                             return std::string(info.param.name);
                         });

// The first waits out its timeout on a silent device; those queued behind it, and any later
// one, end without sending.
TEST_F(UdpClient, ConcurrentExchangesAfterAStopSendNothing)
{
    std::thread first([&] { EXPECT_EQ(exchange("first"), std::nullopt); });
    ASSERT_TRUE(device_.wait_for_count(1, milliseconds(5000)));
    std::vector<std::thread> queued;
    for (int i = 0; i < 4; ++i) {
        queued.emplace_back([&] { EXPECT_EQ(exchange("queued"), std::nullopt); });
    }
    std::this_thread::sleep_for(milliseconds(20));
    client_->stop_exchanges();
    first.join();
    for (std::thread& thread : queued) {
        thread.join();
    }
    EXPECT_EQ(exchange("later"), std::nullopt);
    EXPECT_EQ(device_.count(), 1u);
}

struct AddressCase {
    std::string ip;
    std::string refusal;  // empty: accepted
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << testing::PrintToString(c.ip); }

class UdpClientAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(UdpClientAddress, TakesOneHostAndSaysWhyNotOtherwise)
{
    std::string failure;
    const auto client = korvix::udp::create_client(GetParam().ip, 2333, timeout_us, &failure);
    EXPECT_EQ(client == nullptr, !GetParam().refusal.empty());
    EXPECT_EQ(failure, GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, UdpClientAddress,
    testing::Values(
        AddressCase{"127.0.0.1", ""}, AddressCase{"127.200.3.4", ""},
        AddressCase{"127.255.255.254", ""},
        AddressCase{"", "address [] is not a dotted IPv4 address"},
        AddressCase{"motor", "address [motor] is not a dotted IPv4 address"},
        AddressCase{"10.0.0.300", "address [10.0.0.300] is not a dotted IPv4 address"},
        AddressCase{"1.2.3", "address [1.2.3] is not a dotted IPv4 address"},
        AddressCase{"::1", "address [::1] is not a dotted IPv4 address"},
        AddressCase{"0.0.0.0", "address [0.0.0.0] is the unspecified address"},
        AddressCase{"224.0.0.251", "address [224.0.0.251] is a multicast group"},
        AddressCase{"239.255.255.255", "address [239.255.255.255] is a multicast group"},
        AddressCase{"255.255.255.255", "address [255.255.255.255] is the broadcast address"},
        // lo's subnet broadcast: a route of the local table, not an address lo reports.
        AddressCase{"127.255.255.255",
                    "address [127.255.255.255] is routed as a broadcast on this machine"},
        AddressCase{std::string("127.0.0.1\0x", 11),
                    "address [127.0.0.1\\x00x] holds a NUL character"}));

TEST(UdpClientCreation, RefusesATimeoutTheSystemRefuses)
{
    std::string failure;
    EXPECT_FALSE(korvix::udp::create_client("127.31.2.1", 2333, 1000000, &failure));
    EXPECT_EQ(failure,
              "socket to 127.31.2.1:2333: receive timeout (SO_RCVTIMEO): Numerical argument out "
              "of domain");
    EXPECT_FALSE(korvix::udp::create_client("127.31.2.1", 2333, -1));
    EXPECT_TRUE(korvix::udp::create_client("127.31.2.1", 2333, 999999));
}

// The system refuses one step of the set-up: the failure names it and gives the system's
// reason. Each case runs in a child process, which the refusal outlives.
struct RefusedStep {
    const char* name;
    void (*refuse)();
    const char* failure;
};

void PrintTo(const RefusedStep& c, std::ostream* out) { *out << c.name; }

class UdpClientRefusedStep : public ::testing::TestWithParam<RefusedStep> {};

TEST_P(UdpClientRefusedStep, NamesTheStepAndTheSystemsReason)
{
    EXPECT_EXIT(
        {
            GetParam().refuse();
            std::string failure;
            const bool created =
                korvix::udp::create_client("127.31.2.2", 2333, timeout_us, &failure) != nullptr;
            std::fprintf(stderr, "failure: %s\n", failure.c_str());
            std::exit(!created && failure == GetParam().failure ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

template <int option, int error>
void refuse_option()
{
    if (!test_support::refuse_socket_option(option, error)) {
        std::exit(2);
    }
}

void refuse_new_descriptors()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_NOFILE, &none);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UdpClientRefusedStep,
    testing::Values(
        RefusedStep{"Creation", refuse_new_descriptors,
                    "socket to 127.31.2.2:2333: creation: Too many open files"},
        RefusedStep{"SourceFilter", refuse_option<SO_ATTACH_FILTER, ENOMEM>,
                    "socket to 127.31.2.2:2333: source filter (SO_ATTACH_FILTER): Cannot "
                    "allocate memory"},
        RefusedStep{"ReceiveBuffer", refuse_option<SO_RCVBUF, EPERM>,
                    "socket to 127.31.2.2:2333: receive buffer (SO_RCVBUF): Operation not "
                    "permitted"},
        RefusedStep{"ReceiveTimeout", refuse_option<SO_RCVTIMEO, EINVAL>,
                    "socket to 127.31.2.2:2333: receive timeout (SO_RCVTIMEO): Invalid "
                    "argument"}),
    [](const testing::TestParamInfo<RefusedStep>& info) { return std::string(info.param.name); });

}  // namespace
