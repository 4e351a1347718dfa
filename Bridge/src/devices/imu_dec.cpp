/*
 * Turns a stream of IMU serial bytes into decoded records and formats those records as text.
 * imu_input is fed one byte at a time: it hunts for the 0x5A 0xA5 sync pair and collects the
 * six-byte header and the payload in the state's frame buffer. It then checks the CRC and walks
 * the payload's items, copying whole 0x91, 0x92 and 0x81 items into their records and merging
 * short items into the 0x91 record. imu_dump_packet later prints whichever records the last frame
 * marked present.
 */
#include "imu_dec.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// memcpy reads values at any offset, since items sit unaligned inside the frame.
int16_t read_int16(const uint8_t* p)
{
    int16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

float read_float32(const uint8_t* p)
{
    float value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The i-th of the three int16 values of a short item, divided in single precision.
float scaled_component(const uint8_t* item, int i, float divisor)
{
    // Component i lies after the tag at bytes 1+2i and 2+2i; a raw 981 divided by 1000 gives
    // 0.981.
    return read_int16(item + 1 + 2 * i) / divisor;
}

// Length of the item that begins with tag, its tag included.
int item_length(uint8_t tag)
{
    // An unknown tag counts as one byte, so the walk steps over it and reads the next byte as a
    // tag.
    switch (tag) {
        case 0x81:
            return sizeof(imu_hi81_record);
        case 0x90:
            return 2;
        case 0x91:
            return sizeof(imu_hi91_record);
        case 0x92:
            return sizeof(imu_hi92_record);
        case 0xA0:
        case 0xA1:
        case 0xB0:
        case 0xB1:
        case 0xC0:
        case 0xD0:
            return 7;
        case 0xD1:
            return 17;
        case 0xF0:
            return 5;
        default:
            return 1;
    }
}

void decode_item(imu_decoder_state* state, const uint8_t* item)
{
    imu_hi91_record& hi91 = state->hi91;
    const uint8_t tag = item[0];
    switch (tag) {
        case 0x81:
            std::memcpy(&state->hi81, item, sizeof state->hi81);
            return;
        case 0x91:
            std::memcpy(&hi91, item, sizeof hi91);
            return;
        case 0x92:
            std::memcpy(&state->hi92, item, sizeof state->hi92);
            return;
        case 0xA0:
        case 0xA1:
            for (int i = 0; i < 3; ++i) {
                hi91.acc[i] = scaled_component(item, i, 1000.0f);
            }
            break;
        case 0xB0:
        case 0xB1:
            for (int i = 0; i < 3; ++i) {
                hi91.gyr[i] = scaled_component(item, i, 10.0f);
            }
            break;
        case 0xC0:
            for (int i = 0; i < 3; ++i) {
                hi91.mag[i] = scaled_component(item, i, 10.0f);
            }
            break;
        case 0xD0:
            // Pitch and roll are in hundredths of a degree, yaw in tenths: raw -1234 gives -12.34
            // for pitch but -123.4 for yaw.
            hi91.pitch = read_int16(item + 1) / 100.0f;
            hi91.roll = read_int16(item + 3) / 100.0f;
            hi91.yaw = read_int16(item + 5) / 10.0f;
            break;
        case 0xD1:
            for (int i = 0; i < 4; ++i) {
                hi91.quat[i] = read_float32(item + 1 + 4 * i);
            }
            break;
        case 0xF0:
            hi91.pressure = read_float32(item + 1);
            break;
        // Tags without a case, such as 0x90, change nothing and do not mark the 0x91 record
        // present.
        default:
            return;
    }
    // Only short items reach this line; it marks the 0x91 record present, although its other
    // fields may still hold values from earlier frames.
    hi91.tag = 0x91;
}

void decode_payload(imu_decoder_state* state)
{
    // Tags are cleared so only records touched by this frame count as present; their other fields
    // are kept.
    state->hi91.tag = 0;
    state->hi92.tag = 0;
    state->hi81.tag = 0;
    const uint8_t* payload = state->frame_buffer + imu_header_size;
    int offset = 0;
    while (offset < state->payload_length) {
        const int length = item_length(payload[offset]);
        if (offset + length > state->payload_length) {
            return;  // a truncated item ends the payload
        }
        decode_item(state, payload + offset);
        offset += length;
    }
}

}  // namespace

uint16_t imu_crc16(uint16_t crc, const uint8_t* data, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        // Each byte enters the high bits and is shifted out most significant bit first through
        // polynomial 0x1021.
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

int imu_input(imu_decoder_state* state, uint8_t byte)
{
    uint8_t* frame = state->frame_buffer;
    if (state->byte_count == 0) {
        // While hunting, the first two buffer bytes act as a sliding window over the last two
        // bytes received.
        frame[0] = frame[1];
        frame[1] = byte;
        if (frame[0] == 0x5A && frame[1] == 0xA5) {
            state->byte_count = 2;
        }
        return 0;
    }
    frame[state->byte_count++] = byte;
    if (state->byte_count == imu_header_size) {
        // Little-endian length: bytes 0x4C 0x00 give 76.
        state->payload_length = frame[2] | (frame[3] << 8);
        if (state->payload_length > imu_max_payload) {
            // An impossible length drops the frame and resumes hunting from the next byte.
            state->byte_count = 0;
            return -1;
        }
    }
    // A zero-length payload completes the frame at the header itself.
    if (state->byte_count < imu_header_size ||
        state->byte_count < state->payload_length + imu_header_size) {
        return 0;
    }
    // Reset before the CRC test, so hunting restarts whether or not the frame is accepted.
    state->byte_count = 0;
    // The CRC covers the sync and length bytes and the payload, skipping its own two bytes at
    // offsets 4 and 5.
    uint16_t crc = imu_crc16(0, frame, 4);
    crc = imu_crc16(crc, frame + imu_header_size, state->payload_length);
    if (crc != (frame[4] | (frame[5] << 8))) {
        return -1;
    }
    decode_payload(state);
    return 1;
}

namespace {

// Appends formatted lines to a buffer of fixed size, never past it, always terminated.
class DumpWriter {
public:
    DumpWriter(char* buffer, size_t size) : buffer_(buffer), size_(size)
    {
        if (size_ > 0) {
            buffer_[0] = '\0';
        }
    }

    __attribute__((format(printf, 2, 3))) void line(const char* format, ...)
    {
        // Once length_ reaches size_-1 the buffer is full; with size 0 nothing is ever written.
        if (length_ + 1 >= size_) {
            return;  // full
        }
        va_list args;
        va_start(args, format);
        const int written = std::vsnprintf(buffer_ + length_, size_ - length_, format, args);
        va_end(args);
        if (written < 0) {
            return;
        }
        // vsnprintf returns the untruncated length, so it is clamped to the terminator's place:
        // with size 10, a 15-character line leaves length 9.
        length_ = std::min(length_ + static_cast<size_t>(written), size_ - 1);
    }

    int length() const { return static_cast<int>(length_); }

private:
    char* buffer_;
    size_t size_;
    size_t length_ = 0;
};

void dump_triple(DumpWriter& out, const char* label, double x, double y, double z)
{
    out.line("%-16s%.3f %.3f %.3f\r\n", label, x, y, z);
}

void dump_hi91(DumpWriter& out, const imu_hi91_record& r)
{
    out.line("%-16s0x%X\r\n", "tag:", r.tag);
    out.line("%-16s%d\r\n", "sync_time(ms):", r.sync_time);
    // The 0x91 record holds g; multiplying by 9.8 prints m/s^2.
    dump_triple(out, "acc(m/s^(2)):", r.acc[0] * 9.8f, r.acc[1] * 9.8f, r.acc[2] * 9.8f);
    dump_triple(out, "gyr(deg/s):", r.gyr[0], r.gyr[1], r.gyr[2]);
    dump_triple(out, "mag(uT):", r.mag[0], r.mag[1], r.mag[2]);
    dump_triple(out, "Roll/Pitch/Yaw(deg):", r.roll, r.pitch, r.yaw);
    out.line("%-16s%u\r\n", "timestamp(ms):", r.system_time);
}

// Scales of the int16 fields of the 0x92 and 0x81 records, as given beside those fields.
constexpr double gyr_scale = 0.05729578018188477;
constexpr double acc_scale = 0.0048828;
constexpr double mag_scale = 0.030517;

template <typename Record>
void dump_scaled_motion(DumpWriter& out, const Record& r)
{
    dump_triple(out, "acc(m/s^(2)):", r.acc[0] * acc_scale, r.acc[1] * acc_scale,
                r.acc[2] * acc_scale);
    dump_triple(out, "gyr(deg/s):", r.gyr[0] * gyr_scale, r.gyr[1] * gyr_scale,
                r.gyr[2] * gyr_scale);
    dump_triple(out, "mag(uT):", r.mag[0] * mag_scale, r.mag[1] * mag_scale, r.mag[2] * mag_scale);
}

void dump_hi92(DumpWriter& out, const imu_hi92_record& r)
{
    out.line("%-16s0x%X\r\n", "tag:", r.tag);
    out.line("%-16s%d\r\n", "temperature", r.temperature);
    out.line("%-16s%d\r\n", "sync_time(ms):", r.sync_time);
    dump_scaled_motion(out, r);
    // The 0x92 angles count thousandths of a degree, unlike the 0x81 hundredths below.
    dump_triple(out, "Roll/Pitch/Yaw(deg):", r.roll * 0.001, r.pitch * 0.001, r.yaw * 0.001);
}

void dump_hi81(DumpWriter& out, const imu_hi81_record& r)
{
    out.line("%-16s0x%X\r\n", "tag:", r.tag);
    out.line("%-16s%d\r\n", "solq_pos:", r.solq_pos);
    out.line("%-16s%d\r\n", "sat number:", r.satellites);
    out.line("%-16s%.7f %.7f\r\n", "Lat/Lon(deg):", r.latitude * 1e-7, r.longitude * 1e-7);
    out.line("%-16s%.3f\r\n", "height(m):", r.height * 0.001);
    dump_scaled_motion(out, r);
    dump_triple(out, "Roll/Pitch/Yaw(deg):", r.roll * 0.01, r.pitch * 0.01, r.yaw * 0.01);
}

}  // namespace

int imu_dump_packet(const imu_decoder_state* state, char* buffer, size_t size)
{
    DumpWriter out(buffer, size);
    // Records print in the order 0x91, 0x92, 0x81, each only when its tag was set by the last
    // decoded frame.
    if (state->hi91.tag == 0x91) {
        dump_hi91(out, state->hi91);
    }
    if (state->hi92.tag == 0x92) {
        dump_hi92(out, state->hi92);
    }
    if (state->hi81.tag == 0x81) {
        dump_hi81(out, state->hi81);
    }
    return out.length();
}
