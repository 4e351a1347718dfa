// Demo peer of a bridge on a loopback configuration: answers as every "MotorV2" and
// "Encoder" device of the file and prints the responses the bridge publishes (the PVC state
// worker's polled ones, and the encoder state asked once a second).
// Usage: bridge_demo CONFIG [SECONDS]   (0 or absent: until SIGINT or SIGTERM)

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "dds/context.hpp"
#include "dds/publisher_instance.hpp"
#include "dds/subscriber_instance.hpp"
#include "dds/talvora_pub_sub_types.hpp"
#include "fake_device.hpp"
#include "json_helpers.hpp"

namespace {

// The signal handler sets this and the main loop polls it, so a stop is noticed within about a
// second.
std::atomic<bool> stop_requested{false};

void request_stop(int) { stop_requested = true; }

// A device that answers every request as a slowly turning joint would.
bridge_demo::FakeDevice::Script turning_joint(double speed)
{
    // The start time is captured once per script, so each joint's phase begins when its device is
    // created.
    const auto started = std::chrono::steady_clock::now();
    return [started, speed](const bridge_demo::Datagram& datagram) -> std::optional<std::string> {
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Worked example: with speed 1.0 at t = π/2, position is 1.0, velocity is 0 and angle is
        // about 57.3 degrees.
        const double angle = std::sin(speed * t);
        // Datagrams arriving at the FastBinary port get no reply. Only JSON requests are answered.
        if (datagram.binary) {
            return std::nullopt;
        }
        Json::Value reply;
        reply["status"] = "OK";
        reply["position"] = angle;
        reply["velocity"] = speed * std::cos(speed * t);
        reply["current"] = 0.1;
        reply["angle"] = angle * 180.0 / M_PI;
        reply["radian"] = angle;
        reply["state"] = 1;
        return Json::FastWriter().write(reply);
    };
}

// Returns an empty string when no worker has the given name, which leaves the topic as just
// "/response" or "/request".
std::string worker_topic(const Json::Value& config, const std::string& name)
{
    for (const Json::Value& worker : config["workers"]) {
        if (worker["name"].asString() == name) {
            return config["topic_prefix"].asString() + worker["topic"].asString();
        }
    }
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bridge_demo CONFIG [SECONDS]\n");
        return 2;
    }
    const Json::Value config = Json::parse_file(argv[1]);
    // A non-numeric argument gives 0, which means run until a signal. A negative value puts the
    // deadline in the past, so the loop exits at once.
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 0;
    if (!config.isObject()) {
        std::fprintf(stderr, "bridge_demo: cannot read %s\n", argv[1]);
        return 1;
    }
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);

    // These defaults apply when the configuration leaves out the port keys.
    const auto json_port =
        static_cast<unsigned short>(config.get("protocol_json_port", 2333).asInt());
    const auto binary_port =
        static_cast<unsigned short>(config.get("protocol_fastbinary_port", 2335).asInt());
    std::vector<std::unique_ptr<bridge_demo::FakeDevice>> devices;
    std::vector<std::string> encoders;
    double speed = 1.0;
    // The speed grows by 0.5 per device in member order, so the devices turn at 1.0, 1.5, 2.0 and
    // so on.
    for (const std::string& name : config["devices"].getMemberNames()) {
        const Json::Value& entry = config["devices"][name];
        const std::string type = entry["type"].asString();
        if (type == "MotorV2" || type == "Encoder") {
            devices.push_back(std::make_unique<bridge_demo::FakeDevice>(
                entry["ip"].asString(), json_port, binary_port, turning_joint(speed)));
            speed += 0.5;
        }
        // Encoders also answer as fake devices, and in addition they are polled by name below.
        if (type == "Encoder") {
            encoders.push_back(name);
        }
    }

    auto context = std::make_shared<korvix::dds::Context>();
    if (!context->initialize(0)) {
        std::fprintf(stderr, "bridge_demo: no DDS participant\n");
        return 1;
    }
    auto pvc = korvix::dds::create_dds_subscriber<Talvora::PVCStateResponsePubSubType>(
        context, worker_topic(config, "PVCStateWorker") + "/response",
        [](const Talvora::PVCStateResponse& r) {
            std::printf(
                "pvc_state      %-12s status=%s position=%+.3f velocity=%+.3f current=%.2f\n",
                r.source.c_str(), r.status.c_str(), r.position, r.velocity, r.current);
        },
        false, 0);
    auto encoder = korvix::dds::create_dds_subscriber<Talvora::EncoderStateResponsePubSubType>(
        context, worker_topic(config, "EncoderStateWorker") + "/response",
        [](const Talvora::EncoderStateResponse& r) {
            std::printf("encoder_state  %-12s status=%s angle=%+.1f\n", r.source.c_str(),
                        r.status.c_str(), r.angle);
        },
        false, 0);
    auto encoder_requests =
        korvix::dds::create_dds_publisher<Talvora::EncoderStateRequestPubSubType>(
            context, worker_topic(config, "EncoderStateWorker") + "/request", false, 0);
    // Returning from here destroys the devices, whose destructors stop and join their threads.
    if (!pvc || !encoder || !encoder_requests) {
        return 1;
    }
    std::printf("bridge_demo: %zu fake devices answering; waiting for the bridge's responses\n",
                devices.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // With seconds equal to 0, only a signal ends the loop.
    while (!stop_requested && (seconds == 0 || std::chrono::steady_clock::now() < deadline)) {
        // Sends one request per encoder each second, with the device name as target.
        for (const std::string& name : encoders) {
            Talvora::EncoderStateRequest request;
            request.target = name;
            encoder_requests->publish_message(request);
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // Locals are destroyed in reverse order, so the devices, declared first, keep answering until
    // the DDS entities are gone.
    return 0;
}
