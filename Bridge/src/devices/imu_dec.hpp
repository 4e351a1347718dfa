#pragma once
// Decoder of the IMU's frames: 0x5A 0xA5, payload length (uint16, at most 128), CRC-16/XMODEM
// of every other frame byte (uint16), payload of data items; all little-endian.

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian images");

// Byte images of the items 0x91, 0x92 and 0x81. A record is present when tag holds its tag.
struct __attribute__((packed)) imu_hi91_record {
    uint8_t tag;
    uint16_t sync_time;  // ms
    int8_t temperature;
    float pressure;
    uint32_t system_time;  // ms
    float acc[3];          // g
    float gyr[3];          // deg/s
    float mag[3];          // uT
    float roll;            // deg
    float pitch;
    float yaw;
    float quat[4];  // w, x, y, z
};

struct __attribute__((packed)) imu_hi92_record {
    uint8_t tag;
    uint8_t reserved_1[2];
    int8_t temperature;
    uint16_t sync_time;  // ms
    uint8_t reserved_6[4];
    int16_t gyr[3];  // x 0.05729578018188477 deg/s
    int16_t acc[3];  // x 0.0048828 m/s^2
    int16_t mag[3];  // x 0.030517 uT
    int32_t roll;    // x 0.001 deg
    int32_t pitch;
    int32_t yaw;
    uint8_t reserved_40[8];
};

struct __attribute__((packed)) imu_hi81_record {
    uint8_t tag;
    uint8_t reserved_1[11];
    int16_t gyr[3];  // x 0.05729578018188477 deg/s
    int16_t acc[3];  // x 0.0048828 m/s^2
    int16_t mag[3];  // x 0.030517 uT
    uint8_t reserved_30[12];
    int16_t roll;   // x 0.01 deg
    int16_t pitch;  // x 0.01 deg
    uint16_t yaw;   // x 0.01 deg
    uint8_t reserved_48[8];
    int32_t longitude;  // x 1e-7 deg
    int32_t latitude;   // x 1e-7 deg
    int32_t height;     // x 0.001 m
    uint8_t reserved_68[2];
    uint8_t solq_pos;
    uint8_t satellites;
    uint8_t reserved_72[32];
};

static_assert(sizeof(imu_hi91_record) == 76 && sizeof(imu_hi92_record) == 48 &&
                  sizeof(imu_hi81_record) == 104,
              "item layouts");

constexpr int imu_max_payload = 128;
constexpr int imu_header_size = 6;

// Zero it before the first byte; all decoding state lives here.
struct imu_decoder_state {
    int byte_count;      // bytes of the current frame in frame_buffer; 0 while hunting
    int payload_length;  // valid from the frame's sixth byte on
    uint8_t frame_buffer[imu_header_size + imu_max_payload];
    imu_hi91_record hi91;
    imu_hi92_record hi92;
    imu_hi81_record hi81;
};

// Feeds one byte: 1 when it completed a frame with a good CRC (its items are decoded into
// the records), -1 when it made the decoder reject a frame, 0 otherwise.
int imu_input(imu_decoder_state* state, uint8_t byte);

// Text lines of the present records; writes at most size bytes, terminated when size > 0,
// and returns the number of characters written before the terminating zero.
int imu_dump_packet(const imu_decoder_state* state, char* buffer, size_t size);

// CRC-16/XMODEM, bit by bit, continuing from crc.
uint16_t imu_crc16(uint16_t crc, const uint8_t* data, size_t length);
