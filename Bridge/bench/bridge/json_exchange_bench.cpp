// The device thread's own JSON work per exchange: building the request text, parsing the
// reply and converting it into the response. Hot in a loop, and in situ (each exchange
// also goes through a real UDP device on loopback, so caches and the CPU state are those
// of a device thread). Counters: heap allocations per exchange on the device thread, and
// the medians and p99 of each step in situ (microseconds).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.hpp"
#include "device_instance.hpp"
#include "fake_device.hpp"
#include "json_helpers.hpp"
#include "workers.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kMotorState =
    R"({"status":"OK","position":1.2345678,"velocity":-2.5,"current":0.25})"
    "\n";

template <typename Worker>
typename Worker::Req polling_request(const Worker&)
{
    typename Worker::Req request;
    request.target = "motor_07";
    request.position = request.velocity = request.current = true;
    return request;
}

// The steps as the device thread takes them.
template <typename Worker>
void build_request(const Worker& worker, const typename Worker::Req& request, std::string& text)
{
    worker.message_to_request_json(request, text);
}

template <typename Worker>
bool convert_reply(const Worker& worker, const typename Worker::Req& request,
                   const std::string& reply_text)
{
    Json::Value reply = Json::parse_string(reply_text);
    if (!reply.isObject()) {
        return false;
    }
    std::string error;
    std::optional<typename Worker::Resp> response =
        worker.response_json_to_message(request, std::move(reply), error);
    benchmark::DoNotOptimize(response);
    return response.has_value();
}

void count_allocations(benchmark::State& state, std::uint64_t before)
{
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench::allocations - before),
                                                  benchmark::Counter::kAvgIterations);
}

void BM_BuildRequest(benchmark::State& state)
{
    const PVCStateWorker worker{Json::Value()};
    const auto request = polling_request(worker);
    std::string text;
    build_request(worker, request, text);
    const std::uint64_t before = bench::allocations;
    for (auto _ : state) {
        build_request(worker, request, text);
        benchmark::DoNotOptimize(text.data());
    }
    count_allocations(state, before);
}
BENCHMARK(BM_BuildRequest);

void BM_ConvertReply(benchmark::State& state)
{
    const PVCStateWorker worker{Json::Value()};
    const auto request = polling_request(worker);
    convert_reply(worker, request, kMotorState);
    const std::uint64_t before = bench::allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert_reply(worker, request, kMotorState));
    }
    count_allocations(state, before);
}
BENCHMARK(BM_ConvertReply);

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

void report_percentiles(benchmark::State& state, const char* step, std::vector<double>& us)
{
    std::sort(us.begin(), us.end());
    state.counters[std::string(step) + "_p50_us"] = us[us.size() / 2];
    state.counters[std::string(step) + "_p99_us"] = us[us.size() * 99 / 100];
}

// Manual time: the build and the conversion only, not the exchange between them nor the
// pause of range(0) microseconds after each exchange, as between two polls.
void BM_InSitu(benchmark::State& state)
{
    const std::chrono::microseconds pause(state.range(0));
    bridge_demo::FakeDevice motor_device("127.35.0.1", 0, 0, bridge_demo::reply_with(kMotorState));
    Json::Value entry;
    entry["type"] = "MotorV2";
    entry["ip"] = motor_device.ip();
    entry["protocol_json_port"] = motor_device.json_port();
    entry["protocol_fastbinary_port"] = motor_device.fastbinary_port();
    const auto device = DeviceInstance::create_by_json("motor_07", entry);

    const PVCStateWorker worker{Json::Value()};
    const auto request = polling_request(worker);
    std::string text;
    std::string reply_text;
    std::vector<double> build_us;
    std::vector<double> convert_us;
    std::uint64_t allocations = 0;
    int missed = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::allocations;
        const auto start = Clock::now();
        build_request(worker, request, text);
        const auto built = Clock::now();
        device->exchange(text, UDPProtocol::Json, reply_text);
        const auto replied = Clock::now();
        const bool converted = convert_reply(worker, request, reply_text);
        const auto done = Clock::now();
        allocations += bench::allocations - before;
        if (!converted) {  // a loaded machine can let the 10 ms deadline pass
            ++missed;
            state.SetIterationTime(0);
            continue;
        }
        build_us.push_back(microseconds(built - start));
        convert_us.push_back(microseconds(done - replied));
        state.SetIterationTime(
            std::chrono::duration<double>(built - start + done - replied).count());
        std::this_thread::sleep_for(pause);
    }
    if (build_us.empty()) {
        return;
    }
    report_percentiles(state, "build", build_us);
    report_percentiles(state, "convert", convert_us);
    state.counters["allocs"] = static_cast<double>(allocations) / state.iterations();
    state.counters["missed"] = missed;
}
BENCHMARK(BM_InSitu)->UseManualTime()->Arg(0)->Iterations(20000);
BENCHMARK(BM_InSitu)->UseManualTime()->Arg(1000)->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
