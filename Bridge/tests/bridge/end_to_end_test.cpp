// The real bridge program on a real configuration file, fake devices on loopback addresses
// and a DDS client on the same layer: one exchange per worker, the replies it refuses,
// routing by target, polling, the shut-down under load and where threads could hold it up.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "bridge_process.hpp"
#include "dds_client.hpp"
#include "describe_message.hpp"
#include "fake_device.hpp"
#include "json_helpers.hpp"
#include "private_netns.hpp"
#include "workers.hpp"
#include "xcdr2_writer.hpp"

namespace {

using namespace std::chrono_literals;
using bridge_demo::Datagram;
using bridge_demo::FakeDevice;
using bridge_demo::reply_with;
using bridge_test::BridgeProcess;
using bridge_test::describe;
using bridge_test::WorkerClient;

// Every fake device in this file is built on these same two ports, each at its own loopback
// address, and every configuration below names the same two ports.
constexpr unsigned short kJsonPort = 23331;
constexpr unsigned short kBinaryPort = 23351;
// The bridge prints the first line once it is up and the second as its last line on stopping.
// Tests wait for the first and compare the last printed line with the second.
const std::string kRunning = "Application has running...";
const std::string kStopped = "Bridge has been stopped.";

// Gives a topic prefix unique to this process and name. For example, pid 4242 and "workers" give
// "e2e4242_workers/", so two runs on one DDS domain use distinct topics.
std::string unique_prefix(const std::string& name)
{
    return "e2e" + std::to_string(getpid()) + "_" + name + "/";
}

std::string device_entry(const std::string& name, const std::string& type, const std::string& ip)
{
    return "\"" + name + "\": {\"type\": \"" + type + "\", \"ip\": \"" + ip + "\"}";
}

// Puts ", " only between parts: {"a", "b"} gives "a, b". An empty list gives an empty string,
// which leaves the devices object or the workers array empty.
std::string join(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

// `extra` goes in verbatim just before "devices", so it must be empty or end in ", " for the text
// to stay valid JSON. `workers` is the inner text of the array.
std::string config_text(const std::string& prefix, const std::vector<std::string>& devices,
                        const std::string& workers, const std::string& extra = "")
{
    return "{\"protocol_json_port\": " + std::to_string(kJsonPort) +
           ", \"protocol_fastbinary_port\": " + std::to_string(kBinaryPort) +
           ", \"topic_prefix\": \"" + prefix + "\", " + extra + "\"devices\": {" + join(devices) +
           "}, \"workers\": [" + workers + "]}";
}

// A device that answers each datagram found in its table with the reply given there.
FakeDevice::Script replies(std::map<std::pair<bool, std::string>, std::string> table)
{
    // The table is captured by value, so the script stays valid after `replies` returns. Keying on
    // (binary, bytes) keeps the same bytes on the JSON line and on the FastBinary line as separate
    // entries.
    return [table](const Datagram& datagram) -> std::optional<std::string> {
        auto reply = table.find({datagram.binary, datagram.bytes});
        if (reply == table.end()) {
            return std::nullopt;
        }
        return reply->second;
    };
}

// The length 13 is given explicitly because the bytes begin with a NUL, where constructing from a
// plain C string would stop. The short_binary device below replies with its first 12 bytes.
const std::string kBinaryReply("\x00\x3F\x80\x00\x00\x40\x00\x00\x00\xBF\x80\x00\x00", 13);
// Each polled motor in PollingTest replies with this. The expected description there repeats its
// status and three numbers.
const std::string kMotorState = R"({"status":"OK","position":1.5,"velocity":-2,"current":0.25})";

// One exchange of one worker: what the client asks, the datagram the device must get, the
// device's reply and the response the client must see.
struct Row {
    // Used as the test name's suffix by the name generator below, so it must be unique among the
    // rows and hold only letters and digits.
    std::string name;
    std::string topic;
    // Only "m1" or "e1": the row test looks up no other device.
    std::string device;
    // True when the device must get the datagram on its FastBinary line rather than its JSON line.
    bool binary;
    // The exact bytes the bridge must send. In these rows the JSON members are in alphabetical
    // order and end with a newline.
    std::string datagram;
    std::string reply;
    // The text describe() must give for the response the client receives.
    std::string expected;
    // Set by row(). It returns nullopt when the client never becomes ready or no response arrives,
    // and otherwise the described response.
    std::function<std::optional<std::string>(const std::shared_ptr<korvix::dds::Context>&,
                                             const std::string& topic, const std::string& device)>
        exchange;
};

// Operation supplies the request and response PubSub types, and Fill sets every request field
// except target. Topic and device are passed in at call time, so the lambda captures only `fill`.
template <typename Operation, typename Fill>
Row row(const std::string& name, const std::string& topic, const std::string& device, bool binary,
        const std::string& datagram, const std::string& reply, const std::string& expected,
        Fill fill)
{
    // `exchange` starts empty and is assigned just below, because the lambda needs the Operation's
    // types.
    Row r{name, topic, device, binary, datagram, reply, expected, nullptr};
    r.exchange = [fill](const std::shared_ptr<korvix::dds::Context>& context,
                        const std::string& topic,
                        const std::string& device) -> std::optional<std::string> {
        // A fresh client is built for every call on the topic the caller prefixed. If it never
        // becomes ready, the row reports no response rather than hanging.
        WorkerClient<typename Operation::RequestType, typename Operation::ResponseType> client(
            context, topic);
        if (!client.ready()) {
            return std::nullopt;
        }
        // The plain request struct behind the PubSub type is default-constructed, so every flag
        // Fill leaves alone stays false or zero. That is why the PVCStateJson datagram carries
        // "velocity":false and "current":false.
        typename Operation::RequestType::type request;
        request.target = device;
        fill(request);
        const auto response = client.exchange(request);
        if (!response) {
            return std::nullopt;
        }
        return describe(*response);
    };
    return r;
}

// The Fill for rows whose request needs only its target. It is generic, so it fits every request
// type.
const auto kNothing = [](auto&) {};

// The table is a function-local static built on the first call, so the test instantiation and
// replies_of read the same rows in the same order.
const std::vector<Row>& rows()
{
    static const std::vector<Row> table = {
        row<SystemStateOperation>("SystemState", "system_state", "m1", false,
                                  "{\"method\":\"GET\",\"reqTarget\":\"/state\"}\n",
                                  R"({"state":3,"status":"OK"})", "source=m1 state=3 status=OK",
                                  kNothing),
        row<PVCStateOperation>(
            "PVCStateJson", "pvc_state", "m1", false,
            "{\"current\":false,\"method\":\"GET\",\"position\":true,\"reqTarget\":\"/measured\","
            "\"velocity\":false}\n",
            R"({"status":"OK","position":1.25})",
            "source=m1 status=OK position=1.25 velocity=0 current=0",
            [](auto& r) { r.position = true; }),
        row<PVCStateOperation>("PVCStateFastBinary", "pvc_binary", "m1", true, "\x1A", kBinaryReply,
                               "source=m1 status=OK position=1 velocity=2 current=-1",
                               [](auto& r) { r.velocity = true; }),
        row<PositionControlOperation>(
            "PositionControl", "position_control", "m1", false,
            "{\"current_ff\":0.0,\"method\":\"SET\",\"position\":0.5,\"reply_enable\":true,"
            "\"reqTarget\":\"/position_control\",\"velocity_ff\":-1.5}\n",
            R"({"status":"OK","position":0.5,"velocity":1,"current":2,"current_id":7})",
            "source=m1 status=OK position=0.5 velocity=1 current=2 current_id=7",
            [](auto& r) {
                // Only these three fields are set. current_ff keeps its default and still appears
                // in the datagram, as 0.0.
                r.reply_enable = true;
                r.position = 0.5f;
                r.velocity_ff = -1.5f;
            }),
        row<MotorControlOperation>(
            "MotorControl", "motor_control", "m1", false,
            "{\"control_word\":6,\"method\":\"SET\",\"reqTarget\":\"/control_word\"}\n",
            R"({"status":"OK"})", "source=m1 status=OK", [](auto& r) { r.control_word = 6; }),
        row<OperationModeOperation>(
            "OperationMode", "operation_mode", "m1", false,
            "{\"method\":\"SET\",\"mode_of_operation\":8,\"reqTarget\":\"/mode_of_operation\"}\n",
            R"({"status":"Busy"})", "source=m1 status=Busy",
            [](auto& r) { r.mode_of_operation = 8; }),
        row<EncoderStateOperation>("EncoderState", "encoder_state", "e1", false,
                                   "{\"method\":\"GET\",\"reqTarget\":\"/measured\"}\n",
                                   R"({"status":"OK","angle":45,"radian":0.5})",
                                   "source=e1 status=OK angle=45 radian=0.5", kNothing),
        row<IMUStateOperation>(
            "IMUStateToAUdpDevice", "imu_state", "m1", false, "1\n",
            R"({"status":"OK","roll":1.5,"system_time_ms":3000000000})",
            "source=m1 status=OK frame_type= temperature=0 pressure=0 system_time_ms=3000000000 "
            "sync_time=0 roll=1.5 pitch=0 yaw=0 acceleration_x=0 acceleration_y=0 "
            "acceleration_z=0 gyroscope_x=0 gyroscope_y=0 gyroscope_z=0 magnetometer_x=0 "
            "magnetometer_y=0 magnetometer_z=0 quaternion_x=0 quaternion_y=0 quaternion_z=0 "
            "quaternion_w=0",
            kNothing),
        row<PIDIMMGetOperation>(
            "PIDIMMGet", "pid_get", "m1", false,
            "{\"method\":\"GET\",\"reqTarget\":\"/pid_param_imm\"}\n",
            R"({"status":"OK","control_position_kp_imm":1,"control_velocity_kp_imm":2,)"
            R"("control_velocity_ki_imm":3,"control_current_kp_imm":4,"control_current_ki_imm":5})",
            "source=m1 status=OK control_position_kp_imm=1 control_velocity_kp_imm=2 "
            "control_velocity_ki_imm=3 control_current_kp_imm=4 control_current_ki_imm=5",
            kNothing),
        row<PIDIMMSetOperation>("PIDIMMSet", "pid_set", "m1", false,
                                "{\"control_position_kp_imm\":1.0,\"control_velocity_ki_imm\":0.25,"
                                "\"control_velocity_kp_imm\":2.0,\"method\":\"SET\",\"reqTarget\":"
                                "\"/pid_param_imm\"}\n",
                                R"({"status":"OK"})", "source=m1 status=OK",
                                [](auto& r) {
                                    // Only three gains are set. The expected datagram lists just
                                    // these three beside method and reqTarget and leaves out the
                                    // current gains.
                                    r.control_position_kp_imm = 1.0f;
                                    r.control_velocity_kp_imm = 2.0f;
                                    r.control_velocity_ki_imm = 0.25f;
                                }),
    };
    return table;
}

// Gathers the reply of every row aimed at `device`, keyed by line and datagram. Rows sharing a key
// would overwrite one another, with the later row kept.
std::map<std::pair<bool, std::string>, std::string> replies_of(const std::string& device)
{
    std::map<std::pair<bool, std::string>, std::string> table;
    for (const Row& r : rows()) {
        if (r.device == device) {
            table[{r.binary, r.datagram}] = r.reply;
        }
    }
    return table;
}

// One bridge with all nine workers (and a FastBinary PVC state worker) for the whole suite.
class EndToEndTest : public testing::Test {
protected:
    // Without a network namespace that has only loopback, nothing is built and every pointer stays
    // null. SetUp checks REQUIRE_PRIVATE_NETNS before it dereferences any of them.
    static void SetUpTestSuite()
    {
        if (!test_support::only_loopback_interface()) {
            return;
        }
        prefix_ = unique_prefix("workers");
        // m1 and e1 answer from the rows. The four bad_ devices each answer any datagram with one
        // fixed reply the bridge must refuse: a bare number, an array, a non-numeric position, and
        // the binary reply cut to 12 of its 13 bytes.
        m1_ = new FakeDevice("127.5.1.1", kJsonPort, kBinaryPort, replies(replies_of("m1")));
        e1_ = new FakeDevice("127.5.1.2", kJsonPort, kBinaryPort, replies(replies_of("e1")));
        bad_.push_back(new FakeDevice("127.5.1.3", kJsonPort, kBinaryPort, reply_with("5")));
        bad_.push_back(new FakeDevice("127.5.1.4", kJsonPort, kBinaryPort, reply_with("[1]")));
        bad_.push_back(
            new FakeDevice("127.5.1.5", kJsonPort, kBinaryPort, reply_with(R"({"position":"x"})")));
        bad_.push_back(new FakeDevice("127.5.1.6", kJsonPort, kBinaryPort,
                                      reply_with(kBinaryReply.substr(0, 12))));
        // These names are the targets the tests send. All but e1 are MotorV2, so PVC state
        // requests to them are accepted.
        std::vector<std::string> devices = {device_entry("m1", "MotorV2", "127.5.1.1"),
                                            device_entry("e1", "Encoder", "127.5.1.2"),
                                            device_entry("bad_number", "MotorV2", "127.5.1.3"),
                                            device_entry("bad_array", "MotorV2", "127.5.1.4"),
                                            device_entry("bad_member", "MotorV2", "127.5.1.5"),
                                            device_entry("short_binary", "MotorV2", "127.5.1.6")};
        // Twelve motors b0..b11 at 127.5.2.1..127.5.2.12, each answering {"status":"OK"}, serve
        // the burst test.
        for (int i = 0; i < 12; ++i) {
            const std::string ip = "127.5.2." + std::to_string(i + 1);
            burst_.push_back(
                new FakeDevice(ip, kJsonPort, kBinaryPort, reply_with(R"({"status":"OK"})")));
            devices.push_back(device_entry("b" + std::to_string(i), "MotorV2", ip));
        }
        std::string workers;
        // Each of the nine entries is followed by ", ". The FastBinary entry appended after the
        // loop closes the list, so the array never ends in a comma.
        for (const auto& [name, topic] : std::vector<std::pair<std::string, std::string>>{
                 {"SystemStateWorker", "system_state"},
                 {"PVCStateWorker", "pvc_state"},
                 {"PositionControlWorker", "position_control"},
                 {"MotorControlWorker", "motor_control"},
                 {"OperationModeWorker", "operation_mode"},
                 {"EncoderStateWorker", "encoder_state"},
                 {"IMUStateWorker", "imu_state"},
                 {"PIDIMMGetWorker", "pid_get"},
                 {"PIDIMMSetWorker", "pid_set"}}) {
            workers += "{\"name\": \"" + name + "\", \"topic\": \"" + topic + "\"}, ";
        }
        workers += R"({"name": "PVCStateWorker", "topic": "pvc_binary", "protocol": "FastBinary"})";
        BridgeProcess::Options options;
        // The startup cases show that without exactly "use_imu" as an argument the IMU worker is
        // not created, and the IMUStateToAUdpDevice row needs it.
        options.arguments = {"use_imu"};
        bridge_ = new BridgeProcess(config_text(prefix_, devices, workers), options);
        // The context sits behind a raw pointer so TearDownTestSuite decides when it is released:
        // first, before the bridge and the devices.
        context_ = new std::shared_ptr<korvix::dds::Context>(bridge_test::client_context());
    }

    // Deleting null is harmless, so this also runs after SetUpTestSuite returned early. Resetting
    // the members afterwards lets a repeated suite run start from nothing.
    static void TearDownTestSuite()
    {
        delete context_;
        delete bridge_;
        for (FakeDevice* device : burst_) {
            delete device;
        }
        for (FakeDevice* device : bad_) {
            delete device;
        }
        delete e1_;
        delete m1_;
        context_ = nullptr;
        bridge_ = nullptr;
        burst_.clear();
        bad_.clear();
        e1_ = m1_ = nullptr;
    }

    // All tests share one bridge, and the first of them may wait up to 30 s for it to come up.
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETNS();
        ASSERT_TRUE(bridge_ && bridge_->wait_for_line(kRunning, 30s));
        ASSERT_TRUE(*context_);
    }

    // Publishes `request` until the bridge prints `line`.
    template <typename Client, typename Req>
    static bool publish_until_line(Client& client, const Req& request, const std::string& line)
    {
        // Makes up to 200 attempts of one publish and a 50 ms wait, about 10 s in all. Publishing
        // again covers a request sent before the bridge's reader had matched this client.
        for (int attempt = 0; attempt < 200; ++attempt) {
            client.publish(request);
            if (bridge_->wait_for_line(line, 50ms)) {
                return true;
            }
        }
        return false;
    }

    // These are static inline, so every test of EndToEndTest and WorkerRowTest shares the one
    // bridge, context and set of devices built per suite.
    static inline std::string prefix_;
    static inline FakeDevice* m1_ = nullptr;
    static inline FakeDevice* e1_ = nullptr;
    static inline std::vector<FakeDevice*> bad_;
    static inline std::vector<FakeDevice*> burst_;
    static inline BridgeProcess* bridge_ = nullptr;
    static inline std::shared_ptr<korvix::dds::Context>* context_ = nullptr;
};

// Inherits the suite fixture, so every row runs against the same bridge and devices.
class WorkerRowTest : public EndToEndTest, public testing::WithParamInterface<Row> {};

TEST_P(WorkerRowTest, DeviceGetsTheExactDatagramAndTheClientTheResponse)
{
    const Row& r = GetParam();
    const std::optional<std::string> response = r.exchange(*context_, prefix_ + r.topic, r.device);
    ASSERT_TRUE(response) << "no response";
    EXPECT_EQ(*response, r.expected);
    // Every datagram the device ever received is searched, since earlier rows and tests use the
    // same device. One exact match on both bytes and line is enough.
    FakeDevice* device = r.device == "m1" ? m1_ : e1_;
    bool seen = false;
    for (const Datagram& datagram : device->received()) {
        seen = seen || (datagram.bytes == r.datagram && datagram.binary == r.binary);
    }
    EXPECT_TRUE(seen);
}

// The name generator uses Row::name, which is why those names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Workers, WorkerRowTest, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// Lets gtest print a Row by its name instead of dumping its members.
void PrintTo(const Row& r, std::ostream* out) { *out << r.name; }

using PVCClient =
    WorkerClient<Talvora::PVCStateRequestPubSubType, Talvora::PVCStateResponsePubSubType>;

// Only the target is set, so all PVC flags keep their defaults.
Talvora::PVCStateRequest pvc_request(const std::string& target)
{
    Talvora::PVCStateRequest request;
    request.target = target;
    return request;
}

TEST_F(EndToEndTest, RefusedRepliesPublishNothingAndTheBridgeGoesOn)
{
    // One client for each line: the JSON PVC worker and the FastBinary one.
    PVCClient json(*context_, prefix_ + "pvc_state");
    PVCClient binary(*context_, prefix_ + "pvc_binary");
    ASSERT_TRUE(json.ready() && binary.ready());
    // Each refusal is confirmed by the exact line the bridge logs for it, since a refused reply
    // yields no response to wait for.
    EXPECT_TRUE(publish_until_line(json, pvc_request("bad_number"),
                                   "Drop the reply of device [bad_number]: not a JSON object"));
    EXPECT_TRUE(publish_until_line(json, pvc_request("bad_array"),
                                   "Drop the reply of device [bad_array]: not a JSON object"));
    EXPECT_TRUE(publish_until_line(
        json, pvc_request("bad_member"),
        "Drop the reply of device [bad_member]: member \"position\" is not a number"));
    // 12 is the length of the cut binary reply the short_binary device sends.
    EXPECT_TRUE(publish_until_line(binary, pvc_request("short_binary"),
                                   "Failed to check response data. size = 12"));
    // A normal exchange after the four refusals shows that the worker still serves requests.
    Talvora::PVCStateRequest good = pvc_request("m1");
    good.position = true;
    EXPECT_TRUE(json.exchange(good));
    // Zero responses from any refused device on either client means the bridge published nothing
    // for them.
    for (const char* device : {"bad_number", "bad_array", "bad_member", "short_binary"}) {
        EXPECT_EQ(json.count_from(device) + binary.count_from(device), 0u) << device;
    }
}

TEST_F(EndToEndTest, UnknownTargetIsPrintedEscapedAndNeverAsAFormat)
{
    PVCClient client(*context_, prefix_ + "pvc_state");
    ASSERT_TRUE(client.ready());
    // The target holds format specifiers, a newline and the byte 0x01. The expected line shows the
    // two control bytes as \x0A and \x01 and leaves each % as written.
    EXPECT_TRUE(publish_until_line(client, pvc_request("ghost%s%n\n\x01"),
                                   "Can not found device by name: [ghost%s%n\\x0A\\x01]"));
}

// A peer writing XCDR2 (another implementation's default for appendable types) is heard:
// its request reaches the device and the response comes back.
TEST_F(EndToEndTest, RequestOfAnXcdr2WriterIsServed)
{
    using Operation = SystemStateOperation;
    // This client only listens here: the request goes out through the XCDR2 writer, and the client
    // counts the responses from m1.
    WorkerClient<Operation::RequestType, Operation::ResponseType> client(*context_,
                                                                         prefix_ + "system_state");
    // The writer publishes straight to the worker's request topic, the prefixed topic followed by
    // "/request".
    test_support::Xcdr2Writer<Operation::RequestType> writer(*context_,
                                                             prefix_ + "system_state/request");
    ASSERT_TRUE(client.ready() && writer.ready());
    Talvora::SystemStateRequest request;
    request.target = "m1";
    // Earlier tests may already have produced responses from m1, so the test waits for one more
    // than this baseline.
    const std::size_t seen = client.count_from("m1");
    bool answered = false;
    // Makes up to 500 attempts of one write and a 20 ms wait, about 10 s, to cover discovery
    // between the writer and the bridge.
    for (int attempt = 0; attempt < 500 && !answered; ++attempt) {
        EXPECT_TRUE(writer.write(request));
        answered = client.wait_for_count("m1", seen + 1, 20ms);
    }
    EXPECT_TRUE(answered);
}

TEST_F(EndToEndTest, BurstToTwelveDevicesReachesEveryDevice)
{
    WorkerClient<Talvora::MotorControlRequestPubSubType, Talvora::MotorControlResponsePubSubType>
        client(*context_, prefix_ + "motor_control");
    ASSERT_TRUE(client.ready());
    // Gives all twelve devices 20 s to be reached.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool all_reached = false;
    // Each pass publishes again only to the devices that have heard nothing yet, then sleeps 5 ms.
    while (!all_reached && std::chrono::steady_clock::now() < deadline) {
        all_reached = true;
        for (std::size_t i = 0; i < burst_.size(); ++i) {
            if (burst_[i]->count() == 0) {
                all_reached = false;
                Talvora::MotorControlRequest request;
                request.target = "b" + std::to_string(i);
                // The control word is the device's index, so b3's first datagram must read
                // {"control_word":3,...}. front() suffices because every request to one device
                // carries the same word.
                request.control_word = static_cast<int>(i);
                client.publish(request);
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    for (std::size_t i = 0; i < burst_.size(); ++i) {
        ASSERT_GE(burst_[i]->count(), 1u) << "b" << i;
        EXPECT_EQ(burst_[i]->received().front().bytes,
                  "{\"control_word\":" + std::to_string(i) +
                      ",\"method\":\"SET\",\"reqTarget\":\"/control_word\"}\n");
    }
}

// A bridge that polls four motors at 100 Hz beside an encoder, with a recorder.
class PollingTest : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETNS();
        // The encoder is configured, but the test expects polling to reach only the four MotorV2
        // devices.
        std::vector<std::string> devices = {device_entry("enc", "Encoder", "127.5.3.10")};
        encoder_ = std::make_unique<FakeDevice>("127.5.3.10", kJsonPort, kBinaryPort,
                                                reply_with(R"({"status":"OK"})"));
        for (int i = 0; i < 4; ++i) {
            const std::string ip = "127.5.3." + std::to_string(i + 1);
            motors_.push_back(
                std::make_unique<FakeDevice>(ip, kJsonPort, kBinaryPort, reply_with(kMotorState)));
            devices.push_back(device_entry("p" + std::to_string(i), "MotorV2", ip));
        }
        // Each test starts its own bridge, so the prefix carries the test's name.
        prefix_ = unique_prefix(testing::UnitTest::GetInstance()->current_test_info()->name());
        dump_path_ = "/tmp/bridge_dump_" + std::to_string(getpid()) + ".json";
        // The recorder path goes in as `extra`, ending in ", " as config_text needs. The single
        // worker polls at 100 Hz with no target given.
        bridge_ = std::make_unique<BridgeProcess>(config_text(
            prefix_, devices, R"({"name": "PVCStateWorker", "topic": "pvc", "request_freq": 100})",
            "\"recorder_dump_path\": \"" + dump_path_ + "\", "));
        ASSERT_TRUE(bridge_->wait_for_line(kRunning, 30s));
        context_ = bridge_test::client_context();
        ASSERT_TRUE(context_);
    }
    // Deletes the dump so runs do not leave files behind. If the file was never written, the error
    // is ignored.
    void TearDown() override { std::remove(dump_path_.c_str()); }

    std::string prefix_;
    std::string dump_path_;
    std::unique_ptr<FakeDevice> encoder_;
    std::vector<std::unique_ptr<FakeDevice>> motors_;
    std::unique_ptr<BridgeProcess> bridge_;
    std::shared_ptr<korvix::dds::Context> context_;
};

TEST_F(PollingTest, EveryMotorIsPolledAtAboutItsRateAndNothingElse)
{
    PVCClient client(context_, prefix_ + "pvc");
    ASSERT_TRUE(client.ready());
    std::vector<std::size_t> before;
    for (int i = 0; i < 4; ++i) {
        before.push_back(client.count_from("p" + std::to_string(i)));
    }
    // At 100 Hz a 2 s window should give about 200 responses per motor.
    std::this_thread::sleep_for(2s);  // the measuring window, not a synchronisation
    for (int i = 0; i < 4; ++i) {
        const std::size_t polled = client.count_from("p" + std::to_string(i)) - before[i];
        // The bounds 100 and 260 keep the nominal 200 inside while allowing for scheduling jitter.
        EXPECT_GT(polled, 100u) << "p" << i;
        EXPECT_LT(polled, 260u) << "p" << i;
    }
    // Zero datagrams at the encoder shows that polling skips the Encoder device.
    EXPECT_EQ(encoder_->count(), 0u);
    // A polled request asks for all three values.
    const std::string all_flags =
        "{\"current\":true,\"method\":\"GET\",\"position\":true,\"reqTarget\":\"/measured\","
        "\"velocity\":true}\n";
    for (const auto& motor : motors_) {
        for (const Datagram& datagram : motor->received()) {
            ASSERT_EQ(datagram.bytes, all_flags);
        }
    }
    const auto response = client.responses().back();
    // Drops the first word, the source=pN part, because any of the four motors may have answered
    // last.
    EXPECT_EQ(describe(response).substr(describe(response).find(' ') + 1),
              "status=OK position=1.5 velocity=-2 current=0.25");
}

TEST_F(PollingTest, SigtermUnderLoadStopsCleanlyAndWritesTheDump)
{
    PVCClient client(context_, prefix_ + "pvc");
    ASSERT_TRUE(client.ready());
    std::atomic<bool> flooding{true};
    // Publishes to the four motors without pause until told to stop.
    std::thread flood([&] {
        while (flooding) {
            for (int i = 0; i < 4; ++i) {
                client.publish(pvc_request("p" + std::to_string(i)));
            }
        }
    });
    // Waits until motor 0 has received 50 datagrams, so the signal arrives while the bridge is
    // busy.
    ASSERT_TRUE(motors_[0]->wait_for_count(50, 10s));
    bridge_->signal(SIGTERM);
    const int status = bridge_->wait_exit();
    // The flood is stopped only after the bridge has exited, so the requests keep coming
    // throughout the shut-down.
    flooding = false;
    flood.join();
    EXPECT_EQ(status, 0);
    const std::vector<std::string> lines = bridge_->all_lines();
    // Checked first because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kStopped);
    const Json::Value dump = Json::parse_file(dump_path_);
    ASSERT_TRUE(dump.isArray());
    ASSERT_GT(dump.size(), 100u);
    // Every entry must be an array of exactly three members: a string key, a string, and an
    // integer.
    for (const Json::Value& item : dump) {
        ASSERT_TRUE(item.isArray() && item.size() == 3 && item[0].isString() &&
                    item[1].isString() && item[2].isIntegral());
        const std::string key = item[0].asString();
        // The key's part from its first '@' must be one of the two kinds the recorder writes.
        const std::string kind = key.substr(key.find('@'));
        EXPECT_TRUE(kind == "@request" || kind == "@reponse") << key;
    }
}

// Every worker has a thread for the one device, and they take turns at its 10 ms
// exchanges. From the signal on no exchange starts: the device hears only the one in
// progress, where a thread that still did the exchange it waits for would add one per
// worker.
TEST(Shutdown, PollingWorkersBehindOneSilentDeviceWindDownTogether)
{
    REQUIRE_PRIVATE_NETNS();
    // Makes 120 workers, each with its own topic pvc0..pvc119 and each polling at 1000 Hz, all
    // aimed at the one device m.
    constexpr std::size_t kWorkers = 120;
    // Never replies, so every exchange runs until the bridge gives up on it.
    FakeDevice silent("127.5.6.1", kJsonPort, kBinaryPort,
                      [](const Datagram&) { return std::nullopt; });
    std::vector<std::string> workers;
    for (std::size_t i = 0; i < kWorkers; ++i) {
        workers.push_back(R"({"name": "PVCStateWorker", "topic": "pvc)" + std::to_string(i) +
                          R"(", "request_freq": 1000})");
    }
    BridgeProcess bridge(config_text(unique_prefix("silent"),
                                     {device_entry("m", "MotorV2", "127.5.6.1")}, join(workers)));
    ASSERT_TRUE(bridge.wait_for_line(kRunning, 60s));
    // 240 datagrams, two per worker, show that every worker is in its polling cycle before the
    // signal.
    ASSERT_TRUE(silent.wait_for_count(2 * kWorkers, 30s));
    const std::size_t at_signal = silent.count();
    bridge.signal(SIGTERM);
    EXPECT_EQ(bridge.wait_exit(), 0);
    // With 120 workers the bound is 30. That allows the exchanges already in progress but not one
    // extra datagram per worker.
    EXPECT_LT(silent.count() - at_signal, kWorkers / 4);
    EXPECT_EQ(bridge.all_lines().back(), kStopped);
}

