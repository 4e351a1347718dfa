// The real bridge program stopped by SIGTERM or SIGINT while it polls a UDP motor, routes
// position commands to one, polls an IMU on a pseudo-terminal, or is still starting the
// workers that poll a motor: from the signal on, the device gets nothing but what the
// exchange in flight does.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "bridge_process.hpp"
#include "dds_client.hpp"
#include "fake_device.hpp"
#include "imu_frames.hpp"
#include "imu_instance.hpp"
#include "private_netns.hpp"
#include "workers.hpp"

namespace {

using namespace std::chrono_literals;
using bridge_demo::Datagram;
using bridge_demo::FakeDevice;
using bridge_test::BridgeProcess;

const std::string kRunning = "Application has running...";
const std::string kStopped = "Bridge has been stopped.";
constexpr unsigned short kJsonPort = 23371;
constexpr unsigned short kBinaryPort = 23373;

// Each case runs in a process of its own, maybe beside the others: topics and the motor's
// address are the process's own.
std::string prefix() { return "stop" + std::to_string(getpid()) + "/"; }
std::string motor_ip()
{
    return "127.9." + std::to_string(getpid() / 250 % 250 + 1) + "." +
           std::to_string(getpid() % 250 + 1);
}

// One device with the traffic a worker brings it: what it is in the configuration, how the
// test signals the bridge while the traffic goes on, and what reached the device after that.
class Traffic {
public:
    virtual ~Traffic() = default;
    virtual std::string device_entry() const = 0;
    virtual std::string worker_entries() const = 0;
    // True when the signal comes while the bridge starts, false when it comes once it runs.
    virtual bool during_start_up() const { return false; }
    // Sends the bridge `number` once the traffic is under way; false when it never was.
    virtual bool signal_during(const BridgeProcess& bridge, int number) = 0;
    // Once the bridge has ended: what reached the device after the signal, and the most that
    // the exchange in flight accounts for.
    virtual std::size_t after_signal() = 0;
    virtual std::size_t in_flight_allowance() const = 0;
};

// A motor whose answer to a given datagram once armed is the signal instead of a reply, so
// that exchange is still in flight, waiting for its reply, when the signal comes. The
// bridge's exchanges with one device never overlap: any later datagram was sent after the
// signal. Silent from then on, the motor makes each later exchange wait its 10 ms too, so
// a loaded machine has 20 ms to start the stop before a second one could come.
class UdpMotorTraffic : public Traffic {
public:
    explicit UdpMotorTraffic(std::size_t signalled_at) : signalled_at_(signalled_at) {}

    std::string device_entry() const override
    {
        return R"("m": {"type": "MotorV2", "ip": ")" + motor_ip() + R"("})";
    }

    bool signal_during(const BridgeProcess& bridge, int number) override
    {
        pid_ = bridge.pid();
        signal_ = number;
        armed_ = true;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!signalled_ && std::chrono::steady_clock::now() < deadline) {
            motor_.wait_for_count(motor_.count() + 1, 10ms);
        }
        return signalled_;
    }

    std::size_t after_signal() override { return served_ - signalled_at_; }
    std::size_t in_flight_allowance() const override { return 1; }

private:
    std::optional<std::string> answer()
    {
        if (!armed_ || ++served_ < signalled_at_) {
            return R"({"status":"OK","position":1.5,"velocity":-2,"current":0.25})";
        }
        if (served_ == signalled_at_) {
            kill(pid_, signal_);
            signalled_ = true;
        }
        return std::nullopt;
    }

    const std::size_t signalled_at_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> signalled_{false};
    std::atomic<pid_t> pid_{-1};
    std::atomic<int> signal_{0};
    std::atomic<std::size_t> served_{0};
    // Last, so that its thread ends before the members its script uses.
    FakeDevice motor_{motor_ip(), kJsonPort, kBinaryPort,
                      [this](const Datagram&) { return answer(); }};
};

