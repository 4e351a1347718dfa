/*
 * Runs the bridge as a child process against twelve fake motors and one DDS client, to measure
 * traffic and response times under a control-loop load. The constructor builds the devices and the
 * bridge's JSON configuration. start() waits for the bridge, makes the client's two response
 * readers and two request writers, and launches the sender thread. The sender, the devices' script
 * and the two response callbacks all update shared atomic counters, and the callbacks time each
 * response against send stamps kept by the sender. totals() and take_latencies() can be read from
 * another thread while the load runs, and the destructor stops the sender before it tears down the
 * rest.
 */
#pragma once
// A robot's control loop against the real bridge: twelve fake motors polled for PVC state at
// 1 kHz, and one client that asks every motor for its system state at 100 Hz and sends every
// motor a position at 1 kHz. Counts what is sent, what the devices get and what comes back,
// and times each response from its request.

#include <time.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge_process.hpp"
#include "dds/talvora_pub_sub_types.hpp"
#include "dds_client.hpp"
#include "fake_device.hpp"

namespace bridge_test {

// Holds the motors, the bridge, the client's endpoints and every counter, so that the scripts and
// callbacks can capture `this`; it must outlive all of them.
class ControlLoopLoad {
public:
    static constexpr int kMotors = 12;
    // Only the bridge's PVCStateWorker gets this as its request_freq; the sender's 1 ms period is
    // written into send() separately.
    static constexpr int kPollFreq = 1000;
    static constexpr int kPositionRoundsPerState = 10;  // positions at 1 kHz, states at 100 Hz

    // A plain copy of the atomic counters, taken by totals().
    struct Totals {
        long states_sent = 0, states_answered = 0;
        // Comparing positions_sent, positions_at_devices and positions_answered separates the
        // client-to-device leg from the device-to-client leg.
        long positions_sent = 0, positions_answered = 0, positions_at_devices = 0;
        // Counts every datagram the script recognises as neither a position nor a state request,
        // i.e. the bridge's own polling.
        long polls_at_devices = 0;
    };

    // Request-to-response times in microseconds.
    struct Latencies {
        // Appended by record() under latency_mutex_ and emptied by take_latencies().
        std::vector<double> state, position;
    };

    // The motors answer on ip_prefix + "1" .. ip_prefix + "12".
    ControlLoopLoad(const std::string& ip_prefix, unsigned short json_port,
                    unsigned short binary_port, const std::string& topic_prefix)
    {
        // Accumulates the entries of the configuration's "devices" object.
        std::string devices;
        for (int i = 0; i < kMotors; ++i) {
            // Addresses start at 1 while names start at 0: motor i = 0 is "m0" at ip_prefix + "1".
            const std::string ip = ip_prefix + std::to_string(i + 1);
            // Every device gets the same script, which captures `this`, so all twelve feed the
            // same counters.
            motors_.push_back(std::make_unique<bridge_demo::FakeDevice>(ip, json_port, binary_port,
                                                                        motor_script()));
            // A comma goes before every entry except the first.
            devices += (i ? ", " : "") + ("\"" + motor_name(i) +
                                          "\": {\"type\": \"MotorV2\", \"ip\": \"" + ip + "\"}");
        }
        // Three workers on topics "pvc", "state" and "position"; only the PVC worker has a
        // request_freq.
        bridge_ = std::make_unique<BridgeProcess>(
            "{\"protocol_json_port\": " + std::to_string(json_port) +
            ", \"protocol_fastbinary_port\": " + std::to_string(binary_port) +
            ", \"topic_prefix\": \"" + topic_prefix + "\", \"devices\": {" + devices +
            "}, \"workers\": [{\"name\": \"PVCStateWorker\", \"topic\": \"pvc\", "
            "\"request_freq\": " +
            std::to_string(kPollFreq) +
            "}, {\"name\": \"SystemStateWorker\", \"topic\": \"state\"}, "
            "{\"name\": \"PositionControlWorker\", \"topic\": \"position\"}]}");
        // start() appends names such as "state/response" directly, so the prefix needs its own
        // trailing separator.
        topic_prefix_ = topic_prefix;
    }

    // Callbacks and scripts use the counters: their senders go first.
    ~ControlLoopLoad()
    {
        // The sender checks stop_ once per round and uses the publishers, so it is joined before
        // they are released.
        stop_ = true;
        if (sender_.joinable()) {
            sender_.join();
        }
        states_.reset();
        positions_.reset();
        // The bridge is what sends the devices datagrams, so it goes before the motors whose
        // scripts count them.
        bridge_.reset();
        motors_.clear();
    }