// A pseudo-terminal master ignores VMIN and VTIME 0: unless the line is non-blocking, the
// first read waits for ever and neither an answer nor the shut-down comes.
TEST(Shutdown, ImuLineWhoseReadsWouldWaitAnswersAndStops)
{
    REQUIRE_PRIVATE_NETNS();
    const std::string prefix = unique_prefix("ptmx");
    BridgeProcess::Options options;
    options.arguments = {"use_imu"};
    // The IMU's serial port is "ptmx", a pseudo-terminal whose reads would otherwise block.
    BridgeProcess bridge(
        config_text(prefix, {R"("IMU_p": {"type": "IMU", "serial_port": "ptmx", "baud_rate": 921600,
                                  "sleep_microseconds": 1000})"},
                    R"({"name": "IMUStateWorker", "topic": "imu", "request_freq": 100})"),
        options);
    ASSERT_TRUE(bridge.wait_for_line(kRunning, 60s));
    const auto context = bridge_test::client_context();
    ASSERT_TRUE(context);
    WorkerClient<Talvora::IMUStateRequestPubSubType, Talvora::IMUStateResponsePubSubType> client(
        context, prefix + "imu");
    ASSERT_TRUE(client.ready());
    // Three responses from IMU_p show that the worker keeps answering even though the line never
    // produces a reading.
    ASSERT_TRUE(client.wait_for_count("IMU_p", 3, 20s));
    // Those answers carry the status "Error".
    EXPECT_EQ(client.responses().back().status, "Error");
    bridge.signal(SIGTERM);
    EXPECT_EQ(bridge.wait_exit(), 0);
    EXPECT_EQ(bridge.all_lines().back(), kStopped);
}

}  // namespace
