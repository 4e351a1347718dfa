/*
 * Tests the serial IMU device that DeviceInstance::create_by_json builds from a JSON entry, with a
 * pseudo-terminal standing in for the line. The ImuLine fixture opens a fresh pty per test, create
 * builds the device on its slave side, and write_line puts frames on the master and waits until
 * the slave can read them all, so the next sendrecv finds them queued. The tests cover the decoded
 * and "Error" answers, the checks on baud rate, pause and path, concurrent callers and
 * serial_send_then_recv.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "device_instance.hpp"
#include "imu_frames.hpp"
#include "json_helpers.hpp"
#include "serial_port.hpp"

namespace {

using devices_test::Bytes;
using devices_test::imu_frame;
using devices_test::int16_item;
using devices_test::record_bytes;

// A pseudo-terminal: the device opens the slave by name, the test writes the IMU's bytes
// into the master.
class ImuLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[256];
        // openpty returns both ends and the slave's path, such as /dev/pts/N, which the tests pass
        // as serial_port.
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        slave_name_ = name;
    }
    void TearDown() override
    {
        close(master_);
        close(slave_);
    }

    // The entry name IMU_chest is the one the pause error message below must name; a refused entry
    // gives a null pointer.
    std::shared_ptr<DeviceInstance> create(const std::string& serial_port, int baud = 921600,
                                           int sleep_us = 0)
    {
        Json::Value entry;
        entry["type"] = "IMU";
        entry["serial_port"] = serial_port;
        entry["baud_rate"] = baud;
        entry["sleep_microseconds"] = sleep_us;
        return DeviceInstance::create_by_json("IMU_chest", entry);
    }

    // Written only once the device has configured the line (raw, input flushed); returns
    // when all of it waits on the slave side.
    void write_line(const Bytes& bytes)
    {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        int waiting = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Polls the slave's queued byte count every 200 µs for up to 2 s; on timeout it returns
        // quietly and the later checks fail.
        while (ioctl(slave_, FIONREAD, &waiting) == 0 && waiting < static_cast<int>(bytes.size()) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
};

// The answer with status Error and every value zero, given when an exchange reads no frame; keys
// come in alphabetical order and it ends with a newline.
const char* const error_answer =
    "{\"acceleration_x\":0.0,\"acceleration_y\":0.0,\"acceleration_z\":0.0,"
    "\"frame_type\":\"HI91\",\"gyroscope_x\":0.0,\"gyroscope_y\":0.0,\"gyroscope_z\":0.0,"
    "\"magnetometer_x\":0.0,\"magnetometer_y\":0.0,\"magnetometer_z\":0.0,\"pitch\":0.0,"
    "\"pressure\":0.0,\"quaternion_w\":0.0,\"quaternion_x\":0.0,\"quaternion_y\":0.0,"
    "\"quaternion_z\":0.0,\"roll\":0.0,\"status\":\"Error\",\"sync_time\":0.0,"
    "\"system_time_ms\":0,\"temperature\":0.0,\"yaw\":0.0}\n";

TEST_F(ImuLine, CorruptThenGoodFrameAnswersFromTheGoodOne)
{
    auto imu = create(slave_name_.substr(5));  // "pts/N": "/dev/" is put in front
    ASSERT_TRUE(imu);
    EXPECT_STREQ(imu->type(), "IMU");
    Bytes bad = imu_frame(int16_item(0xD0, 1, 1, 1));
    // Index 7 is a payload byte, so the first frame fails its CRC and the answer must come from
    // the second.
    bad[7] ^= 0x40;
    write_line(bad + imu_frame(int16_item(0xD0, 1234, -500, 3599)));
    // Floats are printed through double, so 12.34f shows as 12.340000152587891; temperature prints
    // as the integer 0 here but as 0.0 in the error answer.
    EXPECT_EQ(imu->sendrecv("1\n", UDPProtocol::Json),
              "{\"acceleration_x\":0.0,\"acceleration_y\":0.0,\"acceleration_z\":0.0,"
              "\"frame_type\":\"HI91\",\"gyroscope_x\":0.0,\"gyroscope_y\":0.0,"
              "\"gyroscope_z\":0.0,\"magnetometer_x\":0.0,\"magnetometer_y\":0.0,"
              "\"magnetometer_z\":0.0,\"pitch\":12.340000152587891,\"pressure\":0.0,"
              "\"quaternion_w\":0.0,\"quaternion_x\":0.0,\"quaternion_y\":0.0,"
              "\"quaternion_z\":0.0,\"roll\":-5.0,\"status\":\"OK\",\"sync_time\":0.0,"
              "\"system_time_ms\":0,\"temperature\":0,\"yaw\":359.89999389648438}\n");
}

TEST_F(ImuLine, WholeHi91Record)
{
    auto imu = create(slave_name_);
    ASSERT_TRUE(imu);
    write_line(imu_frame(record_bytes(devices_test::sample_hi91())));
    const Json::Value answer = Json::parse_string(imu->sendrecv("", UDPProtocol::FastBinary));
    EXPECT_EQ(answer["status"].asString(), "OK");
    EXPECT_EQ(answer["temperature"].asInt(), -12);
    EXPECT_EQ(answer["system_time_ms"].asUInt(), 3000000000u);
    EXPECT_FLOAT_EQ(answer["sync_time"].asFloat(), 1.5f);
    EXPECT_FLOAT_EQ(answer["pressure"].asFloat(), 101325.5f);
    EXPECT_FLOAT_EQ(answer["acceleration_z"].asFloat(), 1.5f);
    EXPECT_FLOAT_EQ(answer["gyroscope_y"].asFloat(), 11.0f);
    EXPECT_FLOAT_EQ(answer["magnetometer_x"].asFloat(), -1.0f);
    EXPECT_FLOAT_EQ(answer["quaternion_w"].asFloat(), 1.0f);
    EXPECT_FLOAT_EQ(answer["quaternion_z"].asFloat(), 0.125f);
}

TEST_F(ImuLine, SilentLineAnswersErrorAfterItsRounds)
{
    auto imu = create(slave_name_, 115200, 2000);
    ASSERT_TRUE(imu);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(imu->sendrecv("1\n", UDPProtocol::Json), error_answer);
    // Five pauses of 2000 µs mean the error answer cannot come before 10 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(5 * 2000));
}

TEST_F(ImuLine, TwoFramesWaitingAnswerFromTheFirst)
{
    auto imu = create(slave_name_);
    ASSERT_TRUE(imu);
    write_line(imu_frame(int16_item(0xD0, 100, 0, 0)) + imu_frame(int16_item(0xD0, 200, 0, 0)));
    // Only the first queued frame is used: 100 scaled by 0.01 gives pitch 1.0.
    const Json::Value answer = Json::parse_string(imu->sendrecv("1\n", UDPProtocol::Json));
    EXPECT_FLOAT_EQ(answer["pitch"].asFloat(), 1.0f);
    EXPECT_EQ(imu->sendrecv("1\n", UDPProtocol::Json), error_answer);  // the rest was dropped
}

TEST_F(ImuLine, StoppedExchangesLeaveAWaitingFrameUnread)
{
    auto imu = create(slave_name_);
    ASSERT_TRUE(imu);
    const Bytes frame = imu_frame(int16_item(0xD0, 100, 0, 0));
    write_line(frame);
    imu->stop_exchanges();
    // Once exchanges are stopped, sendrecv returns an empty string without reading, so the whole
    // frame is still queued on the slave.
    EXPECT_EQ(imu->sendrecv("1\n", UDPProtocol::Json), "");
    int waiting = 0;
    ASSERT_EQ(ioctl(slave_, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, static_cast<int>(frame.size()));
}

TEST_F(ImuLine, BadBaudRateFailsTheDeviceWithoutEndingTheProcess)
{
    ::testing::internal::CaptureStdout();
    // 57600 is refused: create returns null and prints the message on standard output rather than
    // ending the process.
    EXPECT_FALSE(create(slave_name_, 57600));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("port baud input error!\r\n"),
              std::string::npos);
}

// An exchange holds the line for five pauses: a pause above 1 s is refused.
TEST_F(ImuLine, PauseAboveOneSecondIsRefused)
{
    const struct {
        int sleep_us;
        bool created;
    } cases[] = {{1000000, true}, {1000001, false}, {2147483647, false}};
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(static_cast<bool>(create(slave_name_, 921600, c.sleep_us)), c.created)
            << c.sleep_us;
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.find("Invalid device entry [IMU_chest]: member \"sleep_microseconds\" "
                               "is above 1000000\n") != std::string::npos,
                  !c.created)
            << printed;
    }
}

// A pseudo-terminal master ignores VMIN and VTIME 0: a read of it waits for data unless the
// line is non-blocking. The exchange runs in a child that an alarm ends if it hangs.
TEST(ImuDevice, LineWhoseReadsWouldWaitAnswersAfterItsRounds)
{
    // EXPECT_EXIT runs the block in a child; the alarm ends it after 20 s if a read hangs, and
    // _Exit reports 0 only when the device was created and answered with the error text.
    EXPECT_EXIT(
        {
            alarm(20);
            Json::Value entry;
            entry["type"] = "IMU";
            entry["serial_port"] = "/dev/ptmx";
            entry["baud_rate"] = 921600;
            entry["sleep_microseconds"] = 1000;
            const auto imu = DeviceInstance::create_by_json("IMU", entry);
            std::_Exit(imu && imu->sendrecv("1\n", UDPProtocol::Json) == error_answer ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ImuLine, LongPathIsKeptWhole)
{
    // The directory name makes the path longer than 64 characters, so creation succeeds only if
    // the whole path is kept; the path starts with /dev/ and reaches the symlink through "..".
    const std::string directory = ::testing::TempDir() + "imu_" + std::to_string(getpid()) +
                                  "_a_directory_name_long_enough_to_pass_sixty_four_characters";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    const std::string link = directory + "/serial_line";
    ASSERT_EQ(symlink(slave_name_.c_str(), link.c_str()), 0);
    EXPECT_TRUE(create("/dev/../" + link));
    unlink(link.c_str());
    rmdir(directory.c_str());
}

TEST(ImuDevice, LineThatCannotBeOpenedOrConfiguredFails)
{
    ::testing::internal::CaptureStderr();
    Json::Value entry;
    entry["type"] = "IMU";
    entry["baud_rate"] = 921600;
    entry["serial_port"] = "no_such_serial_line";
    // Three failures: a missing file, /dev/null, which is no terminal, and a serial_port that is
    // not a string; only the first one's message is checked.
    EXPECT_FALSE(DeviceInstance::create_by_json("IMU", entry));
    entry["serial_port"] = "null";  // /dev/null is no terminal
    EXPECT_FALSE(DeviceInstance::create_by_json("IMU", entry));
    entry["serial_port"] = Json::Value(Json::arrayValue);
    EXPECT_FALSE(DeviceInstance::create_by_json("IMU", entry));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Error opening /dev/no_such_serial_line: No such file or directory\n"),
              std::string::npos);
}

TEST_F(ImuLine, ConcurrentCallersEachGetWholeFrames)
{
    // Frames arrive every 2 ms, far more often than the 10 ms pause, so the line is never quiet
    // while two callers share the device.
    auto imu = create(slave_name_, 921600, 10000);
    ASSERT_TRUE(imu);
    std::atomic<bool> stop{false};
    // Non-blocking, so the writer thread never blocks on a full pty buffer and keeps seeing stop.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    std::thread imu_side([&] {
        const Bytes frame = imu_frame(record_bytes(devices_test::sample_hi91()));
        while (!stop) {
            (void)!write(master_, frame.data(), frame.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::atomic<int> good{0};
    std::atomic<int> wrong{0};
    auto caller = [&] {
        for (int i = 0; i < 10; ++i) {
            const Json::Value answer = Json::parse_string(imu->sendrecv("1\n", UDPProtocol::Json));
            // A stalled machine may leave an exchange without a frame ("Error"), but an
            // "OK" answer always holds one whole frame.
            if (answer["status"].asString() == "OK") {
                // The sample record's system time marks an intact frame; any other value in an OK
                // answer counts as wrong.
                ++(answer["system_time_ms"].asUInt() == 3000000000u ? good : wrong);
            }
        }
    };
    std::thread a(caller);
    std::thread b(caller);
    a.join();
    b.join();
    stop = true;
    imu_side.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(good, 10);
}

TEST(SerialSendThenRecv, ZeroReplySizeIsZero)
{
    char reply[1] = {'x'};
    // With a reply size of 0 the call returns 0, even for descriptor -1, and leaves the buffer
    // alone.
    EXPECT_EQ(serial_send_then_recv(-1, "AT\r\n", "OK", reply, 0, 100), 0);
    EXPECT_EQ(reply[0], 'x');
}

TEST_F(ImuLine, SendThenRecvCollectsAnImmediateAnswerUntilTheExpectedText)
{
    auto imu = create(slave_name_);  // configures the line raw
    ASSERT_TRUE(imu);
    // These bytes are queued before the command, and the reply must still begin with the answer.
    write_line("stale bytes ");
    std::thread answerer([&] {
        char command[16] = {};
        // Waits up to 100 rounds of 2 ms for the command to reach the master, then answers with
        // text that goes past the expected OK.
        for (int i = 0; i < 100 && read(master_, command, sizeof command - 1) <= 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const Bytes answer = "VERSION 1.2 OK\r\nlater";
        (void)!write(master_, answer.data(), answer.size());
    });
    char reply[64];
    const int n = serial_send_then_recv(slave_, "AT+INFO\r\n", "OK", reply, sizeof reply, 2000);
    answerer.join();
    // At least the 14 characters through OK must arrive; what follows may or may not be included,
    // but the reply must be terminated at n.
    ASSERT_GE(n, 14);
    EXPECT_EQ(std::string(reply, 14), "VERSION 1.2 OK");
    EXPECT_EQ(reply[n], '\0');
}

}  // namespace
