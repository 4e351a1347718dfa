// libFuzzer target of the IMU frame decoder and its dump. The input is a sequence of
// chunks; each chunk is fed raw or, to reach the item decoding past the CRC, wrapped into a
// frame with a correct header and CRC. Every decoded frame is dumped into a buffer of a
// size the input chooses.

#include <cstdlib>
#include <vector>

#include "imu_dec.hpp"

namespace {

void feed(imu_decoder_state& state, const uint8_t* bytes, size_t length, size_t dump_size)
{
    for (size_t i = 0; i < length; ++i) {
        const int result = imu_input(&state, bytes[i]);
        if (result < -1 || result > 1) {
            std::abort();
        }
        if (result == 1) {
            std::vector<char> dump(dump_size);  // exact size: overruns reach the redzone
            const int written = imu_dump_packet(&state, dump.data(), dump.size());
            if (written < 0 || (dump_size > 0 && static_cast<size_t>(written) >= dump_size) ||
                (dump_size == 0 && written != 0)) {
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imu_decoder_state state{};
    size_t offset = 0;
    while (offset + 3 <= size) {
        const uint8_t mode = data[offset];
        const size_t dump_size = data[offset + 1] * 8u;
        const size_t length = std::min<size_t>(data[offset + 2], size - offset - 3);
        const uint8_t* chunk = data + offset + 3;
        offset += 3 + length;
        if (mode & 1) {
            std::vector<uint8_t> frame = {0x5A, 0xA5, static_cast<uint8_t>(length),
                                          static_cast<uint8_t>(length >> 8)};
            uint16_t crc = imu_crc16(0, frame.data(), 4);
            crc = imu_crc16(crc, chunk, length);
            frame.push_back(static_cast<uint8_t>(crc));
            frame.push_back(static_cast<uint8_t>(crc >> 8));
            frame.insert(frame.end(), chunk, chunk + length);
            feed(state, frame.data(), frame.size(), dump_size);
        } else {
            feed(state, chunk, length, dump_size);
        }
    }
    return 0;
}
