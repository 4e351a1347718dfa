/*
 * Builds raw byte strings for IMU decoder tests. imu_frame wraps a payload in two sync bytes, a
 * two-byte length and a CRC. record_bytes copies a record struct's memory, int16_item packs a tag
 * with three 16-bit readings, and sample_hi91 fills an HI91 record with readings derived from one
 * base value.
 */
#pragma once
// Building IMU frames and items for tests and benchmarks.

#include <cstring>
#include <string>

#include "imu_dec.hpp"

namespace devices_test {

using Bytes = std::string;

// 0x5A 0xA5, the length, the CRC of every other byte, the payload.
inline Bytes imu_frame(const Bytes& payload)
{
    // The length takes two bytes, low byte first: a 300-byte payload gives 0x2C then 0x01.
    Bytes frame = {'\x5A', '\xA5', static_cast<char>(payload.size() & 0xFF),
                   static_cast<char>(payload.size() >> 8)};
    // The CRC runs over the four header bytes, then continues from that result over the payload,
    // so it covers every byte but itself, even though it sits between header and payload.
    uint16_t crc = imu_crc16(0, reinterpret_cast<const uint8_t*>(frame.data()), 4);
    crc = imu_crc16(crc, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    frame += static_cast<char>(crc & 0xFF);
    frame += static_cast<char>(crc >> 8);
    return frame + payload;
}

template <typename Record>
Bytes record_bytes(const Record& record)
{
    // Copies the object's bytes in memory order, padding included, so the record's layout decides
    // what the test frame holds.
    return Bytes(reinterpret_cast<const char*>(&record), sizeof record);
}

inline Bytes int16_item(uint8_t tag, int16_t a, int16_t b, int16_t c)
{
    Bytes item(1, static_cast<char>(tag));
    for (int16_t v : {a, b, c}) {
        // Each reading is appended as two bytes in host byte order.
        item.append(reinterpret_cast<const char*>(&v), 2);
    }
    return item;
}

// An HI91 item with distinct readings.
inline imu_hi91_record sample_hi91(float base = 1.0f)
{
    imu_hi91_record r{};
    r.tag = 0x91;
    r.sync_time = 1500;
    r.temperature = -12;
    r.pressure = 101325.5f;
    r.system_time = 3000000000u;
    for (int i = 0; i < 3; ++i) {
        // Readings differ per axis so a swapped or repeated axis shows up; with base 1, acc is 1,
        // 1.25, 1.5 and gyr is 10, 11, 12.
        r.acc[i] = base + 0.25f * i;
        r.gyr[i] = base * 10 + i;
        r.mag[i] = -base - i;
    }
    r.roll = base + 0.5f;
    r.pitch = -base;
    r.yaw = 180.25f;
    r.quat[0] = 1.0f;
    r.quat[1] = 0.5f;
    r.quat[2] = -0.5f;
    r.quat[3] = 0.125f;
    return r;
}

}  // namespace devices_test
