/*
 * Tests the byte-at-a-time IMU frame decoder, its CRC and its text dump. imu_input returns 0 while
 * a frame is incomplete, 1 when one decodes and -1 when one is rejected. The ImuDecoder fixture
 * keeps one zeroed state across feeds, so a test can check that a good frame still decodes after a
 * bad one. ImuDump fills records directly and dumps them into guarded buffers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imu_dec.hpp"
#include "imu_frames.hpp"

namespace {

using devices_test::Bytes;
using devices_test::imu_frame;
using devices_test::int16_item;
using devices_test::record_bytes;

class ImuDecoder : public ::testing::Test {
protected:
    // The results of feeding the bytes, one per byte.
    std::vector<int> feed(const Bytes& bytes)
    {
        std::vector<int> results;
        for (char c : bytes) {
            results.push_back(imu_input(&state_, static_cast<uint8_t>(c)));
        }
        return results;
    }

    // The result at the last byte; every earlier byte must give 0.
    int feed_frame(const Bytes& bytes)
    {
        const std::vector<int> results = feed(bytes);
        // Every byte but the last must return 0, so a frame that ends or fails early is caught; i
        // + 1 avoids wrapping on an empty result.
        for (size_t i = 0; i + 1 < results.size(); ++i) {
            EXPECT_EQ(results[i], 0) << "byte " << i;
        }
        return results.back();
    }

    imu_decoder_state state_{};
};

TEST(ImuCrc, CheckValue)
{
    const char* check = "123456789";
    // Pins the CRC of the nine-character check string from a seed of 0.
    EXPECT_EQ(imu_crc16(0, reinterpret_cast<const uint8_t*>(check), 9), 0x31C3);
}

TEST_F(ImuDecoder, EmptyFrameMarksAllRecordsAbsent)
{
    ASSERT_EQ(feed_frame(imu_frame(record_bytes(devices_test::sample_hi91()))), 1);
    ASSERT_EQ(state_.hi91.tag, 0x91);
    // A frame with an empty payload still decodes and clears all three tags, so a record missing
    // from a frame reads as absent.
    EXPECT_EQ(feed_frame(imu_frame("")), 1);
    EXPECT_EQ(state_.hi91.tag, 0);
    EXPECT_EQ(state_.hi92.tag, 0);
    EXPECT_EQ(state_.hi81.tag, 0);
}

TEST_F(ImuDecoder, LengthAbove128IsRejectedAtTheSixthByte)
{
    // The length bytes 0x81 0x00 give 129, one above the limit; the sixth byte rejects it and
    // resets byte_count, while 128 payload bytes still decode.
    const std::vector<int> results = feed(Bytes("\x5A\xA5\x81\x00\x00\x00", 6));
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 0, -1}));
    EXPECT_EQ(state_.byte_count, 0);
    EXPECT_EQ(feed_frame(imu_frame(Bytes(128, '\x00'))), 1);
}

TEST_F(ImuDecoder, FlippedByteIsRejectedAndTheNextFrameDecodes)
{
    Bytes bad = imu_frame(int16_item(0xD0, 1, 2, 3));
    // Index 8 lies past the six header bytes, so one flipped payload bit breaks the CRC.
    bad[8] ^= 0x01;
    EXPECT_EQ(feed_frame(bad), -1);
    EXPECT_EQ(state_.hi91.tag, 0);
    EXPECT_EQ(feed_frame(imu_frame(int16_item(0xD0, 1234, -500, 3599))), 1);
    EXPECT_EQ(state_.hi91.tag, 0x91);
    // Pitch and roll are scaled by 0.01 and yaw by 0.1: 1234 gives 12.34, -500 gives -5.0 and 3599
    // gives 359.9.
    EXPECT_FLOAT_EQ(state_.hi91.pitch, 12.34f);
    EXPECT_FLOAT_EQ(state_.hi91.roll, -5.0f);
    EXPECT_FLOAT_EQ(state_.hi91.yaw, 359.9f);
}

TEST_F(ImuDecoder, SyncPairSplitAcrossFeedsAfterNoise)
{
    const Bytes frame = imu_frame(int16_item(0xA0, 1000, -2000, 500));
    // The second 0x5A must stay a possible sync start, since the rest of the frame arrives from
    // its 0xA5 on.
    EXPECT_EQ(feed(Bytes("\x01\x5A\x5A", 3)), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(feed_frame(frame.substr(1)), 1);
    // Acceleration is scaled by 0.001: 1000 gives 1.0.
    EXPECT_FLOAT_EQ(state_.hi91.acc[0], 1.0f);
    EXPECT_FLOAT_EQ(state_.hi91.acc[1], -2.0f);
    EXPECT_FLOAT_EQ(state_.hi91.acc[2], 0.5f);
}

TEST_F(ImuDecoder, ShortItemsFillHi91AndKeepOtherFields)
{
    float quaternion[4] = {1.0f, 0.0f, -0.25f, 0.5f};
    const float pressure = 99000.5f;
    // Gyroscope and magnetometer items are scaled by 0.1 (15 gives 1.5, -300 gives -30.0), while
    // 0xD1 and 0xF0 carry raw floats, which the exact comparisons below check.
    const Bytes payload = int16_item(0xB0, 15, -20, 0) + int16_item(0xC0, 100, 200, -300) + '\xD1' +
                          Bytes(reinterpret_cast<char*>(quaternion), 16) + '\xF0' +
                          Bytes(reinterpret_cast<const char*>(&pressure), 4) + "\x90\x07" +
                          "\x33";  // 0x90 is skipped with its byte, 0x33 alone
    ASSERT_EQ(feed_frame(imu_frame(payload)), 1);
    const imu_hi91_record& r = state_.hi91;
    EXPECT_EQ(r.tag, 0x91);
    EXPECT_FLOAT_EQ(r.gyr[0], 1.5f);
    EXPECT_FLOAT_EQ(r.gyr[1], -2.0f);
    EXPECT_FLOAT_EQ(r.mag[2], -30.0f);
    EXPECT_EQ(r.quat[2], -0.25f);
    EXPECT_EQ(r.pressure, pressure);
    EXPECT_EQ(r.system_time, 0u);
}

TEST_F(ImuDecoder, WholeRecordsOfOneFrame)
{
    imu_hi92_record hi92{};
    hi92.tag = 0x92;
    hi92.roll = 1234;
    const imu_hi91_record hi91 = devices_test::sample_hi91();
    ASSERT_EQ(feed_frame(imu_frame(record_bytes(hi91) + record_bytes(hi92))), 1);
    // Whole 0x91 and 0x92 items are copied byte for byte into their records, and the absent 0x81
    // record keeps tag 0.
    EXPECT_EQ(std::memcmp(&state_.hi91, &hi91, sizeof hi91), 0);
    EXPECT_EQ(std::memcmp(&state_.hi92, &hi92, sizeof hi92), 0);
    EXPECT_EQ(state_.hi81.tag, 0);
}

TEST_F(ImuDecoder, ItemRunningPastThePayloadEndsTheWalk)
{
    // 0xD0 decodes; the 0x91 item claims 76 bytes where 10 remain.
    const Bytes payload = int16_item(0xD0, 100, 200, 300) + '\x91' + Bytes(9, '\x44');
    ASSERT_EQ(feed_frame(imu_frame(payload)), 1);
    EXPECT_EQ(state_.hi91.tag, 0x91);  // set by 0xD0, not by a copied item
    EXPECT_FLOAT_EQ(state_.hi91.pitch, 1.0f);
    EXPECT_EQ(state_.hi91.sync_time, 0);
}

TEST_F(ImuDecoder, TruncatedItemAfterALongFrameTakesNoStaleBytes)
{
    // The first frame fills the full 128-byte payload; the second's 0x91 item holds only two
    // bytes.
    ASSERT_EQ(feed_frame(imu_frame(Bytes(1, '\x92') + Bytes(127, '\x5C'))), 1);
    const imu_hi91_record before = state_.hi91;
    ASSERT_EQ(feed_frame(imu_frame(Bytes("\x91\x01\x02", 3))), 1);
    EXPECT_EQ(state_.hi91.tag, 0);
    // Everything after the one-byte tag must equal what it was, so no byte left from the long
    // frame reaches hi91.
    EXPECT_EQ(std::memcmp(&state_.hi91.sync_time, &before.sync_time, sizeof before - 1), 0);
}

TEST_F(ImuDecoder, SyncPairInsideARejectedFrameIsNotFound)
{
    // The payload holds a sync pair and its last byte is flipped; byte_count 0 shows the rejected
    // bytes are not rescanned for a new frame start.
    Bytes bad = imu_frame(Bytes("\x00\x5A\xA5\x00", 4));
    bad.back() ^= 0x10;
    EXPECT_EQ(feed_frame(bad), -1);
    EXPECT_EQ(state_.byte_count, 0);
}

class ImuDump : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_.hi91 = devices_test::sample_hi91();
        state_.hi92.tag = 0x92;
        state_.hi92.temperature = 31;
        state_.hi92.acc[0] = 2048;
        state_.hi92.roll = -45000;
        state_.hi81.tag = 0x81;
        state_.hi81.latitude = 399999999;
        state_.hi81.longitude = 1163000000;
        state_.hi81.height = 43210;
        state_.hi81.yaw = 35999;
        state_.hi81.satellites = 12;
        full_ = dump(4096);
    }

    // Dumps into a buffer of size bytes followed by guard bytes.
    std::string dump(size_t size, int* length = nullptr)
    {
        // Sixteen '#' guard bytes follow the given size and must come back untouched.
        std::vector<char> buffer(size + 16, '#');
        const int n = imu_dump_packet(&state_, buffer.data(), size);
        if (length != nullptr) {
            *length = n;
        }
        EXPECT_EQ(std::string(buffer.data() + size, 16), std::string(16, '#'));
        return size == 0 ? std::string() : std::string(buffer.data());
    }

    imu_decoder_state state_{};
    std::string full_;
};

TEST_F(ImuDump, LinesOfEachPresentRecord)
{
    // Raw values from SetUp map to these lines: hi92 acc 2048 gives 10.000, roll -45000 gives
    // -45.000, latitude 399999999 gives 39.9999999, height 43210 gives 43.210 and yaw 35999 gives
    // 359.990.
    EXPECT_EQ(full_,
              "tag:            0x91\r\n"
              "sync_time(ms):  1500\r\n"
              "acc(m/s^(2)):   9.800 12.250 14.700\r\n"
              "gyr(deg/s):     10.000 11.000 12.000\r\n"
              "mag(uT):        -1.000 -2.000 -3.000\r\n"
              "Roll/Pitch/Yaw(deg):1.500 -1.000 180.250\r\n"
              "timestamp(ms):  3000000000\r\n"
              "tag:            0x92\r\n"
              "temperature     31\r\n"
              "sync_time(ms):  0\r\n"
              "acc(m/s^(2)):   10.000 0.000 0.000\r\n"
              "gyr(deg/s):     0.000 0.000 0.000\r\n"
              "mag(uT):        0.000 0.000 0.000\r\n"
              "Roll/Pitch/Yaw(deg):-45.000 0.000 0.000\r\n"
              "tag:            0x81\r\n"
              "solq_pos:       0\r\n"
              "sat number:     12\r\n"
              "Lat/Lon(deg):   39.9999999 116.3000000\r\n"
              "height(m):      43.210\r\n"
              "acc(m/s^(2)):   0.000 0.000 0.000\r\n"
              "gyr(deg/s):     0.000 0.000 0.000\r\n"
              "mag(uT):        0.000 0.000 0.000\r\n"
              "Roll/Pitch/Yaw(deg):0.000 0.000 359.990\r\n");
}

TEST_F(ImuDump, SmallBuffersAreCutAndTerminated)
{
    int length = -1;
    dump(0, &length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(dump(1, &length), "");
    EXPECT_EQ(length, 0);
    // The return value counts the written characters without the terminator: a buffer of exactly
    // the text's length holds all but its last character, and one more byte holds it all.
    EXPECT_EQ(dump(full_.size(), &length), full_.substr(0, full_.size() - 1));
    EXPECT_EQ(length, static_cast<int>(full_.size()) - 1);
    EXPECT_EQ(dump(full_.size() + 1, &length), full_);
    EXPECT_EQ(length, static_cast<int>(full_.size()));
    EXPECT_EQ(dump(30, &length), full_.substr(0, 29));
}

TEST_F(ImuDump, NothingPresentIsTheEmptyText)
{
    imu_decoder_state empty{};
    char buffer[8] = "xxxxxxx";
    // With no tag set nothing is printed, but the buffer still gets its terminator.
    EXPECT_EQ(imu_dump_packet(&empty, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
