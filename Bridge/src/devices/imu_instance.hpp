#pragma once
// The IMU on a serial line: each exchange reads the line until a frame decodes and answers
// with a JSON text of its readings.

#include <atomic>
#include <mutex>

#include "device_instance.hpp"

class IMUInstance : public DeviceInstance {
public:
    ~IMUInstance() override;
    const char* type() const override { return "IMU"; }
    // data and protocol are not used.
    void exchange(const std::string& data, UDPProtocol protocol, std::string& reply) override;
    void stop_exchanges() override { exchanges_stopped_ = true; }
    bool init(const Json::Value& config) override;

    static constexpr int read_rounds = 5;
    // A larger pause is refused: an exchange holds the line's lock for five of them.
    static constexpr int longest_sleep_microseconds = 1000000;
    static constexpr size_t read_size = 2048;

private:
    int serial_fd_ = -1;
    int sleep_microseconds_ = 0;
    std::mutex exchange_mutex_;
    std::atomic<bool> exchanges_stopped_{false};
};