// The bridge polls the motor at 1 kHz; the signal comes at the 50th datagram.
class PollingTraffic : public UdpMotorTraffic {
public:
    PollingTraffic() : UdpMotorTraffic(50) {}

    std::string worker_entries() const override
    {
        return R"({"name": "PVCStateWorker", "topic": "pvc", "request_freq": 1000})";
    }
};

// The bridge starts 120 workers that poll the motor at 1 kHz; the signal comes at the first
// datagram, while most of them are still to start. Each of their device threads then waits
// behind the exchanges of the others.
class StartUpTraffic : public UdpMotorTraffic {
public:
    StartUpTraffic() : UdpMotorTraffic(1) {}

    std::string worker_entries() const override
    {
        std::string entries;
        for (int index = 0; index < kWorkers; ++index) {
            entries += std::string(index == 0 ? "" : ", ") +
                       R"({"name": "PVCStateWorker", "topic": "pvc)" + std::to_string(index) +
                       R"(", "request_freq": 1000})";
        }
        return entries;
    }
    bool during_start_up() const override { return true; }

    // False too when the bridge had said it runs by the time of the signal.
    bool signal_during(const BridgeProcess& bridge, int number) override
    {
        if (!UdpMotorTraffic::signal_during(bridge, number)) {
            return false;
        }
        const std::vector<std::string> lines = bridge.lines_so_far();
        return std::find(lines.begin(), lines.end(), kRunning) == lines.end();
    }

private:
    static constexpr int kWorkers = 120;
};

// A client sends the motor a position command every 200 us.
class CommandTraffic : public UdpMotorTraffic {
public:
    CommandTraffic() : UdpMotorTraffic(50) {}
    ~CommandTraffic() override { stop_sending(); }

    std::string worker_entries() const override
    {
        return R"({"name": "PositionControlWorker", "topic": "position"})";
    }

    bool signal_during(const BridgeProcess& bridge, int number) override
    {
        context_ = bridge_test::client_context();
        if (!context_) {
            return false;
        }
        client_ = std::make_unique<Client>(context_, prefix() + "position");
        if (!client_->ready()) {
            return false;
        }
        sender_ = std::thread([this] {
            Talvora::PositionControlRequest request;
            request.target = "m";
            while (sending_) {
                request.position += 0.001f;
                client_->publish(request);
                std::this_thread::sleep_for(200us);
            }
        });
        return UdpMotorTraffic::signal_during(bridge, number);
    }

    std::size_t after_signal() override
    {
        stop_sending();
        return UdpMotorTraffic::after_signal();
    }

private:
    using Client = bridge_test::WorkerClient<Talvora::PositionControlRequestPubSubType,
                                             Talvora::PositionControlResponsePubSubType>;

    void stop_sending()
    {
        sending_ = false;
        if (sender_.joinable()) {
            sender_.join();
        }
    }

    std::shared_ptr<korvix::dds::Context> context_;
    std::unique_ptr<Client> client_;
    std::atomic<bool> sending_{true};
    std::thread sender_;
};

