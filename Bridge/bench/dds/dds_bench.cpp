// Encode/decode cost of a small and the largest message, and publish-to-callback latency
// with the system's QoS in one process and, as a round trip through an echo peer (this
// program run with --echo), across two processes. Run inside a private network namespace.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "dds/publisher_instance.hpp"
#include "dds/subscriber_instance.hpp"
#include "dds/talvora_pub_sub_types.hpp"

// posix_spawn hands this environment to the echo peer, so the peer starts with the same variables
// as this process.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using eprosima::fastdds::dds::DataRepresentationId_t;
using eprosima::fastdds::rtps::SerializedPayload_t;
using Ping = Talvora::MotorControlRequest;
using PingType = Talvora::MotorControlRequestPubSubType;

// The control_word later doubles as the latency sequence number, and measure_latency overwrites
// it.
Talvora::MotorControlRequest small_message()
{
    Talvora::MotorControlRequest message;
    message.target = "motor01";
    message.control_word = 15;
    return message;
}

// Only a few fields are set; the rest keep their default values.
Talvora::IMUStateResponse largest_message()
{
    Talvora::IMUStateResponse message;
    message.source = "IMU";
    message.timestamp = 1700000000000000000ull;
    message.status = "OK";
    message.frame_type = "0x91";
    message.roll = 1.5f;
    message.quaternion_w = 1.0f;
    return message;
}

// The payload is sized once, outside the loop, so each iteration times only serialize writing into
// the same buffer; DoNotOptimize keeps the call from being dropped.
template <typename PubSubType>
void encode(benchmark::State& state, const typename PubSubType::type& message,
            DataRepresentationId_t representation)
{
    PubSubType type;
    SerializedPayload_t payload(type.calculate_serialized_size(&message, representation));
    for (auto _ : state) {
        benchmark::DoNotOptimize(type.serialize(&message, payload, representation));
    }
}

// The message is serialized once in the chosen representation, and each iteration decodes those
// same bytes into one reused object.
template <typename PubSubType>
void decode(benchmark::State& state, const typename PubSubType::type& message,
            DataRepresentationId_t representation)
{
    PubSubType type;
    SerializedPayload_t payload(type.calculate_serialized_size(&message, representation));
    type.serialize(&message, payload, representation);
    typename PubSubType::type decoded;
    for (auto _ : state) {
        benchmark::DoNotOptimize(type.deserialize(payload, &decoded));
    }
}

// encode/<name>/xcdr1, encode/<name>/xcdr2, decode/... for one message.
template <typename PubSubType>
void register_codec(const std::string& name, const typename PubSubType::type& message)
{
    // Registers four benchmarks per message. For "small" they are encode/small/xcdr1,
    // decode/small/xcdr1, encode/small/xcdr2 and decode/small/xcdr2.
    for (auto [suffix, representation] :
         {std::pair{"/xcdr1", DataRepresentationId_t::XCDR_DATA_REPRESENTATION},
          std::pair{"/xcdr2", DataRepresentationId_t::XCDR2_DATA_REPRESENTATION}}) {
        benchmark::RegisterBenchmark(("encode/" + name + suffix).c_str(), encode<PubSubType>,
                                     message, representation);
        benchmark::RegisterBenchmark(("decode/" + name + suffix).c_str(), decode<PubSubType>,
                                     message, representation);
    }
}

// The pid keeps runs on the same domain from sharing topics. The echo peer gets these names
// through argv, so it uses its parent's pid.
std::string topic(const std::string& name)
{
    return "dds_bench_" + std::to_string(getpid()) + "/" + name;
}

// The latest sequence number (control_word) the callback has seen.
class Arrivals {
public:
    // Only the newest number is kept, so a stale sample that arrives later overwrites a newer one.
    void on_message(const Ping& message)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        latest_ = message.control_word;
        cv_.notify_all();
    }

    // True only for an exact match. The predicate is checked before sleeping, so a sample that has
    // already arrived returns at once.
    bool wait_for(int32_t sequence, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return latest_ == sequence; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    // Starts at -1 so the warm-up wait for 0 cannot succeed before any sample has come back.
    int32_t latest_ = -1;
};

