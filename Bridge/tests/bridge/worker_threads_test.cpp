// Workers run in this process on a real configuration, a real participant and fake
// devices: requests flooding in while they start and stop, what the polling threads reach,
// and how fast they stop. Run under ThreadSanitizer.

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "bridge_process.hpp"
#include "dds/talvora_pub_sub_types.hpp"
#include "dds_client.hpp"
#include "fake_device.hpp"
#include "global_resources.hpp"
#include "private_netns.hpp"
#include "worker_factory.hpp"

namespace {

using namespace std::chrono_literals;
using bridge_demo::Datagram;
using bridge_demo::FakeDevice;
using bridge_demo::reply_with;

// The motors and the encoder share these two ports, each on a loopback address of its own, and the
// configuration written in SetUp names the same ports.
constexpr unsigned short kJsonPort = 23332;
constexpr unsigned short kBinaryPort = 23352;
const std::string kMotorState = R"({"status":"OK","position":1.5,"velocity":-2,"current":0.25})";
// Every datagram a motor receives in the polling test must equal this exact text, newline
// included: a GET of /measured with current, position and velocity all set.
const std::string kAllFlags =
    "{\"current\":true,\"method\":\"GET\",\"position\":true,\"reqTarget\":\"/measured\","
    "\"velocity\":true}\n";

// Two motors, an encoder and an IMU on a pseudo-terminal that stays silent.
class WorkerThreadsTest : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETNS();
        char slave_name[256];
        // Its slave's name goes into the IMU entry below; the test never writes to the master, so
        // the IMU's line stays silent.
        ASSERT_EQ(openpty(&pty_master_, &pty_slave_, slave_name, nullptr, nullptr), 0);
        motors_.push_back(
            std::make_unique<FakeDevice>("127.5.4.1", kJsonPort, kBinaryPort, reply_with(kMotorState)));
        motors_.push_back(
            std::make_unique<FakeDevice>("127.5.4.2", kJsonPort, kBinaryPort, reply_with(kMotorState)));
        encoder_ = std::make_unique<FakeDevice>("127.5.4.3", kJsonPort, kBinaryPort,
                                                reply_with(R"({"status":"OK"})"));
        directory_.write("config.json", R"({"protocol_json_port": )" + std::to_string(kJsonPort) +
                                            R"(, "protocol_fastbinary_port": )" +
                                            std::to_string(kBinaryPort) + R"(, "devices": {
            "m1": {"type": "MotorV2", "ip": "127.5.4.1"},
            "m2": {"type": "MotorV2", "ip": "127.5.4.2"},
            "enc": {"type": "Encoder", "ip": "127.5.4.3"},
            "IMU_1": {"type": "IMU", "serial_port": ")" +
                                            std::string(slave_name) + R"(", "baud_rate": 921600,
                      "sleep_microseconds": 1000}}})");
        std::string mode = "use_imu";
        resources_ = GlobalResources::create(directory_.file("config.json"), mode);
        ASSERT_TRUE(resources_);
        // The process id and test name keep topics apart between cases and concurrent runs:
        // process 4321 in StopReturnsPromptlyEvenAtOneHertz gives
        // "threads4321_StopReturnsPromptlyEvenAtOneHertz/".
        topic_ = "threads" + std::to_string(getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    }
    void TearDown() override
    {
        // Resources are released first, so what they opened on the pseudo-terminal lets go before
        // its descriptors close.
        resources_.reset();
        // The master stays -1 when openpty failed, and then neither descriptor is closed.
        if (pty_master_ >= 0) {
            close(pty_master_);
            close(pty_slave_);
        }
    }

    // Builds the same kind of entry as the configuration's worker list, with the topic under this
    // test's prefix and the rate as request_freq.
    std::shared_ptr<Worker> worker(const std::string& name, const std::string& topic, int rate)
    {
        Json::Value entry;
        entry["name"] = name;
        entry["topic"] = topic_ + topic;
        entry["request_freq"] = rate;
        return WorkerFactory::create_worker(entry);
    }

    int pty_master_ = -1;
    int pty_slave_ = -1;
    bridge_test::TemporaryDirectory directory_;
    std::vector<std::unique_ptr<FakeDevice>> motors_;
    std::unique_ptr<FakeDevice> encoder_;
    std::shared_ptr<GlobalResources> resources_;
    std::string topic_;
};

