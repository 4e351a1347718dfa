// Bridge load run, in a private network namespace: `bridge_load [SECONDS [REQUEST_FREQ]]`
// (300 s, 1000 by default). Twelve fake motors polled for PVC state at REQUEST_FREQ; on the
// SystemState worker, 100 requests a second to m0, a flood of requests to m1..m11 and a
// flood of payloads that must not decode. Prints, every 30 s and at the end, the rates
// reached, then every line the bridge printed with its count; asserts nothing.

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>

#include "bridge_process.hpp"
#include "dds/talvora_pub_sub_types.hpp"
#include "dds_client.hpp"
#include "fake_device.hpp"
#include "raw_pub_sub_type.hpp"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<unsigned char>;

constexpr int kMotors = 12;
constexpr unsigned short kJsonPort = 25333;
constexpr unsigned short kBinaryPort = 25335;
constexpr auto kReportPeriod = 30s;

// SystemStateRequest payloads that no encoder writes, some of which Fast CDR alone would
// decode: a string of length 0, without its terminator, cut (the wire's padding completes
// it), or of another encoding.
const std::vector<Bytes> kMalformed = {
    {0x00, 0x09, 0x00, 0x00},
    {0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'm', '1', 0x00},
    {0x00, 0x01, 0x00, 0x00, 0x03, 0x00},
    {0x00, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'm'},
    {0x00, 0x01, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 'm', '1', 0x00},
    {0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'm', '1', 0x00},
    {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'm', '1', 'x'},
};

std::string motor_ip(int motor) { return "127.7.1." + std::to_string(motor + 1); }

bridge_demo::FakeDevice::Script motor_script()
{
    return [](const bridge_demo::Datagram& datagram) -> std::optional<std::string> {
        if (datagram.binary) {
            return std::string("\x00\x3F\x80\x00\x00\x40\x00\x00\x00\xBF\x80\x00\x00", 13);
        }
        if (datagram.bytes.find("\"/state\"") != std::string::npos) {
            return std::string(R"({"status":"OK","state":5})");
        }
        return std::string(R"({"status":"OK","position":1.5,"velocity":-2,"current":0.25})");
    };
}

std::string config(const std::string& prefix, int request_freq)
{
    std::string devices;
    for (int i = 0; i < kMotors; ++i) {
        devices +=
            (i ? ", " : "") + ("\"m" + std::to_string(i) +
                               "\": {\"type\": \"MotorV2\", \"ip\": \"" + motor_ip(i) + "\"}");
    }
    return "{\"protocol_json_port\": " + std::to_string(kJsonPort) +
           ", \"protocol_fastbinary_port\": " + std::to_string(kBinaryPort) +
           ", \"topic_prefix\": \"" + prefix + "\", \"devices\": {" + devices +
           "}, \"workers\": [{\"name\": \"PVCStateWorker\", \"topic\": \"pvc\", "
           "\"request_freq\": " +
           std::to_string(request_freq) +
           "}, {\"name\": \"SystemStateWorker\", \"topic\": \"state\"}]}";
}

template <typename PubSubType>
std::shared_ptr<korvix::dds::PublisherInstance<PubSubType>> requests(const std::string& topic)
{
    // A participant of its own, as a separate client would have.
    return korvix::dds::create_dds_publisher<PubSubType>(bridge_test::client_context(), topic, true,
                                                         20000);
}

// Runs `send` until `stop`, pausing 1 ms every `burst` calls.
std::thread sender(const std::atomic<bool>& stop, int burst, std::function<void(long)> send)
{
    return std::thread([&stop, burst, send] {
        for (long n = 0; !stop; ++n) {
            send(n);
            if (n % burst == burst - 1) {
                std::this_thread::sleep_for(1ms);
            }
        }
    });
}

