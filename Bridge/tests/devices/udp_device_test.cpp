/*
 * Tests that `DeviceInstance::create_by_json` builds a device only for the exact type names, with
 * a single-host IP and integer ports, and otherwise returns null. The fixture runs a `FakeDevice`
 * on ephemeral ports, reads those ports back, and points a `MotorV2` at them. Each UDP test sends
 * through the device, then checks what the fake received and what the attached `ListRecorder` was
 * given. The recorder expects one `@request` entry per datagram sent and a `@reponse` entry only
 * for a non-empty reply that fits.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "device_instance.hpp"
#include "fake_device.hpp"
#include "sendrecv_until_reply.hpp"

namespace {

using bridge_demo::FakeDevice;

// Keeps what the device records, in order.
class ListRecorder : public MessageRecorder {
public:
    // Both methods take the same mutex, so `items` can be read while pushes may still arrive.
    void push(const std::string& key, const std::string& data) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.emplace_back(key, data);
    }
    std::vector<std::pair<std::string, std::string>> items()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy, so callers compare a snapshot rather than a list that is still growing.
        return items_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> items_;
};

Json::Value udp_entry(const std::string& type, const std::string& ip, int json_port,
                      int fastbinary_port)
{
    Json::Value entry;
    entry["type"] = type;
    entry["ip"] = ip;
    entry["protocol_json_port"] = json_port;
    entry["protocol_fastbinary_port"] = fastbinary_port;
    return entry;
}

struct TypeCase {
    const char* entry;
    // `nullptr` means `create_by_json` must return an empty pointer for this entry.
    const char* type;  // nullptr: no device
};

class CreateByJson : public ::testing::TestWithParam<TypeCase> {};

TEST_P(CreateByJson, CreatesTheKindNamedByType)
{
    Json::Reader reader;
    Json::Value entry;
    ASSERT_TRUE(reader.parse(GetParam().entry, entry));
    ::testing::internal::CaptureStdout();
    auto device = DeviceInstance::create_by_json("joint", entry);
    ::testing::internal::GetCapturedStdout();
    if (GetParam().type == nullptr) {
        EXPECT_FALSE(device);
    } else {
        ASSERT_TRUE(device);
        EXPECT_STREQ(device->type(), GetParam().type);
        EXPECT_EQ(device->name(), "joint");
    }
}

// Spliced after each raw string literal by plain literal concatenation, so each case only spells
// out the fields that differ.
#define PORTS "\"protocol_json_port\": 2333, \"protocol_fastbinary_port\": 2335"
// Rejected entries include a lower-case type name, a missing or non-string type, and a non-object
// root. They also include a broadcast, zero or multicast IP, an IP with an embedded NUL (decoded
// by the JSON parser from the escape), a host name, and a string port.
INSTANTIATE_TEST_SUITE_P(
    Entries, CreateByJson,
    ::testing::Values(
        TypeCase{R"({"type": "MotorV2", "ip": "127.32.0.1", )" PORTS "}", "MotorV2"},
        TypeCase{R"({"type": "Encoder", "ip": "127.32.0.1", )" PORTS "}", "Encoder"},
        TypeCase{R"({"type": "motorV2", "ip": "127.32.0.1", )" PORTS "}", nullptr},
        TypeCase{R"({"ip": "127.32.0.1", )" PORTS "}", nullptr},
        TypeCase{R"({"type": ["MotorV2"], "ip": "127.32.0.1", )" PORTS "}", nullptr},
        TypeCase{R"(["MotorV2"])", nullptr},
        // A device that is not one host is refused, never broadcast to.
        TypeCase{R"({"type": "MotorV2", )" PORTS "}", nullptr},
        TypeCase{R"({"type": "MotorV2", "ip": "255.255.255.255", )" PORTS "}", nullptr},
        TypeCase{R"({"type": "MotorV2", "ip": "127.255.255.255", )" PORTS "}", nullptr},
        TypeCase{R"({"type": "MotorV2", "ip": "0.0.0.0", )" PORTS "}", nullptr},
        TypeCase{R"({"type": "Encoder", "ip": "224.0.0.251", )" PORTS "}", nullptr},
        TypeCase{R"({"type": "MotorV2", "ip": "127.32.0.1\u0000x", )" PORTS "}", nullptr},
        TypeCase{R"({"type": "MotorV2", "ip": "127.200.3.4", )" PORTS "}", "MotorV2"},
        TypeCase{R"({"type": "Encoder", "ip": "encoder-3", )" PORTS "}", nullptr},
        TypeCase{R"({"type": "MotorV2", "ip": "127.32.0.1", "protocol_json_port": "x", )"
                 R"("protocol_fastbinary_port": 2335})",
                 nullptr}));

class UdpDevice : public ::testing::Test {
protected:
    // Ports 0 let the fake pick its own ports. It is declared before `motor_` because members
    // initialize in declaration order, and `motor_`'s initializer reads these ports.
    FakeDevice device_{"127.32.1.1", 0, 0};
    std::shared_ptr<DeviceInstance> motor_ = DeviceInstance::create_by_json(
        "left_knee",
        udp_entry("MotorV2", "127.32.1.1", device_.json_port(), device_.fastbinary_port()));
    std::shared_ptr<ListRecorder> recorder_ = std::make_shared<ListRecorder>();
};

TEST_F(UdpDevice, EachProtocolGoesToItsPortAndIsRecorded)
{
    ASSERT_TRUE(motor_);
    using Item = std::pair<std::string, std::string>;
    struct Case {
        UDPProtocol protocol;
        bool binary;
        std::string request;
        std::string reply;
    };
    for (const Case& c :
         {Case{UDPProtocol::Json, false, "{\"method\":\"GET\",\"reqTarget\":\"/state\"}\n",
               "{\"status\":\"OK\"}"},
          Case{UDPProtocol::FastBinary, true, "\x1A", std::string(13, '\0')}}) {
        auto recorder = std::make_shared<ListRecorder>();
        motor_->set_recorder(recorder);
        device_.set_script(bridge_demo::reply_with(c.reply));
        const std::size_t before = device_.count();
        int attempts = 0;
        // The helper retries until a reply comes and reports how many sends it took. Each attempt
        // is one datagram at the fake and one recorded request, followed by a single response
        // entry.
        EXPECT_EQ(devices_test::sendrecv_until_reply(*motor_, c.request, c.protocol, &attempts),
                  c.reply);
        // Datagrams can land after `sendrecv` returns, so the test waits until the count reaches
        // `before + attempts` before reading them.
        ASSERT_TRUE(device_.wait_for_count(before + attempts, std::chrono::seconds(1)));
        const std::vector<bridge_demo::Datagram> received = device_.received();
        EXPECT_EQ(bridge_demo::bytes_at({received.begin() + before, received.end()}, c.binary),
                  std::vector<std::string>(attempts, c.request));
        std::vector<Item> expected(attempts, Item{"left_knee@request", c.request});
        expected.emplace_back("left_knee@reponse", c.reply);
        EXPECT_EQ(recorder->items(), expected);
    }
}

TEST_F(UdpDevice, NoReplyEmptyReplyOrOversizedReplyIsNoReply)
{
    ASSERT_TRUE(motor_);
    motor_->set_recorder(recorder_);
    // No script has been set yet, so this first request gets no answer.
    EXPECT_EQ(motor_->sendrecv("silence\n", UDPProtocol::Json), "");
    device_.set_script(bridge_demo::reply_with(""));
    EXPECT_EQ(motor_->sendrecv("empty\n", UDPProtocol::Json), "");
    // A reply of 1500 bytes must come back as an empty string, the same as silence.
    device_.set_script(bridge_demo::reply_with(std::string(1500, '{')));
    EXPECT_EQ(motor_->sendrecv("big\n", UDPProtocol::Json), "");
    // No response entries may appear in any of the three cases, only requests.
    for (const auto& item : recorder_->items()) {
        EXPECT_EQ(item.first, "left_knee@request");
    }
}

TEST_F(UdpDevice, EmptyRequestIsNotSentAndUnknownProtocolOnlyRecorded)
{
    ASSERT_TRUE(motor_);
    motor_->set_recorder(recorder_);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(motor_->sendrecv("", UDPProtocol::Json), "");
    // Protocol value 3 is outside the named enum values. It is recorded but not sent, as the
    // expected output and the empty `received()` show.
    EXPECT_EQ(motor_->sendrecv("x", static_cast<UDPProtocol>(3)), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "No response message from UDP. empty request found.\nUnknow protocol: 3\n");
    using Item = std::pair<std::string, std::string>;
    // The empty request leaves no trace in the recorder, unlike the unknown-protocol one.
    EXPECT_EQ(recorder_->items(), (std::vector<Item>{{"left_knee@request", "x"}}));
    EXPECT_TRUE(device_.received().empty());
}

// Each device's clients take only the replies to their own requests.
TEST(UdpDevicesOnOneAddress, EachIsAnsweredOnBothProtocols)
{
    // The echo script returns each request unchanged, so a reply equal to the request proves it
    // went to the client that sent it.
    FakeDevice shared("127.32.3.1", 0, 0, bridge_demo::echo());
    const Json::Value entry =
        udp_entry("MotorV2", "127.32.3.1", shared.json_port(), shared.fastbinary_port());
    auto left = DeviceInstance::create_by_json("left", entry);
    auto right = DeviceInstance::create_by_json("right", entry);
    ASSERT_TRUE(left && right);
    for (UDPProtocol protocol : {UDPProtocol::Json, UDPProtocol::FastBinary}) {
        for (const auto& [device, request] : {std::pair{left, "left\n"}, {right, "right\n"}}) {
            EXPECT_EQ(devices_test::sendrecv_until_reply(*device, request, protocol), request);
        }
    }
}

// The ports 70000 and 70001 become 70000 − 65536 = 4464 and 70001 − 65536 = 4465, which are the
// ports the fake encoder listens on.
TEST(UdpDevicePort, KeepsTheLow16BitsOfThePort)
{
    FakeDevice encoder("127.32.2.1", 4464, 4465, bridge_demo::echo());
    ::testing::internal::CaptureStdout();
    auto device =
        DeviceInstance::create_by_json("enc", udp_entry("Encoder", "127.32.2.1", 70000, 70001));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(device);
    // `rfind` at position 0 checks that the captured output starts with this prefix.
    EXPECT_EQ(printed.rfind("Create device instance by json: [enc] [{\n", 0), 0u) << printed;
    EXPECT_EQ(devices_test::sendrecv_until_reply(*device, "1\n", UDPProtocol::Json), "1\n");
}

}  // namespace