    // Waits for the bridge and for its endpoints, then starts sending; false when either
    // does not come.
    bool start()
    {
        // A false return here leaves the endpoints unmade; the destructor copes with that, since
        // it only resets and checks joinable.
        if (!bridge_->wait_for_line("Application has running...", std::chrono::seconds(30))) {
            return false;
        }
        // client_context() returns null when the DDS context fails to initialise.
        context_ = client_context();
        if (!context_) {
            return false;
        }
        // The response readers are made before the request writers, so they already exist when the
        // first request goes out.
        states_ = korvix::dds::create_dds_subscriber<Talvora::SystemStateResponsePubSubType>(
            context_, topic_prefix_ + "state/response",
            [this](const Talvora::SystemStateResponse& r) { on_state(r); }, true, 20000);
        positions_ = korvix::dds::create_dds_subscriber<Talvora::PositionControlResponsePubSubType>(
            context_, topic_prefix_ + "position/response",
            [this](const Talvora::PositionControlResponse& r) { on_position(r); }, true, 20000);
        state_requests_ = korvix::dds::create_dds_publisher<Talvora::SystemStateRequestPubSubType>(
            context_, topic_prefix_ + "state/request", true, 20000);
        position_requests_ =
            korvix::dds::create_dds_publisher<Talvora::PositionControlRequestPubSubType>(
                context_, topic_prefix_ + "position/request", true, 20000);
        // send() dereferences both publishers without checks, so the thread may only start once
        // all four exist.
        if (!states_ || !positions_ || !state_requests_ || !position_requests_) {
            return false;
        }
        sender_ = std::thread([this] { send(); });
        return true;
    }

    Totals totals() const
    {
        // Each counter is loaded on its own, so the snapshot is not taken at one instant; a count
        // can move between two loads.
        Totals t;
        t.states_sent = states_sent_;
        t.states_answered = states_answered_;
        t.positions_sent = positions_sent_;
        t.positions_answered = positions_answered_;
        t.positions_at_devices = positions_at_devices_;
        t.polls_at_devices = polls_at_devices_;
        return t;
    }

    // The times of the responses since the last call.
    Latencies take_latencies()
    {
        // Swapping in empty vectors hands back only the samples since the previous call and keeps
        // a long run from growing them without bound.
        std::lock_guard<std::mutex> lock(latency_mutex_);
        return std::exchange(latencies_, {});
    }

    pid_t bridge_pid() const { return bridge_->pid(); }

private:
    // Used both as the configuration's device key and as request target; on_state reads the number
    // after the first character back out of the response's source.
    static std::string motor_name(int i) { return "m" + std::to_string(i); }

    // Send and receive stamps both come from this monotonic clock, so their difference is a
    // duration; e.g. 2 s and 5 ns gives 2000000005.
    static long long now_ns()
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1000000000LL + now.tv_nsec;
    }

    // Position replies echo the request's position, which numbers its round.
    bridge_demo::FakeDevice::Script motor_script()
    {
        // Classifies each datagram by a substring search of its raw text, not by parsing it.
        return [this](const bridge_demo::Datagram& datagram) -> std::optional<std::string> {
            const std::string& bytes = datagram.bytes;
            if (bytes.find("\"/position_control\"") != std::string::npos) {
                ++positions_at_devices_;
                // 11 is the length of "position": with its quotes and colon; the value runs to the
                // next comma, so a request containing "position":42.0, is answered with position
                // 42.0.
                const std::size_t at = bytes.find("\"position\":") + 11;
                return "{\"status\":\"OK\",\"position\":" +
                       bytes.substr(at, bytes.find(',', at) - at) +
                       ",\"velocity\":0,\"current\":0,\"current_id\":1}";
            }
            if (bytes.find("\"/state\"") != std::string::npos) {
                return std::string(R"({"status":"OK","state":5})");
            }
            // This is the fall-through, so any datagram that is neither of the two above counts as
            // a poll.
            ++polls_at_devices_;
            return std::string(R"({"status":"OK","position":1.5,"velocity":-2,"current":0.25})");
        };
    }