struct Counts {
    std::atomic<long> pvc{0}, state_m0{0}, state_others{0}, state_empty_source{0};
    std::atomic<long> sent_m0{0}, flooded{0}, malformed{0};
};

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const int request_freq = argc > 2 ? std::atoi(argv[2]) : 1000;
    const std::string prefix = "load" + std::to_string(getpid()) + "/";
    std::vector<std::unique_ptr<bridge_demo::FakeDevice>> motors;
    for (int i = 0; i < kMotors; ++i) {
        motors.push_back(std::make_unique<bridge_demo::FakeDevice>(motor_ip(i), kJsonPort,
                                                                   kBinaryPort, motor_script()));
    }
    bridge_test::BridgeProcess bridge(config(prefix, request_freq));
    if (!bridge.wait_for_line("Application has running...", 30s)) {
        std::printf("bridge did not start\n");
        return 1;
    }
    Counts counts;
    auto context = bridge_test::client_context();
    auto pvc = korvix::dds::create_dds_subscriber<Talvora::PVCStateResponsePubSubType>(
        context, prefix + "pvc/response", [&](const Talvora::PVCStateResponse&) { ++counts.pvc; },
        true, 20000);
    auto states = korvix::dds::create_dds_subscriber<Talvora::SystemStateResponsePubSubType>(
        context, prefix + "state/response",
        [&](const Talvora::SystemStateResponse& response) {
            ++(response.source == "m0"   ? counts.state_m0
               : response.source.empty() ? counts.state_empty_source
                                         : counts.state_others);
        },
        true, 20000);
    const std::string topic = prefix + "state/request";
    auto paced = requests<Talvora::SystemStateRequestPubSubType>(topic);
    auto flood = requests<Talvora::SystemStateRequestPubSubType>(topic);
    auto raw = requests<dds_test::RawPubSubType<Talvora::SystemStateRequest>>(topic);
    if (!pvc || !states || !paced || !flood || !raw) {
        std::printf("no match with the bridge\n");
        return 1;
    }

    std::atomic<bool> stop{false};
    std::thread paced_thread([&] {
        Talvora::SystemStateRequest request;
        request.target = "m0";
        for (auto next = std::chrono::steady_clock::now(); !stop; ++counts.sent_m0) {
            next += 10ms;
            std::this_thread::sleep_until(next);
            paced->publish_message(request);
        }
    });
    std::thread flood_thread = sender(stop, 20, [&](long n) {
        Talvora::SystemStateRequest request;
        request.target = "m" + std::to_string(1 + n % (kMotors - 1));
        flood->publish_message(request);
        ++counts.flooded;
    });
    std::thread raw_thread = sender(stop, 10, [&](long n) {
        raw->publish_message(kMalformed[static_cast<std::size_t>(n) % kMalformed.size()]);
        ++counts.malformed;
    });

    const double window = std::chrono::duration<double>(kReportPeriod).count();
    long last_pvc = 0, last_m0 = 0, last_others = 0;
    for (int elapsed = 0; elapsed < seconds;) {
        std::this_thread::sleep_for(kReportPeriod);
        elapsed += static_cast<int>(window);
        std::printf(
            "t=%4d s: PVC responses %6.0f/s, SystemState m0 %5.1f/s of 100/s, "
            "flood answered %6.0f/s\n",
            elapsed, (counts.pvc - last_pvc) / window, (counts.state_m0 - last_m0) / window,
            (counts.state_others - last_others) / window);
        std::fflush(stdout);
        last_pvc = counts.pvc;
        last_m0 = counts.state_m0;
        last_others = counts.state_others;
    }
    stop = true;
    paced_thread.join();
    flood_thread.join();
    raw_thread.join();

    std::printf(
        "total: %ld PVC responses; SystemState m0 %ld of %ld answered, flood %ld of %ld; "
        "%ld malformed payloads sent; %ld responses with an empty source\n",
        counts.pvc.load(), counts.state_m0.load(), counts.sent_m0.load(),
        counts.state_others.load(), counts.flooded.load(), counts.malformed.load(),
        counts.state_empty_source.load());
    std::map<std::string, int> lines;
    for (const std::string& line : bridge.lines_so_far()) {
        ++lines[line];
    }
    std::printf("bridge lines:\n");
    for (const auto& [line, count] : lines) {
        std::printf("%8d x %s\n", count, line.c_str());
    }
    return 0;
}
