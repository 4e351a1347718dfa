// Bridge benchmark, run in a private network namespace (scripts/bench.sh):
// 1. PVC state request-to-response latency through the real bridge (JSON and FastBinary) at
//    a fixed rate, beside a DDS ping-pong and a UDP ping-pong, each between two processes and
//    measured the same way, all four taking turns. With a bridge built with
//    -DBRIDGE_STAGE_TIMES=ON, each stage of each request inside the bridge, and its own share:
//    listener to published, less the device exchange.
// 2. Polling: request_freq x motors, the rate each motor's responses arrive at, their jitter,
//    and the bridge's CPU use idle and under that load, and per exchange.
// 3. Strays: 12 motors polled at 1 kHz while 4 senders on another loopback address flood the
//    bridge's device sockets, against quiet windows before and after in the same run: polls
//    per second and the bridge's CPU per poll (`bridge_bench strays [RATE]` runs only this,
//    RATE strays a second from each sender).
// `bridge_bench echo TOPIC` is the far end of the DDS ping-pong, `bridge_bench udp IP` the
// near end of the UDP one.

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <thread>

#include "bench_percentiles.hpp"
#include "bridge_process.hpp"
#include "dds/talvora_pub_sub_types.hpp"
#include "dds_client.hpp"
#include "fake_device.hpp"
#include "process_cpu.hpp"
#include "stage_times.hpp"
#include "stray_flood.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using PVCClient = bridge_test::WorkerClient<Talvora::PVCStateRequestPubSubType,
                                            Talvora::PVCStateResponsePubSubType>;

// The ports every fake motor listens on and the bridge's config names; the UDP floor also sends to
// kJsonPort at the motor's address.
constexpr unsigned short kJsonPort = 24333;
constexpr unsigned short kBinaryPort = 24335;
// Split evenly over the rounds: each path makes 2000 / 10 = 200 requests per round.
constexpr int kRequests = 2000;
constexpr int kRounds = 10;
constexpr auto kRequestPeriod = 2ms;      // 500 requests a second
// Used when `bridge_bench strays` is run without a RATE and in the full run.
constexpr int kStraysPerSender = 150000;  // a second, from each of the flood's senders
// Every fake motor's answer to a JSON datagram, and so what both the bridge's JSON path and the
// UDP floor get back.
const std::string kMotorState = R"({"status":"OK","position":1.5,"velocity":-2,"current":0.25})";
const std::string kJsonRequest =
    "{\"current\":true,\"method\":\"GET\",\"position\":true,\"reqTarget\":\"/measured\","
    "\"velocity\":true}\n";
// The length is given because the bytes include NULs, at which a constructor from a plain C string
// would stop.
const std::string kBinaryReply("\x00\x3F\x80\x00\x00\x40\x00\x00\x00\xBF\x80\x00\x00", 13);

std::string ip_of(int motor)
{
    return "127.6." + std::to_string(motor / 250 + 1) + "." + std::to_string(motor % 250 + 1);
}

// Answers every datagram, choosing the reply by whether it came in binary, so a fake motor never
// leaves a request unanswered.
bridge_demo::FakeDevice::Script motor_script()
{
    return [](const bridge_demo::Datagram& datagram) -> std::optional<std::string> {
        return datagram.binary ? kBinaryReply : kMotorState;
    };
}

// Builds the bridge's JSON config: motors m0 to m(n-1) of type MotorV2 at ip_of(i), and `workers`
// pasted inside the brackets, so callers pass bare objects separated by commas.
std::string config(const std::string& prefix, int motors, const std::string& workers)
{
    std::string devices;
    for (int i = 0; i < motors; ++i) {
        devices += (i ? ", " : "") + ("\"m" + std::to_string(i) +
                                      "\": {\"type\": \"MotorV2\", "
                                      "\"ip\": \"" +
                                      ip_of(i) + "\"}");
    }
    return "{\"protocol_json_port\": " + std::to_string(kJsonPort) +
           ", \"protocol_fastbinary_port\": " + std::to_string(kBinaryPort) +
           ", \"topic_prefix\": \"" + prefix + "\", \"devices\": {" + devices +
           "}, \"workers\": [" + workers + "]}";
}