    // Keeps an absolute 1 ms schedule: adding to `next`, rather than sleeping 1 ms each time,
    // stops the time spent publishing from adding up into drift.
    void send()
    {
        using namespace std::chrono;
        auto next = steady_clock::now();
        for (long round = 1; !stop_; ++round) {
            next += milliseconds(1);
            // More than 10 ms late, the schedule restarts from now instead of sending the missed
            // rounds back to back.
            if (steady_clock::now() > next + milliseconds(10)) {
                next = steady_clock::now();  // fell behind: carry on, make nothing up
            }
            std::this_thread::sleep_until(next);
            // The slot is stamped before any request of this round is published, so a fast
            // response already finds its stamp; with 4096 slots a slot is reused after about 4 s
            // at 1 kHz.
            Slot& slot = rounds_[static_cast<std::size_t>(round) % rounds_.size()];
            slot.sent_ns = now_ns();
            slot.round = round;
            for (int i = 0; i < kMotors; ++i) {
                Talvora::PositionControlRequest position;
                position.target = motor_name(i);
                // The round number travels as the position, which the script echoes; a float holds
                // every integer exactly up to 16777216, about 4.6 hours of rounds.
                position.position = static_cast<float>(round);
                position_requests_->publish_message(position);
                ++positions_sent_;
            }
            // Every tenth round, i.e. 100 Hz at the 1 kHz schedule.
            if (round % kPositionRoundsPerState == 0) {
                for (int i = 0; i < kMotors; ++i) {
                    Talvora::SystemStateRequest state;
                    state.target = motor_name(i);
                    // Each motor's stamp is overwritten at every state round, so a response
                    // arriving after the next request is timed from the newer one.
                    state_sent_ns_[static_cast<std::size_t>(i)] = now_ns();
                    state_requests_->publish_message(state);
                    ++states_sent_;
                }
            }
            // About once a second; the script has already counted what the devices received.
            if (round % 1000 == 0) {
                for (const auto& motor : motors_) {
                    motor->forget_received();  // counted by the script; a soak would fill memory
                }
            }
        }
    }

    void on_state(const Talvora::SystemStateResponse& response)
    {
        // Counted before the source is checked, so responses with an unusable source still count
        // as answered.
        ++states_answered_;
        // Skips the leading "m" of motor_name: "m7" gives 7.
        const int motor = std::atoi(response.source.c_str() + 1);
        // Keeps the index inside state_sent_ns_.
        if (motor < 0 || motor >= kMotors) {
            return;
        }
        record(latencies_.state, state_sent_ns_[static_cast<std::size_t>(motor)]);
    }

    void on_position(const Talvora::PositionControlResponse& response)
    {
        ++positions_answered_;
        // Recovers the round from the echoed position; e.g. position 5000 maps to slot 5000 % 4096
        // = 904.
        const long round = static_cast<long>(response.position);
        const Slot& slot = rounds_[static_cast<std::size_t>(round) % rounds_.size()];
        // A slot reused by a later round no longer matches, so that response is counted but not
        // timed.
        if (slot.round == round) {
            record(latencies_.position, slot.sent_ns);
        }
    }

    void record(std::vector<double>& samples, long long sent_ns)
    {
        // The elapsed time is taken before locking, so waiting for the mutex is not part of the
        // sample; 1500000 ns gives 1500 us.
        const double us = static_cast<double>(now_ns() - sent_ns) / 1000.0;
        std::lock_guard<std::mutex> lock(latency_mutex_);
        samples.push_back(us);
    }

    // Written by the sender thread and read by the response callbacks, hence atomics.
    struct Slot {
        std::atomic<long long> sent_ns{0};
        std::atomic<long> round{0};
    };

    std::vector<std::unique_ptr<bridge_demo::FakeDevice>> motors_;
    std::unique_ptr<BridgeProcess> bridge_;
    std::string topic_prefix_;
    std::shared_ptr<korvix::dds::Context> context_;
    std::shared_ptr<korvix::dds::SubscriberInstance<Talvora::SystemStateResponsePubSubType>>
        states_;
    std::shared_ptr<korvix::dds::SubscriberInstance<Talvora::PositionControlResponsePubSubType>>
        positions_;
    std::shared_ptr<korvix::dds::PublisherInstance<Talvora::SystemStateRequestPubSubType>>
        state_requests_;
    std::shared_ptr<korvix::dds::PublisherInstance<Talvora::PositionControlRequestPubSubType>>
        position_requests_;
    // Indexed by round modulo its size; see send() and on_position().
    std::array<Slot, 4096> rounds_;
    // Indexed by motor number, as on_state parses it from the source.
    std::array<std::atomic<long long>, kMotors> state_sent_ns_{};
    std::atomic<long> states_sent_{0}, states_answered_{0};
    std::atomic<long> positions_sent_{0}, positions_answered_{0}, positions_at_devices_{0};
    std::atomic<long> polls_at_devices_{0};
    std::mutex latency_mutex_;
    Latencies latencies_;
    std::atomic<bool> stop_{false};
    std::thread sender_;
};

}  // namespace bridge_test
