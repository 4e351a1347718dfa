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
    timespec left{microseconds / 1000000, static_cast<long>(microseconds % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::string answer_text(const Json::Value& answer)
{
    Json::FastWriter writer;
    return writer.write(answer);
}

std::string frame_answer(const imu_hi91_record& r)
{
    Json::Value answer;
    answer["status"] = "OK";
    answer["frame_type"] = "HI91";
    answer["temperature"] = static_cast<int>(r.temperature);
    answer["pressure"] = static_cast<double>(r.pressure);
    answer["system_time_ms"] = static_cast<Json::UInt>(r.system_time);
    answer["sync_time"] = static_cast<double>(static_cast<float>(r.sync_time) / 1000.0f);
    answer["roll"] = static_cast<double>(r.roll);
    answer["pitch"] = static_cast<double>(r.pitch);
    answer["yaw"] = static_cast<double>(r.yaw);
    const char* axes[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        answer[std::string("acceleration_") + axes[i]] = static_cast<double>(r.acc[i]);
        answer[std::string("gyroscope_") + axes[i]] = static_cast<double>(r.gyr[i]);
        answer[std::string("magnetometer_") + axes[i]] = static_cast<double>(r.mag[i]);
    }
    const char* quaternion_keys[] = {"quaternion_w", "quaternion_x", "quaternion_y",
                                     "quaternion_z"};
    for (int i = 0; i < 4; ++i) {
        answer[quaternion_keys[i]] = static_cast<double>(r.quat[i]);
    }
    return answer_text(answer);
}

std::string error_answer()
{
    Json::Value answer;
    answer["status"] = "Error";
    answer["frame_type"] = "HI91";
    answer["system_time_ms"] = 0;
    for (const char* key :
         {"temperature", "pressure", "sync_time", "roll", "pitch", "yaw", "acceleration_x",
          "acceleration_y", "acceleration_z", "gyroscope_x", "gyroscope_y", "gyroscope_z",
          "magnetometer_x", "magnetometer_y", "magnetometer_z", "quaternion_w", "quaternion_x",
          "quaternion_y", "quaternion_z"}) {
        answer[key] = 0.0;
    }
    return answer_text(answer);
}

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
    const std::string serial_port = entry.get_string("serial_port");
    const int baud_rate = entry.get_int("baud_rate");
    sleep_microseconds_ = entry.get_int("sleep_microseconds");
    if (!entry.ok()) {
        std::printf("Invalid device entry [%s]: %s\n", name_.c_str(), entry.error().c_str());
        return false;
    }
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

std::string IMUInstance::sendrecv(const std::string&, UDPProtocol)
{
    std::lock_guard<std::mutex> lock(exchange_mutex_);
    imu_decoder_state state{};
    for (int round = 0; round < read_rounds; ++round) {
        unsigned char bytes[read_size];
        const ssize_t count = read(serial_fd_, bytes, sizeof bytes);
        for (ssize_t i = 0; i < count; ++i) {
            if (imu_input(&state, bytes[i]) == 1) {
                return frame_answer(state.hi91);
            }
        }
        if (sleep_microseconds_ > 0) {
            sleep_microseconds(sleep_microseconds_);
        }
    }
    return error_answer();
}