using bench::percentiles;
using bench::Percentiles;

void print_latency(const char* what, const std::vector<double>& us, int lost)
{
    const Percentiles p = percentiles(us);
    std::printf("%-34s p50 %8.1f us  p99 %8.1f us  max %8.1f us  (%zu answered, %d lost)\n", what,
                p.p50, p.p99, p.max, us.size(), lost);
}

// Request-to-response times in microseconds, and the requests left unanswered.
struct Samples {
    std::vector<double> us;
    int lost = 0;
};

// `count` requests to `target` at a fixed rate.
void round_trips(PVCClient& client, const std::string& target, int count, Samples& samples)
{
    Talvora::PVCStateRequest request;
    request.target = target;
    request.position = request.velocity = request.current = true;
    // The schedule advances by the period whatever each exchange took; a slow exchange leaves the
    // next sleep_until already past, so it returns at once and the average rate holds.
    auto next = Clock::now();
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(next);
        next += kRequestPeriod;
        // The count from this target is taken before publishing, so waiting for one more than it
        // waits for a response that arrives after this request goes out.
        const std::size_t seen = client.count_from(target);
        const auto sent = Clock::now();
        client.publish(request);
        // Anything unanswered within 100 ms is counted lost and leaves no time sample.
        if (client.wait_for_count(target, seen + 1, 100ms)) {
            samples.us.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        } else {
            ++samples.lost;
        }
    }
}

