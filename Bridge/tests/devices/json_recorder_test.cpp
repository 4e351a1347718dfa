/*
 * Tests JsonRecorder, which takes name and payload pairs pushed from any thread. While recording,
 * it spools them to a file beside the dump path. On stop() or destruction it writes one compact
 * JSON array of [name, payload, time] triples to the dump path, replacing whatever entry stood
 * there. The tests check exact bytes, stdout messages, file mode and leftover entries in a
 * directory of their own. The last test has two devices share one recorder, so only an exchange
 * that got a reply leaves a response item.
 */
#include "json_recorder.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "device_instance.hpp"
#include "fake_device.hpp"
#include "json_helpers.hpp"
#include "sendrecv_until_reply.hpp"

namespace {

// A fresh directory per test, removed with what is left in it.
class Recorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id keep the directories of different tests and processes
        // apart.
        directory_ =
            ::testing::TempDir() + "recorder_" + std::to_string(getpid()) + "_" + info->name();
        // A failed mkdir ends the test here, before any recorder runs.
        ASSERT_EQ(mkdir(directory_.c_str(), 0700), 0);
        dump_path_ = directory_ + "/dump.json";
    }
    void TearDown() override
    {
        // Each entry is unlinked first, because rmdir only removes an empty directory.
        for (const std::string& name : entries()) {
            unlink((directory_ + "/" + name).c_str());
        }
        rmdir(directory_.c_str());
    }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(directory_.c_str())) {
            while (dirent* entry = readdir(dir)) {
                // Skips . and .., along with any other name beginning with a dot.
                if (entry->d_name[0] != '.') {
                    names.push_back(entry->d_name);
                }
            }
            closedir(dir);
        }
        return names;
    }

    static std::string read_file(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string directory_;
    std::string dump_path_;
};

TEST_F(Recorder, DumpIsTheCompactArrayOfTriplesByteForByte)
{
    const std::string request = "{\"method\":\"GET\",\"reqTarget\":\"/measured\"}\n";
    // The explicit length 19 keeps the NUL and the bytes after it; the reply mixes quote,
    // backslash, slash, the five named controls, other control bytes, DEL, NUL, a two-byte UTF-8
    // character and a lone 0xFF.
    const std::string reply("ctl\"\\/\b\f\n\r\t\x01\x1F\x7F\0 \xC3\xA9\xFF", 19);
    {
        JsonRecorder recorder(dump_path_);
        recorder.push("left_knee@request", request);
        recorder.push("left_knee@reponse", reply);
        recorder.push("left_knee@request", "\x1A");
        ::testing::internal::CaptureStdout();
    }
    // Capture started just before the closing brace, so this holds only the destructor's output:
    // the item count, then the dump path.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Dump 3 items in JsonRecorder.\nDump json recorder items to " + dump_path_ + "\n");
    const std::string dump = read_file(dump_path_);
    const Json::Value items = Json::parse_string(dump);
    ASSERT_EQ(items.size(), 3u) << dump;
    // Times cannot be known beforehand, so they are read back and spliced into the expected text;
    // pushes made in order must give non-decreasing times.
    const long t0 = items[0][2].asInt64();
    const long t1 = items[1][2].asInt64();
    const long t2 = items[2][2].asInt64();
    EXPECT_LE(t0, t1);
    EXPECT_LE(t1, t2);
    EXPECT_EQ(dump,
              "[[\"left_knee@request\",\"{\\\"method\\\":\\\"GET\\\",\\\"reqTarget\\\":\\\"/"
              "measured\\\"}\\n\"," +
                  std::to_string(t0) +
                  "],[\"left_knee@reponse\",\"ctl\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001F\x7F"
                  "\\u0000 \xC3\xA9\xFF\"," +
                  std::to_string(t1) + "],[\"left_knee@request\",\"\\u001A\"," +
                  std::to_string(t2) + "]]\n");
    EXPECT_EQ(items[1][1].asString(), reply);  // parsed back to the same bytes
    // The spool file is gone and only the dump remains.
    EXPECT_EQ(entries(), std::vector<std::string>{"dump.json"});
}

TEST_F(Recorder, PlainTextDumpEqualsTheCompactWriter)
{
    {
        JsonRecorder recorder(dump_path_);
        recorder.push("imu@request", "1\n");
        recorder.push("imu@reponse", "{\"status\":\"OK\"}\n");
        ::testing::internal::CaptureStdout();
    }
    ::testing::internal::GetCapturedStdout();
    const std::string dump = read_file(dump_path_);
    Json::FastWriter writer;
    // For ordinary text the dump is byte for byte what the library's compact writer gives for the
    // same value, trailing line feed included.
    EXPECT_EQ(writer.write(Json::parse_string(dump)), dump);
}

