// Soak run of a robot's control loop through the bridge, in a private network namespace:
// `bridge_load [SECONDS]` (300 by default). Twelve fake motors polled for PVC state at
// 1 kHz; one client asks every motor for its system state at 100 Hz and sends every motor a
// position at 1 kHz. Two such loops run side by side, each with its own bridge, motors and
// client: one on the transports the DDS layer chooses, one with Fast DDS's builtin
// transports (shared memory and UDPv4, FASTDDS_BUILTIN_TRANSPORTS=DEFAULT). Every 30 s and
// at the end each prints the share of responses the client got and of position requests the
// motors got, request-to-response latency, and the bridge's CPU; asserts nothing.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bench_percentiles.hpp"
#include "control_loop_load.hpp"
#include "process_cpu.hpp"

namespace {

using namespace std::chrono_literals;
using bridge_test::ControlLoopLoad;

constexpr auto kWindow = 30s;

struct Arm {
    const char* label;
    const char* builtin_transports;  // FASTDDS_BUILTIN_TRANSPORTS, or null to leave it unset
    const char* ip_prefix;
    unsigned short json_port;
};

const Arm kArms[] = {
    {"chosen", nullptr, "127.7.1.", 25333},
    {"shm+udp", "DEFAULT", "127.7.2.", 25343},
};

double percent(long part, long whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

// Microseconds as milliseconds, or "n/a" when there were no samples.
std::string milliseconds(double us)
{
    char text[32] = "n/a";
    if (!std::isnan(us)) {
        std::snprintf(text, sizeof text, "%.3f", us / 1000.0);
    }
    return text;
}

// One line for what happened between `from` and `to`.
void print_window(const Arm& arm, const std::string& when, const ControlLoopLoad::Totals& from,
                  const ControlLoopLoad::Totals& to, const ControlLoopLoad::Latencies& latencies,
                  double seconds, double cpu_seconds)
{
    const long states = to.states_sent - from.states_sent;
    const long positions = to.positions_sent - from.positions_sent;
    const long polls = to.polls_at_devices - from.polls_at_devices;
    const long exchanges = polls + (to.positions_at_devices - from.positions_at_devices) +
                           (to.states_answered - from.states_answered);
    const bench::Percentiles state = bench::percentiles(latencies.state);
    const bench::Percentiles position = bench::percentiles(latencies.position);
    std::printf(
        "%-7s %s: SystemState %6.2f %% of %ld, PositionControl %6.2f %% of %ld, "
        "/position_control at devices %6.2f %%, polls %5.0f/s; latency ms p50/p99 "
        "SystemState %s/%s PositionControl %s/%s; bridge CPU %5.1f %% (%.1f us per "
        "exchange)\n",
        arm.label, when.c_str(), percent(to.states_answered - from.states_answered, states), states,
        percent(to.positions_answered - from.positions_answered, positions), positions,
        percent(to.positions_at_devices - from.positions_at_devices, positions), polls / seconds,
        milliseconds(state.p50).c_str(), milliseconds(state.p99).c_str(),
        milliseconds(position.p50).c_str(), milliseconds(position.p99).c_str(),
        100.0 * cpu_seconds / seconds, exchanges > 0 ? cpu_seconds * 1e6 / exchanges : 0.0);
}

void append(std::vector<double>& all, const std::vector<double>& more)
{
    all.insert(all.end(), more.begin(), more.end());
}

int run_arm(const Arm& arm, int seconds)
{
    if (arm.builtin_transports != nullptr) {
        setenv("FASTDDS_BUILTIN_TRANSPORTS", arm.builtin_transports, 1);  // the bridge's too
    }
    ControlLoopLoad load(arm.ip_prefix, arm.json_port,
                         static_cast<unsigned short>(arm.json_port + 1),
                         "soak" + std::to_string(getpid()) + "/");
    if (!load.start()) {
        std::printf("%-7s no bridge or no match with it\n", arm.label);
        return 1;
    }
    const pid_t bridge = load.bridge_pid();
    const auto started = std::chrono::steady_clock::now();
    const ControlLoopLoad::Totals first = load.totals();
    const double first_cpu = bench::cpu_seconds(bridge);
    load.take_latencies();
    ControlLoopLoad::Totals last = first;
    double last_cpu = first_cpu;
    ControlLoopLoad::Latencies all;
    const double window = std::chrono::duration<double>(kWindow).count();
    for (int elapsed = 0; elapsed < seconds;) {
        std::this_thread::sleep_until(started + kWindow * (elapsed / static_cast<int>(window) + 1));
        elapsed += static_cast<int>(window);
        const ControlLoopLoad::Totals now = load.totals();
        const double cpu = bench::cpu_seconds(bridge);
        const ControlLoopLoad::Latencies latencies = load.take_latencies();
        char when[32];
        std::snprintf(when, sizeof when, "t=%4d s", elapsed);
        print_window(arm, when, last, now, latencies, window, cpu - last_cpu);
        append(all.state, latencies.state);
        append(all.position, latencies.position);
        last = now;
        last_cpu = cpu;
    }
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    print_window(arm, "whole ", first, last, all, total, last_cpu - first_cpu);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    std::printf(
        "%d motors polled at %d Hz; per motor SystemState at %d Hz, PositionControl at "
        "%d Hz; \"chosen\": the DDS layer's transports, \"shm+udp\": Fast DDS's builtin "
        "ones\n",
        ControlLoopLoad::kMotors, ControlLoopLoad::kPollFreq,
        1000 / ControlLoopLoad::kPositionRoundsPerState, 1000);
    std::vector<pid_t> children;
    for (const Arm& arm : kArms) {
        const pid_t child = fork();
        if (child == 0) {
            _exit(run_arm(arm, seconds));
        }
        children.push_back(child);
    }
    int failed = 0;
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    return failed == 0 ? 0 : 1;
}