// `bridge_bench udp IP`, the near end of the UDP ping-pong in a process of its own, as the
// bridge is: for each count read from standard input, that many exchanges at a fixed rate,
// each one's time in microseconds (negative: unanswered) written to standard output.
int udp_peer(const std::string& ip)
{
    // Runs in its own process, as the bridge does, so the floor pays the same cross-process costs.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kJsonPort);
    inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
    // A 100 ms receive timeout, the same deadline the DDS paths use: recv then fails and the
    // exchange is written as -1.
    timeval timeout{0, 100000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char reply[1024];
    int count = 0;
    // Each batch starts with a raw int from the parent; end of input, when the parent closes the
    // pipe, or a short read ends the loop.
    while (read(STDIN_FILENO, &count, sizeof count) == sizeof count) {
        auto next = Clock::now();
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_until(next);
            next += kRequestPeriod;
            const auto sent = Clock::now();
            sendto(fd, kJsonRequest.data(), kJsonRequest.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
            const double us =
                recv(fd, reply, sizeof reply, 0) > 0
                    ? std::chrono::duration<double, std::micro>(Clock::now() - sent).count()
                    : -1.0;
            // One raw double per exchange, in order; Peer::read_all reads exactly this size back.
            if (write(STDOUT_FILENO, &us, sizeof us) != sizeof us) {
                return 1;
            }
        }
    }
    close(fd);
    return 0;
}

// Runs `bridge_bench MODE ARGUMENT` with its standard input and output on pipes.
class Peer {
public:
    // Forks and execs this same binary in `mode`, with the child's standard input and output wired
    // to the two pipes.
    Peer(const char* mode, const std::string& argument)
    {
        int to_peer[2], from_peer[2];
        // On failure pid_, to_ and from_ stay -1, so the destructor kills nothing and round_trips'
        // write fails and counts every request lost.
        if (pipe2(to_peer, O_CLOEXEC) != 0 || pipe2(from_peer, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            // dup2 leaves the new descriptors without close-on-exec, so only standard input and
            // output survive the exec, and every other pipe end closes.
            dup2(to_peer[0], STDIN_FILENO);
            dup2(from_peer[1], STDOUT_FILENO);
            // /proc/self/exe re-runs this executable, whose main then dispatches on `mode`.
            execl("/proc/self/exe", "bridge_bench", mode, argument.c_str(), nullptr);
            _exit(127);
        }
        // The parent drops the child's ends, so a read on from_ sees end of file once the child
        // exits.
        close(to_peer[0]);
        close(from_peer[1]);
        to_ = to_peer[1];
        from_ = from_peer[0];
    }
    // Closing the pipes first ends the UDP peer's read loop; the echo peer waits in pause() and
    // only the kill stops it; waitpid then reaps the child.
    ~Peer()
    {
        close(to_);
        close(from_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // The UDP peer's `count` exchanges.
    void round_trips(int count, Samples& samples)
    {
        // A failed write means no exchanges will be reported, so the whole batch counts as lost.
        if (write(to_, &count, sizeof count) != sizeof count) {
            samples.lost += count;
            return;
        }
        for (int i = 0; i < count; ++i) {
            double us = -1;
            // A broken pipe or a negative time, the peer's mark for an unanswered request, counts
            // as one lost request.
            if (!read_all(&us, sizeof us) || us < 0) {
                ++samples.lost;
            } else {
                samples.us.push_back(us);
            }
        }
    }

private:
    // Pipe reads may return fewer bytes than asked; this loops until `size` bytes are in, and
    // fails on end of file or error.
    bool read_all(void* data, std::size_t size)
    {
        auto* bytes = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t got = read(from_, bytes, size);
            if (got <= 0) {
                return false;
            }
            bytes += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};

// The far end of the DDS floor: every request on TOPIC/request is answered on TOPIC/response with
// its target as source and status OK, so the client's count of responses from a target sees it as
// it would a bridge reply.
int echo(const std::string& topic)
{
    auto context = bridge_test::client_context();
    std::shared_ptr<korvix::dds::PublisherInstance<Talvora::PVCStateResponsePubSubType>> replies =
        korvix::dds::create_dds_publisher<Talvora::PVCStateResponsePubSubType>(
            context, topic + "/response", false, 0);
    auto requests = korvix::dds::create_dds_subscriber<Talvora::PVCStateRequestPubSubType>(
        context, topic + "/request",
        [&](const Talvora::PVCStateRequest& request) {
            Talvora::PVCStateResponse response;
            response.source = request.target;
            response.status = "OK";
            replies->publish_message(response);
        },
        false, 0);
    // Keeps the process, and with it the subscriber, alive; Peer's destructor ends it with
    // SIGKILL.
    pause();  // until the benchmark kills it
    return 0;
}

// One of the four measured paths.
struct LatencyPath {
    const char* what;
    // Runs `count` requests and adds their times and losses to the Samples it is given.
    std::function<void(int count, Samples&)> run;
    Samples samples;
};

// One name per span between consecutive stage stamps, so one fewer than the stages; the
// static_assert keeps the two counts in step.
const char* const kStageSpans[] = {"listener to mailbox",     "mailbox hand-off",
                                   "request built",           "device exchange",
                                   "reply parsed, converted", "publish"};
static_assert(std::size(kStageSpans) == stage_times::stage_count - 1);

// The stage records the bridge wrote at exit, by path.
std::map<stage_times::Path, std::vector<stage_times::Record>> read_stage_records(
    const std::string& file)
{
    // Each record in the file is a path number followed by one nanosecond stamp for each element
    // of Record::ns, all whitespace-separated.
    std::map<stage_times::Path, std::vector<stage_times::Record>> records;
    std::ifstream lines(file);
    long long path = 0;
    // Reading stops at end of file or at the first token that is not a number; a missing file
    // gives an empty map.
    while (lines >> path) {
        stage_times::Record record;
        for (std::int64_t& ns : record.ns) {
            lines >> ns;
        }
        records[static_cast<stage_times::Path>(path)].push_back(record);
    }
    return records;
}

void print_stages(const char* what, const std::vector<stage_times::Record>& records)
{
    std::printf("  %s, %zu requests stamped inside the bridge:\n", what, records.size());
    auto micros = [](std::int64_t ns) { return static_cast<double>(ns) / 1000.0; };
    // Span k is stamp k minus stamp k-1, so stage 0 only serves as the first span's start.
    for (int stage = 1; stage < stage_times::stage_count; ++stage) {
        std::vector<double> us;
        for (const stage_times::Record& record : records) {
            us.push_back(micros(record.ns[stage] - record.ns[stage - 1]));
        }
        const Percentiles p = percentiles(us);
        std::printf("    %-30s p50 %8.1f us  p99 %8.1f us\n", kStageSpans[stage - 1], p.p50, p.p99);
    }
    std::vector<double> share;
    for (const stage_times::Record& record : records) {
        // Listener to published less the device exchange (sent to replied): listener at 0 ns, sent
        // at 10000, replied at 60000 and published at 75000 give 75000 - 50000 = 25000 ns, 25 us.
        share.push_back(micros(record.ns[stage_times::published] -
                               record.ns[stage_times::listener] -
                               (record.ns[stage_times::replied] - record.ns[stage_times::sent])));
    }
    const Percentiles p = percentiles(share);
    std::printf("    %-30s p50 %8.1f us  p99 %8.1f us\n", "bridge's own share", p.p50, p.p99);
}

// The floors and the bridge take turns in rounds, so that all four see the machine alike.
void latency_suite()
{
    // The pid in the topic prefix keeps these topics apart from those of another run.
    const std::string prefix = "bench" + std::to_string(getpid()) + "/";
    bridge_test::TemporaryDirectory stage_directory;
    const std::string stage_file = stage_directory.file("stages.txt");
    // Set before the bridge starts so its process inherits it; the bridge writes its stage records
    // to this file at exit.
    setenv("BRIDGE_STAGE_TIMES", stage_file.c_str(), 1);
    // The single motor m0 at ip_of(0), shared by both bridge paths and by the UDP floor.
    bridge_demo::FakeDevice motor(ip_of(0), kJsonPort, kBinaryPort, motor_script());
    bridge_test::BridgeProcess bridge(config(prefix, 1,
                                             R"({"name": "PVCStateWorker", "topic": "pvc"},
           {"name": "PVCStateWorker", "topic": "pvc_binary", "protocol": "FastBinary"})"));
    // Nothing is measured until the bridge prints this line; 30 s to start.
    if (!bridge.wait_for_line("Application has running...", 30s)) {
        std::printf("bridge did not start\n");
        return;
    }
    Peer echo_peer("echo", prefix + "echo");
    // The UDP floor talks straight to the same fake motor the bridge uses, with no bridge between.
    Peer udp_peer("udp", ip_of(0));
    auto context = bridge_test::client_context();
    // This client talks to the echo peer, not to the bridge; only its topic differs from the
    // bridge's two.
    PVCClient dds(context, prefix + "echo");
    PVCClient json(context, prefix + "pvc");
    PVCClient binary(context, prefix + "pvc_binary");
    // One exchange first so discovery and matching fall outside the timed requests; the returned
    // lambda holds the client by reference, and the clients outlive `paths`.
    auto pvc_path = [](PVCClient& client) {
        Talvora::PVCStateRequest request;
        request.target = "m0";
        request.position = request.velocity = request.current = true;
        client.exchange(request);  // warm-up and match
        return
            [&client](int count, Samples& samples) { round_trips(client, "m0", count, samples); };
    };
    std::vector<LatencyPath> paths = {
        {"floor: DDS ping-pong (2 processes)", pvc_path(dds), {}},
        {"floor: UDP ping-pong (2 processes)",
         [&](int count, Samples& samples) { udp_peer.round_trips(count, samples); },
         {}},
        {"bridge, JSON", pvc_path(json), {}},
        {"bridge, FastBinary", pvc_path(binary), {}},
    };
    std::printf("PVC state request to response, %d requests at %.0f/s, in %d interleaved rounds:\n",
                kRequests, 1e6 / std::chrono::duration<double, std::micro>(kRequestPeriod).count(),
                kRounds);
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // The starting path rotates each round: round 0 runs 0, 1, 2, 3, round 1 runs 1, 2, 3,
            // 0, so each path goes first in turn.
            LatencyPath& path = paths[(round + i) % paths.size()];
            path.run(kRequests / kRounds, path.samples);
        }
    }
    for (const LatencyPath& path : paths) {
        print_latency(path.what, path.samples.us, path.samples.lost);
    }
    // The bridge writes the stage file at exit, so it must have exited before the file is read.
    bridge.signal(SIGTERM);
    bridge.wait_exit();
    auto records = read_stage_records(stage_file);
    // A bridge that writes no stage records leaves the file empty and the map with no entries.
    if (records.empty()) {
        std::printf("  no stage times: the bridge was built without -DBRIDGE_STAGE_TIMES=ON\n");
        return;
    }
    // A path with no records gets an empty vector from operator[], so print_stages prints 0
    // requests and NaN percentiles for it.
    print_stages("JSON (target: own share < 40 us)", records[stage_times::Path::json]);
    print_stages("FastBinary (target: own share < 25 us)", records[stage_times::Path::fastbinary]);
}

// Arrival times of every response by source.
class Arrivals {
public:
    // The callback runs on the subscriber's thread while take() runs on the caller's, hence the
    // mutex around times_.
    Arrivals(const std::shared_ptr<korvix::dds::Context>& context, const std::string& topic)
        : subscriber_(korvix::dds::create_dds_subscriber<Talvora::PVCStateResponsePubSubType>(
              context, topic + "/response",
              [this](const Talvora::PVCStateResponse& response) {
                  std::lock_guard<std::mutex> lock(mutex_);
                  times_[response.source].push_back(Clock::now());
              },
              true, 20000))
    {
    }
    // Hands over everything gathered so far and starts an empty map, so each call returns only the
    // arrivals since the one before.
    std::map<std::string, std::vector<Clock::time_point>> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(times_, {});
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<Clock::time_point>> times_;
    // Declared last, so it is constructed after the mutex and map its callback writes into, and
    // destroyed before them.
    std::shared_ptr<korvix::dds::SubscriberInstance<Talvora::PVCStateResponsePubSubType>>
        subscriber_;
};

// One measuring window of a polling bridge: the responses by source, the window's length
// and the bridge's CPU seconds in it.
struct PollingWindow {
    std::map<std::string, std::vector<Clock::time_point>> times;
    double seconds = 0;
    double cpu_seconds = 0;

    // Every response from every source counts as one poll.
    std::size_t polls() const
    {
        std::size_t count = 0;
        for (const auto& [source, arrived] : times) {
            count += arrived.size();
        }
        return count;
    }
    double polls_per_second() const { return static_cast<double>(polls()) / seconds; }
    double cpu_us_per_poll() const
    {
        // A window with no responses gives 0 rather than a division by zero.
        return polls() ? cpu_seconds * 1e6 / static_cast<double>(polls()) : 0.0;
    }
};

// A bridge polling `motors` fake motors at `rate` Hz, and a client collecting the responses.
class PollingBridge {
public:
    // Members are built in declaration order, so the fake motors are listening before the bridge
    // starts polling them.
    PollingBridge(const std::string& prefix, int rate, int motors)
        : devices_(make_motors(motors)),
          bridge_(config(prefix, motors,
                         R"({"name": "PVCStateWorker", "topic": "pvc", "request_freq": )" +
                             std::to_string(rate) + "}"))
    {
        // If the bridge never starts, arrivals_ stays null and started() is false; measure() must
        // not be called then, as it dereferences arrivals_.
        if (!bridge_.wait_for_line("Application has running...", 30s)) {
            return;
        }
        context_ = bridge_test::client_context();
        arrivals_ = std::make_unique<Arrivals>(context_, prefix + "pvc");
    }

    bool started() const { return arrivals_ != nullptr; }

    PollingWindow measure(Clock::duration length)
    {
        const pid_t pid = bridge_.pid();
        // Drops the arrivals from before the window, so only responses within it are counted.
        arrivals_->take();
        PollingWindow window;
        // CPU time is sampled around the same sleep as the wall time, so the two cover the same
        // span.
        const double cpu_before = bench::cpu_seconds(pid);
        const auto started = Clock::now();
        std::this_thread::sleep_for(length);
        window.times = arrivals_->take();
        window.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        window.cpu_seconds = bench::cpu_seconds(pid) - cpu_before;
        return window;
    }

    // Where each polled motor's requests come from: the bridge's device sockets.
    std::vector<sockaddr_in> device_sockets() const
    {
        std::vector<sockaddr_in> sockets;
        for (const auto& device : devices_) {
            // The source address of the first datagram a motor got; a motor not yet polled adds
            // nothing, so there may be fewer sockets than motors.
            const std::vector<bridge_demo::Datagram> received = device->received();
            if (!received.empty()) {
                sockets.push_back(received.front().from);
            }
        }
        return sockets;
    }

private:
    static std::vector<std::unique_ptr<bridge_demo::FakeDevice>> make_motors(int motors)
    {
        std::vector<std::unique_ptr<bridge_demo::FakeDevice>> devices;
        for (int i = 0; i < motors; ++i) {
            devices.push_back(std::make_unique<bridge_demo::FakeDevice>(
                ip_of(i), kJsonPort, kBinaryPort, motor_script()));
        }
        return devices;
    }

    std::vector<std::unique_ptr<bridge_demo::FakeDevice>> devices_;
    bridge_test::BridgeProcess bridge_;
    std::shared_ptr<korvix::dds::Context> context_;
    std::unique_ptr<Arrivals> arrivals_;
};

// The pid and case name keep each case's topics apart from the other cases and from other runs:
// pid 4242 and name "100_12" give "bench4242_100_12/".
std::string case_prefix(const std::string& name)
{
    return "bench" + std::to_string(getpid()) + "_" + name + "/";
}

void polling_case(int rate, int motors)
{
    PollingBridge polling(case_prefix(std::to_string(rate) + "_" + std::to_string(motors)), rate,
                          motors);
    if (!polling.started()) {
        std::printf("bridge did not start\n");
        return;
    }
    // Half a second of polling settles before the window, and is not measured.
    std::this_thread::sleep_for(500ms);  // warm-up
    const PollingWindow window = polling.measure(2s);
    // CPU as a share of one core: 0.3 CPU seconds in a 2 s window is 15 %.
    const double cpu = window.cpu_seconds / window.seconds * 100.0;
    double rate_sum = 0, jitter_sum = 0;
    double slowest = INFINITY;
    for (const auto& [source, arrived] : window.times) {
        const double achieved = arrived.size() / window.seconds;
        rate_sum += achieved;
        slowest = std::min(slowest, achieved);
        std::vector<double> gaps;
        // Gaps between consecutive arrivals from one motor; a motor with one arrival has none, and
        // the max with 1 makes its mean and jitter 0 instead of dividing by zero.
        for (std::size_t i = 1; i < arrived.size(); ++i) {
            gaps.push_back(
                std::chrono::duration<double, std::micro>(arrived[i] - arrived[i - 1]).count());
        }
        const double mean =
            std::accumulate(gaps.begin(), gaps.end(), 0.0) / std::max<std::size_t>(gaps.size(), 1);
        double variance = 0;
        for (double gap : gaps) {
            variance += (gap - mean) * (gap - mean);
        }
        // The population standard deviation of the gaps; it is summed here and averaged over the
        // motors that answered.
        jitter_sum += std::sqrt(variance / std::max<std::size_t>(gaps.size(), 1));
    }
    // Only motors that answered at least once have an entry, so a silent motor lowers this count
    // and drops out of the averages rather than counting as 0.
    const std::size_t answered = window.times.size();
    // With no polling there are no responses to report, only the bridge's idle CPU.
    if (rate == 0) {
        std::printf("idle (no polling), %2d motors:                       bridge CPU %5.1f %%\n",
                    motors, cpu);
        return;
    }
    std::printf(
        "%4d Hz x %2d motors: per motor %7.1f /s (slowest %7.1f, %zu motors answered), "
        "jitter %7.1f us, bridge CPU %5.1f %% (%6.1f us per exchange)\n",
        rate, motors, answered ? rate_sum / answered : 0.0, answered ? slowest : 0.0, answered,
        answered ? jitter_sum / answered : 0.0, cpu, window.cpu_us_per_poll());
}

void print_window(const char* what, const PollingWindow& window)
{
    std::printf("  %-12s %8.0f polls/s   bridge CPU %5.1f %%   %6.1f us per poll\n", what,
                window.polls_per_second(), window.cpu_seconds / window.seconds * 100.0,
                window.cpu_us_per_poll());
}

// Polling beside a flood of strays from another host at the bridge's device sockets, between
// two quiet windows of the same run.
void stray_flood_case(int strays_per_sender)
{
    // 12 motors at 1 kHz each, flooded by 4 senders.
    constexpr int kRate = 1000;
    constexpr int kMotors = 12;
    constexpr int kSenders = 4;
    // A loopback address outside the motors' 127.6.x.x range, so the strays come from an address
    // the bridge polls no motor at.
    const std::string stray_ip = "127.0.0.2";
    PollingBridge polling(case_prefix("strays"), kRate, kMotors);
    if (!polling.started()) {
        std::printf("bridge did not start\n");
        return;
    }
    std::this_thread::sleep_for(500ms);  // warm-up
    // Read after the warm-up, so every motor polled by then has given the address of the bridge
    // socket that polls it.
    const std::vector<sockaddr_in> sockets = polling.device_sockets();
    const PollingWindow before = polling.measure(2s);
    PollingWindow flooded;
    std::size_t strays = 0;
    {
        // The flood lasts 3 s so that it covers the whole 2 s window; it is destroyed at the end
        // of this block, so the last window is quiet again; stop() returns how many strays were
        // sent.
        bench::StrayFlood flood(stray_ip, sockets, kSenders, strays_per_sender, 3s, 10000000);
        flooded = polling.measure(2s);
        strays = flood.stop();
    }
    const PollingWindow after = polling.measure(2s);
    std::printf(
        "\nStrays: %d Hz x %d motors, %d senders on %s flooding the bridge's %zu device sockets "
        "at %d/s each (2 s windows):\n",
        kRate, kMotors, kSenders, stray_ip.c_str(), sockets.size(), strays_per_sender);
    print_window("quiet before", before);
    print_window("flood", flooded);
    print_window("quiet after", after);
    // The quiet baseline is the mean of the windows before and after, so slow drift across the run
    // does not favour either side.
    const double quiet_polls = (before.polls_per_second() + after.polls_per_second()) / 2;
    const double quiet_cpu = (before.cpu_us_per_poll() + after.cpu_us_per_poll()) / 2;
    // Flood against baseline: 11000 polls/s in the flood against a quiet 12000 prints 91.7 %; CPU
    // per poll is given as a multiple of the quiet figure.
    std::printf(
        "  %zu strays sent (%.0f /s); in the flood against the quiet windows: polls %.1f %% "
        "(target >= 90 %%), CPU per poll %.2fx (target <= 1.5x)\n",
        strays, static_cast<double>(strays) / flooded.seconds,
        flooded.polls_per_second() / quiet_polls * 100.0, flooded.cpu_us_per_poll() / quiet_cpu);
}

}  // namespace

int main(int argc, char** argv)
{
    // Line buffering, so each result line is written out as soon as it is complete, even when
    // standard output is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The peer modes come first: Peer re-runs this binary with these arguments.
    if (argc == 3 && std::string(argv[1]) == "echo") {
        return echo(argv[2]);
    }
    if (argc == 3 && std::string(argv[1]) == "udp") {
        return udp_peer(argv[2]);
    }
    if (argc >= 2 && argc <= 3 && std::string(argv[1]) == "strays") {
        // atoi turns a RATE that is not a number into 0.
        stray_flood_case(argc == 3 ? std::atoi(argv[2]) : kStraysPerSender);
        return 0;
    }
    // With no recognised mode, the full run: latency, then idle and polling cases for every rate
    // and motor count, then the stray flood.
    latency_suite();
    std::printf("\nPolling held (2 s window per case; jitter = std. dev. of arrival gaps):\n");
    polling_case(0, 12);
    for (int rate : {100, 500, 1000}) {
        for (int motors : {1, 4, 12, 32}) {
            polling_case(rate, motors);
        }
    }
    stray_flood_case(kStraysPerSender);
    return 0;
}