TEST_F(Recorder, NothingRecordedLeavesAnExistingFileAlone)
{
    // This file from a previous run must survive a recorder that got nothing.
    std::ofstream(dump_path_) << "previous run";
    ::testing::internal::CaptureStdout();
    {
        JsonRecorder recorder(dump_path_);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Not found any avaliable messages to dump.\n");
    EXPECT_EQ(read_file(dump_path_), "previous run");
    EXPECT_EQ(entries(), std::vector<std::string>{"dump.json"});
}

TEST_F(Recorder, UnwritablePathsReportTheFailure)
{
    // A path under a missing directory, an empty path and a path naming a directory all fail; the
    // item count is still printed first.
    for (const std::string& path : {directory_ + "/missing/dump.json", std::string(), directory_}) {
        ::testing::internal::CaptureStdout();
        {
            JsonRecorder recorder(path);
            recorder.push("m@request", "x");
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Dump 1 items in JsonRecorder.\nFiled to open the dump path " + path + "\n");
    }
    EXPECT_TRUE(entries().empty());  // no temporary file is left behind
}

TEST_F(Recorder, DumpReplacesALinkWithAPrivateFile)
{
    const std::string target = directory_ + "/target";
    std::ofstream(target) << "kept";
    // The dump path starts out as a symlink to another file.
    ASSERT_EQ(symlink(target.c_str(), dump_path_.c_str()), 0);
    {
        JsonRecorder recorder(dump_path_);
        recorder.push("m@request", "x");
        ::testing::internal::CaptureStdout();
    }
    ::testing::internal::GetCapturedStdout();
    struct stat status {};
    ASSERT_EQ(lstat(dump_path_.c_str(), &status), 0);
    // lstat looks at the path itself, not at what it points to: afterwards the path is a regular
    // file with mode 0600, and the old target keeps its contents.
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(target), "kept");
}

TEST_F(Recorder, ItemsGoToAFileBesideTheDumpWhileRecording)
{
    JsonRecorder recorder(dump_path_);
    recorder.push("m@request", "x");
    const std::vector<std::string> names = entries();
    ASSERT_EQ(names.size(), 1u);
    // While recording, the only entry is a spool whose name starts with "dump.json."; after stop()
    // only dump.json is left.
    EXPECT_EQ(names[0].rfind("dump.json.", 0), 0u);
    ::testing::internal::CaptureStdout();
    recorder.stop();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(entries(), std::vector<std::string>{"dump.json"});
}

TEST_F(Recorder, ConcurrentPushesKeepEveryItemInOrder)
{
    constexpr int threads = 4;
    constexpr int per_thread = 300;
    {
        JsonRecorder recorder(dump_path_);
        std::vector<std::thread> pushers;
        for (int t = 0; t < threads; ++t) {
            // Each thread pushes under its own name dev<t>, with its running count as the payload.
            pushers.emplace_back([&recorder, t] {
                for (int i = 0; i < per_thread; ++i) {
                    recorder.push("dev" + std::to_string(t) + "@request", std::to_string(i));
                }
            });
        }
        for (std::thread& pusher : pushers) {
            pusher.join();
        }
        ::testing::internal::CaptureStdout();
    }
    ::testing::internal::GetCapturedStdout();
    const Json::Value items = Json::parse_file(dump_path_);
    ASSERT_EQ(items.size(), static_cast<unsigned>(threads * per_thread));
    std::vector<int> next(threads, 0);
    for (const Json::Value& item : items) {
        // Index 3 of "devN@request" is the thread's digit; each thread's payloads must come back
        // as 0, 1, 2 and so on, so one thread's items keep their push order even where threads
        // interleave.
        const int t = item[0].asString()[3] - '0';
        EXPECT_EQ(item[1].asString(), std::to_string(next[t]++));
    }
}

TEST_F(Recorder, SilentDeviceLeavesOnlyRequestItems)
{
    // The first fake gets no reply script and the test expects its exchanges to return empty; the
    // second answers with text holding a lone 0xB0 byte.
    bridge_demo::FakeDevice silent("127.33.0.1", 0, 0);
    bridge_demo::FakeDevice talker(
        "127.33.0.2", 0, 0, bridge_demo::reply_with("{\"status\":\"OK\",\"angle\":\"\xB0\"}"));
    auto entry = [](const bridge_demo::FakeDevice& fake) {
        Json::Value value;
        value["type"] = "Encoder";
        value["ip"] = fake.ip();
        value["protocol_json_port"] = fake.json_port();
        value["protocol_fastbinary_port"] = fake.fastbinary_port();
        return value;
    };
    // Counts the requests sent to the loud device until it answered, since a loaded machine can
    // let its reply wait pass.
    int attempts = 0;
    ::testing::internal::CaptureStdout();
    {
        auto recorder = std::make_shared<JsonRecorder>(dump_path_);
        auto quiet = DeviceInstance::create_by_json("quiet", entry(silent));
        auto loud = DeviceInstance::create_by_json("loud", entry(talker));
        ASSERT_TRUE(quiet && loud);
        // Both devices push into the same recorder.
        quiet->set_recorder(recorder);
        loud->set_recorder(recorder);
        EXPECT_EQ(quiet->sendrecv("{}\n", UDPProtocol::Json), "");
        EXPECT_EQ(quiet->sendrecv("{}\n", UDPProtocol::FastBinary), "");
        EXPECT_NE(devices_test::sendrecv_until_reply(*loud, "{}\n", UDPProtocol::Json, &attempts),
                  "");
    }
    ::testing::internal::GetCapturedStdout();
    const Json::Value items = Json::parse_file(dump_path_);
    // Two quiet requests with no response, then the loud requests and one response; with attempts
    // 1 that makes four items.
    ASSERT_EQ(items.size(), 3u + attempts);
    std::vector<std::string> keys;
    for (const Json::Value& item : items) {
        keys.push_back(item[0].asString());
    }
    std::vector<std::string> expected = {"quiet@request", "quiet@request"};
    expected.insert(expected.end(), attempts, "loud@request");
    expected.push_back("loud@reponse");
    EXPECT_EQ(keys, expected);
    // The response is stored as the raw reply text, 0xB0 byte included.
    EXPECT_EQ(items[2 + attempts][1].asString(), "{\"status\":\"OK\",\"angle\":\"\xB0\"}");
}

}  // namespace