TEST_F(WorkerThreadsTest, RequestsFloodingInWhileWorkersStartAndStop)
{
    // Created once, this publisher outlives every control worker the rounds below create and stop.
    auto publisher = korvix::dds::create_dds_publisher<Talvora::MotorControlRequestPubSubType>(
        resources_->dds_context(), topic_ + "control/request", false, 0);
    ASSERT_TRUE(publisher);
    std::atomic<bool> flooding{true};
    std::vector<std::thread> flood;
    // One thread per motor publishes without pause, so requests keep arriving while workers start,
    // run and stop.
    for (const char* target : {"m1", "m2"}) {
        flood.emplace_back([&, target] {
            Talvora::MotorControlRequest request;
            request.target = target;
            while (flooding) {
                publisher->publish_message(request);
            }
        });
    }
    // Each round starts a fresh control worker, which must get at least 10 more datagrams to m1
    // within 10 s before it is stopped under the flood.
    for (int round = 0; round < 3; ++round) {
        std::shared_ptr<Worker> control = worker("MotorControlWorker", "control", 0);
        const std::size_t before = motors_[0]->count();
        ASSERT_TRUE(control->run(resources_));
        EXPECT_TRUE(motors_[0]->wait_for_count(before + 10, 10s));
        control->stop();
    }
    // The flood threads capture the publisher by reference, so they are stopped and joined before
    // it goes out of scope.
    flooding = false;
    for (std::thread& thread : flood) {
        thread.join();
    }
}

TEST_F(WorkerThreadsTest, PollingReachesOnlyMotorsAndTheImuWithEveryFlagSet)
{
    std::shared_ptr<Worker> pvc = worker("PVCStateWorker", "pvc", 200);
    std::shared_ptr<Worker> imu = worker("IMUStateWorker", "imu", 50);
    ASSERT_TRUE(pvc->run(resources_));
    ASSERT_TRUE(imu->run(resources_));
    // This client joins only after both workers already run.
    bridge_test::WorkerClient<Talvora::IMUStateRequestPubSubType,
                              Talvora::IMUStateResponsePubSubType>
        late_client(resources_->dds_context(), topic_ + "imu");
    EXPECT_TRUE(motors_[0]->wait_for_count(20, 10s));
    EXPECT_TRUE(motors_[1]->wait_for_count(20, 10s));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (late_client.count_from("IMU_1") == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    imu->stop();
    pvc->stop();
    ASSERT_GT(late_client.count_from("IMU_1"), 0u);
    // Nothing ever arrives on the line, so the latest IMU response reports an error.
    EXPECT_EQ(late_client.responses().back().status, "Error");  // the line stays silent
    // Polling must reach neither the encoder nor anything but the two motors.
    EXPECT_EQ(encoder_->count(), 0u);
    for (const auto& motor : motors_) {
        for (const Datagram& datagram : motor->received()) {
            ASSERT_EQ(datagram.bytes, kAllFlags);
        }
    }
}

TEST_F(WorkerThreadsTest, StopReturnsPromptlyEvenAtOneHertz)
{
    std::shared_ptr<Worker> pvc = worker("PVCStateWorker", "slow", 1);
    ASSERT_TRUE(pvc->run(resources_));
    // After the first poll, the one-hertz worker waits about a second before its next one; stop
    // must still return within 500 ms, half that period.
    EXPECT_TRUE(motors_[0]->wait_for_count(1, 10s));
    const auto started = std::chrono::steady_clock::now();
    pvc->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
}

}  // namespace
