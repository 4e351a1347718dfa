/*
 * Reads an IMU over a serial line and answers each exchange with a JSON text of its 0x91 readings.
 * init opens and configures the port from the entry's "serial_port", "baud_rate" and
 * "sleep_microseconds". exchange, under one mutex, reads up to five chunks with a pause after
 * each, feeding the bytes to a fresh decoder until a frame decodes. The "OK" and "Error" answers
 * are built from one key list, so both carry the same keys.
 */
#include "imu_instance.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "imu_dec.hpp"
#include "json_member_reader.hpp"
#include "serial_port.hpp"

namespace {

// Sleeps the whole time, resuming after interruptions.
void sleep_microseconds(int microseconds)
{
    // The pause is split into seconds and nanoseconds: 1500000 gives 1 s and 500000000 ns.
    timespec left{microseconds / 1000000, static_cast<long>(microseconds % 1000000) * 1000};
    // nanosleep stores the remaining time in left, so after a signal only the rest is slept.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

Json::Value real(float value) { return Json::Value(static_cast<double>(value)); }

// The answer's numbers, each once: put(key, its value in r, its value in the "Error" answer).
template <typename Put>
void for_each_number(const imu_hi91_record& r, Put put)
{
    const Json::Value zero(0.0);
    put("temperature", Json::Value(static_cast<int>(r.temperature)), zero);
    put("pressure", real(r.pressure), zero);
    put("system_time_ms", Json::Value(static_cast<Json::UInt>(r.system_time)), Json::Value(0));
    // Milliseconds to seconds: 1500 gives 1.5.
    put("sync_time", real(static_cast<float>(r.sync_time) / 1000.0f), zero);
    put("roll", real(r.roll), zero);
    put("pitch", real(r.pitch), zero);
    put("yaw", real(r.yaw), zero);
    const char* axes[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        put(std::string("acceleration_") + axes[i], real(r.acc[i]), zero);
        put(std::string("gyroscope_") + axes[i], real(r.gyr[i]), zero);
        put(std::string("magnetometer_") + axes[i], real(r.mag[i]), zero);
    }
    const char* quaternion_keys[] = {"quaternion_w", "quaternion_x", "quaternion_y",
                                     "quaternion_z"};
    for (int i = 0; i < 4; ++i) {
        put(quaternion_keys[i], real(r.quat[i]), zero);
    }
}

// The "OK" answer from a decoded record, or the "Error" answer without one.
std::string answer(const imu_hi91_record* record)
{
    Json::Value answer;
    answer["status"] = record != nullptr ? "OK" : "Error";
    answer["frame_type"] = "HI91";
    for_each_number(record != nullptr ? *record : imu_hi91_record{},
                    [&](const std::string& key, const Json::Value& ok, const Json::Value& error) {
                        answer[key] = record != nullptr ? ok : error;
                    });
    Json::FastWriter writer;
    return writer.write(answer);
}

std::string frame_answer(const imu_hi91_record& record) { return answer(&record); }

std::string error_answer() { return answer(nullptr); }

}  // namespace

IMUInstance::~IMUInstance()
{
    if (serial_fd_ >= 0) {
        serial_port_close(serial_fd_);
        serial_fd_ = -1;
    }
}

bool IMUInstance::init(const Json::Value& config)
{
    Json::MemberReader entry(config);
    const std::string serial_port = entry.get_exact_string("serial_port");
    const int baud_rate = entry.get_exact_int("baud_rate");
    sleep_microseconds_ = entry.get_exact_int("sleep_microseconds");
    // The reader collects errors, so all three members are read before one check.
    if (!entry.ok()) {
        std::printf("Invalid device entry [%s]: %s\n", name_.c_str(), entry.error().c_str());
        return false;
    }
    // A negative value passes and means no pause, as exchange sleeps only above zero.
    if (sleep_microseconds_ > longest_sleep_microseconds) {
        std::printf("Invalid device entry [%s]: member \"sleep_microseconds\" is above %d\n",
                    name_.c_str(), longest_sleep_microseconds);
        return false;
    }
    serial_fd_ = serial_port_open(serial_port.c_str());
    if (serial_fd_ < 0) {
        return false;
    }
    return serial_port_configure(serial_fd_, baud_rate) >= 0;
}

void IMUInstance::exchange(const std::string&, UDPProtocol, std::string& reply)
{
    std::lock_guard<std::mutex> lock(exchange_mutex_);
    // Checked after taking the lock, so exchanges queued behind a running one end without touching
    // the line.
    if (exchanges_stopped_) {
        reply.clear();
        return;
    }
    // A new decoder each time: a frame begun in an earlier exchange's bytes is not completed here.
    imu_decoder_state state{};
    for (int round = 0; round < read_rounds; ++round) {
        unsigned char bytes[read_size];
        const ssize_t count = read(serial_fd_, bytes, sizeof bytes);
        for (ssize_t i = 0; i < count; ++i) {
            // The first good frame ends the exchange; later bytes of that read are dropped.
            if (imu_input(&state, bytes[i]) == 1) {
                reply = frame_answer(state.hi91);
                return;
            }
        }
        if (sleep_microseconds_ > 0) {
            sleep_microseconds(sleep_microseconds_);
        }
    }
    // Five rounds passed with no frame that decoded.
    reply = error_answer();
}