// The bridge polls an IMU on a pseudo-terminal at 100 Hz; right after the signal the line
// gets as many frames as its input buffer holds, two reads' worth. The exchange in flight,
// if any, ends with the first frame its read decodes: the line keeps all but one read's.
class ImuTraffic : public Traffic {
public:
    ImuTraffic()
    {
        char name[256];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            slave_name_ = name;
        }
    }
    ~ImuTraffic() override
    {
        close(master_);
        close(slave_);
    }

    std::string device_entry() const override
    {
        return R"("IMU_s": {"type": "IMU", "serial_port": ")" + slave_name_ +
               R"(", "baud_rate": 921600, "sleep_microseconds": 0})";
    }
    std::string worker_entries() const override
    {
        return R"({"name": "IMUStateWorker", "topic": "imu", "request_freq": 100})";
    }

    bool signal_during(const BridgeProcess& bridge, int number) override
    {
        const auto context = bridge_test::client_context();
        bridge_test::WorkerClient<Talvora::IMUStateRequestPubSubType,
                                  Talvora::IMUStateResponsePubSubType>
            client(context, prefix() + "imu");
        if (!context || !client.ready() || !client.wait_for_count("IMU_s", 3, 20s)) {
            return false;
        }
        bridge.signal(number);
        const devices_test::Bytes frame =
            devices_test::imu_frame(devices_test::record_bytes(devices_test::sample_hi91()));
        while (written_.size() + frame.size() < kInputBuffer) {
            written_ += frame;
        }
        return write(master_, written_.data(), written_.size()) ==
               static_cast<ssize_t>(written_.size());
    }

    std::size_t after_signal() override
    {
        int waiting = 0;
        ioctl(slave_, FIONREAD, &waiting);
        return written_.size() - static_cast<std::size_t>(waiting);
    }
    std::size_t in_flight_allowance() const override { return IMUInstance::read_size; }

private:
    // The terminal's input buffer, all that FIONREAD counts.
    static constexpr std::size_t kInputBuffer = 4096;
    static_assert(kInputBuffer >= 2 * IMUInstance::read_size);

    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
    std::string written_;  // to the line after the signal
};

enum class Path { polling, commands, imu, start_up };

const char* name_of(Path path)
{
    static const char* const names[] = {"Polling", "Commands", "Imu", "StartUp"};
    return names[static_cast<int>(path)];
}

void PrintTo(Path path, std::ostream* out) { *out << name_of(path); }

std::unique_ptr<Traffic> traffic_on(Path path)
{
    switch (path) {
        case Path::polling:
            return std::make_unique<PollingTraffic>();
        case Path::commands:
            return std::make_unique<CommandTraffic>();
        case Path::imu:
            return std::make_unique<ImuTraffic>();
        case Path::start_up:
            return std::make_unique<StartUpTraffic>();
    }
    return nullptr;
}

std::string config_text(const Traffic& traffic)
{
    return "{\"protocol_json_port\": " + std::to_string(kJsonPort) +
           ", \"protocol_fastbinary_port\": " + std::to_string(kBinaryPort) +
           ", \"topic_prefix\": \"" + prefix() + "\", \"devices\": {" + traffic.device_entry() +
           "}, \"workers\": [" + traffic.worker_entries() + "]}";
}

using Case = std::tuple<Path, int>;

class StopSignal : public testing::TestWithParam<Case> {};

TEST_P(StopSignal, DeviceGetsNothingAfterTheSignalButTheExchangeInFlight)
{
    REQUIRE_PRIVATE_NETNS();
    const auto [path, number] = GetParam();
    const std::unique_ptr<Traffic> traffic = traffic_on(path);
    BridgeProcess::Options options;
    options.arguments = {"use_imu"};
    BridgeProcess bridge(config_text(*traffic), options);
    if (!traffic->during_start_up()) {
        ASSERT_TRUE(bridge.wait_for_line(kRunning, 60s));
    }
    ASSERT_TRUE(traffic->signal_during(bridge, number));
    EXPECT_EQ(bridge.wait_exit(), 0);
    EXPECT_EQ(bridge.all_lines().back(), kStopped);
    EXPECT_LE(traffic->after_signal(), traffic->in_flight_allowance());
}

std::string case_name(const testing::TestParamInfo<Case>& info)
{
    return std::string(name_of(std::get<0>(info.param))) +
           (std::get<1>(info.param) == SIGTERM ? "Sigterm" : "Sigint");
}

INSTANTIATE_TEST_SUITE_P(Paths, StopSignal,
                         testing::Combine(testing::Values(Path::polling, Path::commands, Path::imu,
                                                          Path::start_up),
                                          testing::Values(SIGTERM, SIGINT)),
                         case_name);

}  // namespace