// Each iteration publishes one numbered message and waits for it to come back through
// `arrivals`; reports the median and 99th percentile in microseconds, and the samples lost.
void measure_latency(benchmark::State& state, korvix::dds::PublisherInstance<PingType>& publisher,
                     Arrivals& arrivals)
{
    // Warm-up: sequence 0 is republished every 10 ms until one copy comes back, so matching time
    // stays out of the samples.
    Ping ping = small_message();
    ping.control_word = 0;
    while (!arrivals.wait_for(0, std::chrono::milliseconds(10))) {  // until the path is live
        publisher.publish_message(ping);
    }
    std::vector<double> micros;
    int lost = 0;
    for (auto _ : state) {
        // Each iteration uses a fresh number, so a late reply to the previous one cannot satisfy
        // this wait.
        ++ping.control_word;
        const auto start = Clock::now();
        publisher.publish_message(ping);
        // A lost sample is charged the 0.1 s timeout as its iteration time, but it is left out of
        // the percentiles.
        if (!arrivals.wait_for(ping.control_word, std::chrono::milliseconds(100))) {
            ++lost;
            state.SetIterationTime(0.1);
            continue;
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        micros.push_back(elapsed.count() * 1e6);
    }
    // The percentiles are nearest-rank on the sorted samples. With 5000 samples, p50 is index 2500
    // and p99 is index 4950.
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    }
    state.counters["lost"] = lost;
}

std::shared_ptr<korvix::dds::Context> context_or_skip(benchmark::State& state)
{
    auto context = std::make_shared<korvix::dds::Context>();
    if (!context->initialize(0)) {
        state.SkipWithError("no DDS participant");
        return nullptr;
    }
    return context;
}

void one_process_latency(benchmark::State& state)
{
    auto context = context_or_skip(state);
    if (!context) {
        return;
    }
    Arrivals arrivals;
    const std::string name = topic("one_process");
    auto subscriber = korvix::dds::create_dds_subscriber<PingType>(
        context, name, [&](const Ping& message) { arrivals.on_message(message); }, false, 0);
    auto publisher = korvix::dds::create_dds_publisher<PingType>(context, name, true, 5000);
    if (!subscriber || !publisher) {
        state.SkipWithError("no match");
        return;
    }
    measure_latency(state, *publisher, arrivals);
}
// UseManualTime makes the reported time the sum of SetIterationTime values, so warm-up and sorting
// are not counted.
BENCHMARK(one_process_latency)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

// Round trip through a second process that echoes every message back.
void two_process_round_trip(benchmark::State& state)
{
    auto context = context_or_skip(state);
    if (!context) {
        return;
    }
    const std::string to_peer = topic("to_peer");
    const std::string from_peer = topic("from_peer");
    Arrivals arrivals;
    auto subscriber = korvix::dds::create_dds_subscriber<PingType>(
        context, from_peer, [&](const Ping& message) { arrivals.on_message(message); }, false, 0);
    auto publisher = korvix::dds::create_dds_publisher<PingType>(context, to_peer, false, 0);
    // The peer reads input[0] as its stdin. Closing input[1] gives it end of file, which ends
    // run_echo's read loop and lets waitpid return.
    int input[2];
    if (!subscriber || !publisher || pipe(input) != 0) {
        state.SkipWithError("set-up failed");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child must not hold its own copy of the write end, or its stdin would never reach end of
    // file.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    // Resolves to this program's own binary, so the peer is the same executable run in --echo
    // mode.
    std::string self = "/proc/self/exe";
    std::string echo = "--echo";
    // Matches main's check: argc is 4 and argv[1] is "--echo".
    char* argv[] = {self.data(), echo.data(), const_cast<char*>(to_peer.c_str()),
                    const_cast<char*>(from_peer.c_str()), nullptr};
    pid_t peer = -1;
    const int spawned = posix_spawn(&peer, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    if (spawned == 0) {
        measure_latency(state, *publisher, arrivals);
    } else {
        state.SkipWithError("cannot start the echo peer");
    }
    // Closed on both paths, so a spawned peer always sees end of file before waitpid waits for it.
    close(input[1]);
    if (spawned == 0) {
        waitpid(peer, nullptr, 0);
    }
}
BENCHMARK(two_process_round_trip)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The echo peer: republishes every message from `in` on `out` until stdin closes.
int run_echo(const std::string& in, const std::string& out)
{
    // The publisher is created first because the subscriber's callback republishes through it by
    // reference.
    auto context = std::make_shared<korvix::dds::Context>();
    if (!context->initialize(0)) {
        return 1;
    }
    auto publisher = korvix::dds::create_dds_publisher<PingType>(context, out, false, 0);
    auto subscriber = korvix::dds::create_dds_subscriber<PingType>(
        context, in, [&](const Ping& message) { publisher->publish_message(message); }, false, 0);
    if (!publisher || !subscriber) {
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    // Ends the subscription, and with it the callbacks that use publisher, before returning.
    subscriber.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Checked before benchmark::Initialize, so the library's flag parsing never sees the echo
    // arguments.
    if (argc == 4 && std::string(argv[1]) == "--echo") {
        return run_echo(argv[2], argv[3]);
    }
    register_codec<Talvora::MotorControlRequestPubSubType>("small", small_message());
    register_codec<Talvora::IMUStateResponsePubSubType>("largest", largest_message());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
