// Prints the per-exchange cost of the UDP client (and of a UDP device on top of it) next to
// a bare UDP ping-pong on loopback, how long an exchange with a silent device waits, and the
// IMU decoder's throughput against the line.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "device_instance.hpp"
#include "fake_device.hpp"
#include "imu_frames.hpp"
#include "udp.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

// Sorts in place. For 20000 samples the median is index 10000 and p99 is index 19800. It expects
// at least one sample.
void print_latency(const char* what, std::vector<double>& us)
{
    std::sort(us.begin(), us.end());
    std::printf("%-34s median %7.2f us   p99 %7.2f us   (%zu exchanges)\n", what, us[us.size() / 2],
                us[us.size() * 99 / 100], us.size());
}

// Failed exchanges are skipped, so the result can hold fewer than count samples; the printed count
// shows how many were kept.
std::vector<double> time_exchanges(int count, const std::function<bool()>& exchange)
{
    std::vector<double> us;
    us.reserve(count);
    for (int i = 0; i < count; ++i) {
        const auto start = clock_type::now();
        if (!exchange()) {
            continue;
        }
        us.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - start).count());
    }
    return us;
}

void bench_udp(int count)
{
    bridge_demo::FakeDevice echo("127.34.0.1", 0, 0, bridge_demo::echo());
    const std::string request =
        "{\"current\":true,\"method\":\"GET\",\"position\":true,"
        "\"reqTarget\":\"/measured\",\"velocity\":true}\n";
    char reply[1024];

    bridge_demo::BoundSocket bare("127.34.0.2");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(echo.json_port());
    inet_pton(AF_INET, echo.ip().c_str(), &to.sin_addr);
    // The baseline is a raw send followed by a blocking recv with no timeout, with nothing between
    // the socket and the echo.
    std::vector<double> bare_us = time_exchanges(count, [&] {
        bare.send_to(to, request);
        return recv(bare.fd(), reply, sizeof reply, 0) > 0;
    });

    // The same echo, but through the client with the 10000 timeout that bench_silent_wait names in
    // microseconds.
    auto client = korvix::udp::create_client(echo.ip(), echo.json_port(), 10000);
    std::vector<double> client_us = time_exchanges(count, [&] {
        return client->sendrecv(request.data(), request.size(), reply, sizeof reply) > 0;
    });

    // The device is built from a JSON entry, pointing at the echo's ports, with the MotorV2 type.
    Json::Value entry;
    entry["type"] = "MotorV2";
    entry["ip"] = echo.ip();
    entry["protocol_json_port"] = echo.json_port();
    entry["protocol_fastbinary_port"] = echo.fastbinary_port();
    auto motor = DeviceInstance::create_by_json("bench_motor", entry);
    std::vector<double> device_us =
        time_exchanges(count, [&] { return !motor->sendrecv(request, UDPProtocol::Json).empty(); });

    print_latency("bare UDP ping-pong", bare_us);
    print_latency("korvix::udp client sendrecv", client_us);
    print_latency("MotorV2Instance::sendrecv", device_us);
}

// Back to back, as polling runs them: each starts where the last one's wait ended.
void bench_silent_wait(int count)
{
    constexpr int timeout_us = 10000;
    bridge_demo::FakeDevice silent("127.34.0.3", 0, 0);
    auto client = korvix::udp::create_client(silent.ip(), silent.json_port(), timeout_us);
    char reply[1024];
    std::vector<double> us =
        time_exchanges(count, [&] { return client->sendrecv("ping", 4, reply, sizeof reply) < 0; });
    std::sort(us.begin(), us.end());
    // The index is q*(size-1), truncated. With 500 samples, p90 is 0.9*499 = 449.1, so index 449;
    // the result is divided by 1000 to give ms.
    auto ms_at = [&](double q) { return us[static_cast<size_t>(q * (us.size() - 1))] / 1000; };
    std::printf(
        "silent device, %d ms reply timeout:  wait p50 %6.2f ms   p90 %6.2f ms   p99 %6.2f ms   "
        "(%zu exchanges)\n",
        timeout_us / 1000, ms_at(0.5), ms_at(0.9), ms_at(0.99), us.size());
}

void bench_decoder(int frames)
{
    // One frame is repeated 1000 times into a stream. 200000 frames gives 200 rounds over it.
    const devices_test::Bytes frame =
        devices_test::imu_frame(devices_test::record_bytes(devices_test::sample_hi91()));
    std::vector<uint8_t> stream;
    for (int i = 0; i < 1000; ++i) {
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    imu_decoder_state state{};
    int decoded = 0;
    const auto start = clock_type::now();
    for (int round = 0; round < frames / 1000; ++round) {
        for (uint8_t byte : stream) {
            // Counts the bytes for which imu_input returns 1.
            decoded += imu_input(&state, byte) == 1;
        }
    }
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    // 921600 baud, 10 bits a byte on the line.
    const double line_frames = 921600.0 / 10.0 / static_cast<double>(frame.size());
    std::printf(
        "IMU decoder, %zu-byte 0x91 frames      %.0f frames/s (%d decoded); the line "
        "carries %.0f frames/s at 921600 baud: %.0fx headroom\n",
        frame.size(), decoded / seconds, decoded, line_frames, decoded / seconds / line_frames);
}

}  // namespace

int main()
{
    bench_udp(20000);
    bench_silent_wait(500);
    bench_decoder(200000);
    return 0;
}
