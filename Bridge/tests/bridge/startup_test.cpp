// Start-up of the real bridge program on a table of configuration files: every line it
// prints and its exit status. A case that starts is stopped with SIGTERM.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "bridge_process.hpp"
#include "private_netns.hpp"
#include "refused_socket_option.hpp"

namespace {

using bridge_test::BridgeProcess;

// Bounds each wait for the running line. A case that should fail uses the full 20 s before the
// test moves on.
constexpr auto kTimeout = std::chrono::seconds(20);
const std::string kRunning = "Application has running...";
const std::string kStopped = "Bridge has been stopped.";

// One start-up case. The fields after `status` are given positionally by the cases that need them,
// in this order.
struct StartupCase {
    const char* name;
    std::string config;                 // @PREFIX@: a topic prefix of this run
    std::vector<std::string> expected;  // @PATH@: the configuration file, @PREFIX@ as above
    // The expected exit status. 0 also means the bridge must print the running line.
    int status;
    // Arguments for the bridge program. "use_imu" keeps IMU devices and workers.
    std::vector<std::string> arguments = {};
    bool default_file = false;  // no BRIDGE_CONFIG_FILE; bridge_config.json in the directory
    // False leaves no file at the path, which gives the missing_file case.
    bool write_config = true;
    // Puts a FIFO at the configuration path instead of a regular file.
    bool config_fifo = false;
    bool (*in_child)() = nullptr;  // run in the bridge's process before it starts
};

// Advancing by to.size() after each replacement keeps the inserted text from being searched again.
// For example, replaced("a@P@b@P@", "@P@", "x") gives "axbx".
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A MotorV2 entry styled as the device layer prints it; `ip` is the member's JSON text.
std::string motor_entry(const std::string& ip, int json_port = 2333, int fastbinary_port = 2335)
{
    return "{\n\t\"ip\" : " + ip +
           ",\n\t\"protocol_fastbinary_port\" : " + std::to_string(fastbinary_port) +
           ",\n\t\"protocol_json_port\" : " + std::to_string(json_port) +
           ",\n\t\"type\" : \"MotorV2\"\n}\n";
}

// A device's creation line as the device layer prints it, with its styled entry.
std::string device_line(const std::string& name, const std::string& ip, int json_port = 2333,
                        int fastbinary_port = 2335)
{
    // The entry sits between "[" and "]", so once split into lines the "]" stands on a line of its
    // own.
    return "Create device instance by json: [" + name + "] [" +
           motor_entry("\"" + ip + "\"", json_port, fastbinary_port) + "]";
}

// The bridge prints this when its configuration or devices are refused. When a worker fails to
// start, the cases expect "Failed to startup application." instead.
const std::string kFailedInit = "Failed to initialize application.";

// The bridge's kernel refuses it the filter on a socket's source address.
bool refuse_source_filter() { return test_support::refuse_socket_option(SO_ATTACH_FILTER, EPERM); }

// A MotorV2 device [m] with `ip` (the member's JSON text) that fails to start the bridge:
// `reason` first, then the lines every refused device gives.
StartupCase refused_motor(const char* name, const std::string& ip, const std::string& reason,
                          bool (*in_child)() = nullptr)
{
    // The fields are given positionally: status 1, no arguments, BRIDGE_CONFIG_FILE set, the file
    // written, no FIFO, then `in_child`. Each refused device gives its reason, its creation line,
    // a failure line and the two final lines.
    return {
        name,
        R"({"devices": {"m": {"type": "MotorV2", "ip": )" + ip + "}}}",
        {reason, "Create device instance by json: [m] [" + motor_entry(ip) + "]",
         "Failed to create DeviceInstance by json: [name = m], [json = " + motor_entry(ip) + "].",
         kFailedInit, kStopped},
        1,
        {},
        false,
        true,
        false,
        in_child};
}

// Lines are listed in the order the bridge prints them. For example, devices a and b are created
// in name order before c is refused for its lower-case type, and a null port reads as port 0. The
// ports case shows 2333 and 4000 for m although its entry names 6000 and 5000. Without "use_imu",
// the prefix starting with imu_ skips the one worker, and a device or worker named IMU is skipped.
const StartupCase kCases[] = {
    {"missing_file",
     "",
     {"Failed to load json file: @PATH@", kFailedInit, kStopped},
     1,
     {},
     false,
     false},
    {"empty_file", "", {"Failed to load json file: @PATH@", kFailedInit, kStopped}, 1},
    {"fifo_in_place_of_the_file",
     "",
     {"Refused config file [@PATH@]: not a regular file", kFailedInit, kStopped},
     1,
     {},
     false,
     false,
     true},
    {"root_not_object", "[1, 2]", {"Failed to load json file: @PATH@", kFailedInit, kStopped}, 1},
    {"syntax_error_midway",
     R"({"devices": {}, "workers": [{"name": "SystemStateWorker", "topic": "a"}, {"name": )",
     {"Failed to load json file: @PATH@", kFailedInit, kStopped},
     1},
    {"comments_accepted",
     "// the robot\n{ /* none yet */ \"devices\": {} }\n// the end\n",
     {kRunning, kStopped},
     0},
    {"bracket_after_the_object",
     R"({"devices": {}}})",
     {"Failed to load json file: @PATH@", kFailedInit, kStopped},
     1},
    {"word_after_the_object",
     R"({"devices": {}} robot)",
     {"Failed to load json file: @PATH@", kFailedInit, kStopped},
     1},
    {"second_object",
     R"({"devices": {}} {"devices": {}})",
     {"Failed to load json file: @PATH@", kFailedInit, kStopped},
     1},
    {"devices_absent",
     "{}",
     {"No member 'devices' in config file: @PATH@", kFailedInit, kStopped},
     1},
    {"devices_array",
     R"({"devices": []})",
     {"No member 'devices' in config file: @PATH@", kFailedInit, kStopped},
     1},
    {"no_workers_key", R"({"devices": {}})", {kRunning, kStopped}, 0},
    {"device_entry_not_object",
     R"({"devices": {"m1": 5}})",
     {"Invalid config value [devices.m1]: expected an object, found 5", kFailedInit, kStopped},
     1},
    {"device_refused_after_good_ones",
     R"({"devices": {"b": {"type": "MotorV2", "ip": "127.0.3.2"},
                     "c": {"type": "motorv2", "ip": "127.0.3.3"},
                     "a": {"type": "MotorV2", "ip": "127.0.3.1"}}})",
     {device_line("a", "127.0.3.1"), device_line("b", "127.0.3.2"),
      "Failed to create DeviceInstance by json: [name = c], [json = {\n"
      "\t\"ip\" : \"127.0.3.3\",\n\t\"protocol_fastbinary_port\" : 2335,\n"
      "\t\"protocol_json_port\" : 2333,\n\t\"type\" : \"motorv2\"\n}\n].",
      kFailedInit, kStopped},
     1},
    refused_motor("device_ip_number", "2130706433",
                  "Invalid device entry [m]: member \"ip\" is not a string"),
    refused_motor("device_ip_unspecified", "\"0.0.0.0\"",
                  "Failed to set up device [m]: address [0.0.0.0] is the unspecified address"),
    refused_motor("device_ip_multicast", "\"224.0.0.251\"",
                  "Failed to set up device [m]: address [224.0.0.251] is a multicast group"),
    refused_motor(
        "device_ip_broadcast", "\"255.255.255.255\"",
        "Failed to set up device [m]: address [255.255.255.255] is the broadcast address"),
    refused_motor("device_ip_broadcast_route_of_lo", "\"127.255.255.255\"",
                  "Failed to set up device [m]: address [127.255.255.255] is routed as a "
                  "broadcast on this machine"),
    refused_motor("device_ip_with_nul", R"("127.0.0.1\u0000x")",
                  R"(Failed to set up device [m]: address [127.0.0.1\x00x] holds a NUL character)"),
    refused_motor("source_filter_refused", "\"127.0.3.6\"",
                  "Failed to set up device [m]: socket to 127.0.3.6:2333: source filter "
                  "(SO_ATTACH_FILTER): Operation not permitted",
                  refuse_source_filter),
    {"device_ips_of_hosts",
     R"({"devices": {"a": {"type": "MotorV2", "ip": "127.0.0.1"},
                     "b": {"type": "MotorV2", "ip": "127.200.3.4"},
                     "c": {"type": "MotorV2", "ip": "127.200.3.4"}}})",
     {device_line("a", "127.0.0.1"), device_line("b", "127.200.3.4"),
      device_line("c", "127.200.3.4"), kRunning, kStopped},
     0},
    {"ports_default_and_override",
     R"({"protocol_fastbinary_port": 4000,
         "devices": {"m": {"type": "MotorV2", "ip": "127.0.3.4", "protocol_fastbinary_port": 5000,
                           "protocol_json_port": 6000}}})",
     {device_line("m", "127.0.3.4", 2333, 4000), kRunning, kStopped},
     0},
    {"port_as_text",
     R"({"protocol_json_port": "2333", "devices": {}})",
     {"Invalid config value [protocol_json_port]: expected an integer, found \"2333\"", kFailedInit,
      kStopped},
     1},
    {"port_with_fraction",
     R"({"protocol_json_port": 2333.9, "devices": {}})",
     {"Invalid config value [protocol_json_port]: expected an integer, found 2333.9000000000001",
      kFailedInit, kStopped},
     1},
    {"port_as_boolean",
     R"({"protocol_fastbinary_port": true, "devices": {}})",
     {"Invalid config value [protocol_fastbinary_port]: expected an integer, found true",
      kFailedInit, kStopped},
     1},
    {"port_above_range",
     R"({"protocol_json_port": 70000, "devices": {}})",
     {"Invalid config value [protocol_json_port]: port 70000 is outside 1..65535", kFailedInit,
      kStopped},
     1},
    {"port_null",
     R"({"protocol_fastbinary_port": null, "devices": {}})",
     {"Invalid config value [protocol_fastbinary_port]: port 0 is outside 1..65535", kFailedInit,
      kStopped},
     1},
    {"recorder_path_array",
     R"({"recorder_dump_path": [], "devices": {}})",
     {"Invalid config value [recorder_dump_path]: expected a string, found []", kFailedInit,
      kStopped},
     1},
    {"recorder_path_number",
     R"({"recorder_dump_path": 5, "devices": {}})",
     {"Invalid config value [recorder_dump_path]: expected a string, found 5", kFailedInit,
      kStopped},
     1},
    {"prefix_number",
     R"({"topic_prefix": 7, "devices": {}})",
     {"Invalid config value [topic_prefix]: expected a string, found 7", kFailedInit, kStopped},
     1},
    {"prefix_object",
     R"({"topic_prefix": {}, "devices": {}})",
     {"Invalid config value [topic_prefix]: expected a string, found {}", kFailedInit, kStopped},
     1},
    {"workers_object",
     R"({"devices": {}, "workers": {"name": "SystemStateWorker"}})",
     {"Invalid config value [workers]: expected an array, found {\"name\":\"SystemStateWorker\"}",
      kFailedInit, kStopped},
     1},
    {"worker_topic_array",
     R"({"devices": {}, "workers": [{"name": "SystemStateWorker", "topic": ["a"]}]})",
     {"Invalid config value [workers[0].topic]: expected a string, found [\"a\"]", kFailedInit,
      kStopped},
     1},
    {"worker_topic_number",
     R"({"devices": {}, "workers": [{"name": "SystemStateWorker", "topic": 5}]})",
     {"Invalid config value [workers[0].topic]: expected a string, found 5", kFailedInit, kStopped},
     1},
    {"worker_name_boolean",
     R"({"devices": {}, "workers": [{"name": true, "topic": "@PREFIX@state"}]})",
     {"Invalid config value [workers[0].name]: expected a string, found true", kFailedInit,
      kStopped},
     1},
    {"worker_protocol_number",
     R"({"devices": {}, "workers": [{"name": "PVCStateWorker", "topic": "@PREFIX@pvc",
                                     "protocol": 1}]})",
     {"Invalid config value [workers[0].protocol]: expected a string, found 1", kFailedInit,
      kStopped},
     1},
    {"unknown_worker_after_good_one",
     R"({"devices": {}, "topic_prefix": "@PREFIX@",
         "workers": [{"name": "SystemStateWorker", "topic": "state"}, {"name": "Bogus"}]})",
     {"Create worker SystemStateWorker", "Create worker Bogus", "Unknown worker [Bogus]",
      "Failed to create worker by {\n\t\"name\" : \"Bogus\",\n\t\"topic\" : \"@PREFIX@\"\n}\n",
      kFailedInit, kStopped},
     1},
    {"worker_without_name",
     R"({"devices": {}, "workers": [{"topic": "x"}]})",
     {"No member in config during create_worker.",
      "Failed to create worker by {\n\t\"topic\" : \"x\"\n}\n", kFailedInit, kStopped},
     1},
    {"fast_binary",
     R"({"devices": {}, "topic_prefix": "@PREFIX@",
         "workers": [{"name": "PVCStateWorker", "topic": "pvc", "protocol": "FastBinary"}]})",
     {"Create worker PVCStateWorker", "Config @PREFIX@pvc to FastBinary protocol.",
      "Worker [PVCStateWorker] does not poll: request_freq = 0", kRunning, kStopped},
     0},
    {"protocol_in_lower_case",
     R"({"devices": {}, "topic_prefix": "@PREFIX@",
         "workers": [{"name": "MotorControlWorker", "topic": "mc", "protocol": "fastbinary"}]})",
     {"Create worker MotorControlWorker",
      "Unknow udp_protocol[1], config = {\n\t\"name\" : \"MotorControlWorker\",\n"
      "\t\"protocol\" : \"fastbinary\",\n\t\"topic\" : \"@PREFIX@mc\"\n}\n",
      "Failed to startup worker [MotorControlWorker]", "Failed to startup application.", kStopped},
     1},
    {"duplicate_topic",
     R"({"devices": {}, "topic_prefix": "@PREFIX@",
         "workers": [{"name": "PIDIMMGetWorker", "topic": "pid"},
                     {"name": "PIDIMMSetWorker", "topic": "pid"}]})",
     {"Create worker PIDIMMGetWorker",
      "Refused worker entry workers[1]: another worker already serves topic [@PREFIX@pid]",
      kFailedInit, kStopped},
     1},
    {"topics_differing_after_nul",
     R"({"devices": {}, "topic_prefix": "@PREFIX@",
         "workers": [{"name": "PositionControlWorker", "topic": "pc\u0000a"},
                     {"name": "PositionControlWorker", "topic": "pc\u0000b"}]})",
     {"Refused worker entry workers[0]: topic [@PREFIX@pc\\x00a] is empty or holds a NUL "
      "character",
      kFailedInit, kStopped},
     1},
    {"empty_topic_after_a_good_one",
     R"({"devices": {},
         "workers": [{"name": "SystemStateWorker", "topic": "@PREFIX@state"},
                     {"name": "PIDIMMGetWorker"}]})",
     {"Create worker SystemStateWorker",
      "Refused worker entry workers[1]: topic [] is empty or holds a NUL character", kFailedInit,
      kStopped},
     1},
    {"imu_pause_above_one_second",
     R"({"devices": {"IMU_a": {"type": "IMU", "serial_port": "ptmx", "baud_rate": 921600,
                               "sleep_microseconds": 1000001}}})",
     {"Invalid device entry [IMU_a]: member \"sleep_microseconds\" is above 1000000",
      "Failed to create DeviceInstance by json: [name = IMU_a], [json = {\n"
      "\t\"baud_rate\" : 921600,\n\t\"protocol_fastbinary_port\" : 2335,\n"
      "\t\"protocol_json_port\" : 2333,\n\t\"serial_port\" : \"ptmx\",\n"
      "\t\"sleep_microseconds\" : 1000001,\n\t\"type\" : \"IMU\"\n}\n].",
      kFailedInit, kStopped},
     1,
     {"use_imu"}},
    {"imu_pause_with_fraction",
     R"({"devices": {"IMU_a": {"type": "IMU", "serial_port": "ptmx", "baud_rate": 921600,
                               "sleep_microseconds": 1000000.5}}})",
     {"Invalid device entry [IMU_a]: member \"sleep_microseconds\" is not a 32-bit integer",
      "Failed to create DeviceInstance by json: [name = IMU_a], [json = {\n"
      "\t\"baud_rate\" : 921600,\n\t\"protocol_fastbinary_port\" : 2335,\n"
      "\t\"protocol_json_port\" : 2333,\n\t\"serial_port\" : \"ptmx\",\n"
      "\t\"sleep_microseconds\" : 1000000.5,\n\t\"type\" : \"IMU\"\n}\n].",
      kFailedInit, kStopped},
     1,
     {"use_imu"}},
    {"imu_serial_port_boolean",
     R"({"devices": {"IMU_a": {"type": "IMU", "serial_port": true, "baud_rate": 921600}}})",
     {"Invalid device entry [IMU_a]: member \"serial_port\" is not a string",
      "Failed to create DeviceInstance by json: [name = IMU_a], [json = {\n"
      "\t\"baud_rate\" : 921600,\n\t\"protocol_fastbinary_port\" : 2335,\n"
      "\t\"protocol_json_port\" : 2333,\n\t\"serial_port\" : true,\n"
      "\t\"type\" : \"IMU\"\n}\n].",
      kFailedInit, kStopped},
     1,
     {"use_imu"}},
    {"negative_rate_polls_nothing",
     R"({"devices": {}, "topic_prefix": "@PREFIX@",
         "workers": [{"name": "PVCStateWorker", "topic": "pvc", "request_freq": -5}]})",
     {"Create worker PVCStateWorker", "Config @PREFIX@pvc to Json protocol.",
      "Worker [PVCStateWorker] does not poll: request_freq = -5", kRunning, kStopped},
     0},
    {"rate_too_high",
     R"({"devices": {}, "topic_prefix": "@PREFIX@",
         "workers": [{"name": "PVCStateWorker", "topic": "pvc", "request_freq": 2000000}]})",
     {"Create worker PVCStateWorker",
      "Refused request_freq 2000000 of worker [PVCStateWorker]: the polling period would be "
      "below 1 microsecond",
      "Failed to startup worker [PVCStateWorker]", "Failed to startup application.", kStopped},
     1},
    {"rate_as_text",
     R"({"devices": {}, "topic_prefix": "@PREFIX@",
         "workers": [{"name": "IMUStateWorker", "topic": "imu", "request_freq": "100"}]})",
     {"Create worker IMUStateWorker",
      "Invalid config value [IMUStateWorker.request_freq]: expected an integer, found \"100\"",
      "Failed to startup worker [IMUStateWorker]", "Failed to startup application.", kStopped},
     1,
     {"use_imu"}},
    {"rate_with_fraction",
     R"({"devices": {}, "topic_prefix": "@PREFIX@",
         "workers": [{"name": "PVCStateWorker", "topic": "pvc", "request_freq": 100.5}]})",
     {"Create worker PVCStateWorker",
      "Invalid config value [PVCStateWorker.request_freq]: expected an integer, found 100.5",
      "Failed to startup worker [PVCStateWorker]", "Failed to startup application.", kStopped},
     1},
    {"prefix_with_imu_skips_every_worker",
     R"({"devices": {}, "topic_prefix": "imu_@PREFIX@",
         "workers": [{"name": "SystemStateWorker", "topic": "state"}]})",
     {kRunning, kStopped},
     0},
    {"mode_word_is_case_sensitive",
     R"({"devices": {"IMU_m": {"type": "MotorV2", "ip": "127.0.3.5"}},
         "topic_prefix": "@PREFIX@", "workers": [{"name": "IMUStateWorker", "topic": "imu"}]})",
     {kRunning, kStopped},
     0,
     {"USE_IMU"}},
    {"use_imu_keeps_imu",
     R"({"devices": {"IMU_m": {"type": "MotorV2", "ip": "127.0.3.5"}},
         "topic_prefix": "@PREFIX@",
         "workers": [{"name": "IMUStateWorker", "topic": "imu", "request_freq": 1}]})",
     {device_line("IMU_m", "127.0.3.5"), "Create worker IMUStateWorker",
      "Config @PREFIX@imu to Json protocol.", kRunning, kStopped},
     0,
     {"use_imu"}},
    {"default_file_name",
     R"({"devices": {}})",
     {"Load config file from bridge_config.json since environment BRIDGE_CONFIG_FILE dose not "
      "define.",
      kRunning, kStopped},
     0,
     {},
     true},
};

// Splits each text on newlines. getline drops the empty piece after a final newline, so one empty
// line is added for a text that ends in one. For example, "a\nb\n" gives "a", "b" and "".
std::vector<std::string> split_lines(const std::vector<std::string>& texts)
{
    std::vector<std::string> lines;
    for (const std::string& text : texts) {
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        if (!text.empty() && text.back() == '\n') {
            lines.emplace_back();
        }
    }
    return lines;
}

void PrintTo(const StartupCase& c, std::ostream* out) { *out << c.name; }

class StartupTest : public testing::TestWithParam<StartupCase> {};

TEST_P(StartupTest, PrintsItsLinesAndEndsWithItsStatus)
{
    REQUIRE_PRIVATE_NETNS();
    const StartupCase& c = GetParam();
    // The prefix is unique per process and case, so cases with topics do not meet one another on
    // the DDS domain.
    const std::string prefix = "startup" + std::to_string(getpid()) + "_" + c.name + "/";
    BridgeProcess::Options options;
    options.arguments = c.arguments;
    // default_file cases leave BRIDGE_CONFIG_FILE unset and name the file bridge_config.json
    // instead.
    options.set_config_variable = !c.default_file;
    options.write_config = c.write_config;
    options.config_fifo = c.config_fifo;
    options.in_child = c.in_child;
    if (c.default_file) {
        options.config_name = "bridge_config.json";
    }
    // @PREFIX@ is replaced in the configuration before it is written, the same way as in the
    // expected lines below.
    BridgeProcess bridge(replaced(c.config, "@PREFIX@", prefix), options);
    // A case that should fail but runs is stopped too, and fails on its lines.
    const bool running = bridge.wait_for_line(kRunning, kTimeout);
    // Only a bridge that came up is signalled. One that failed at start-up is expected to have
    // exited with its status already.
    if (running) {
        bridge.signal(SIGTERM);
    }
    // Reaching the running line must agree with an expected status of 0.
    EXPECT_EQ(running, c.status == 0);
    std::vector<std::string> expected;
    // @PATH@ becomes the path of config.json in the bridge's directory, which default_file cases
    // never print.
    for (const std::string& line : split_lines(c.expected)) {
        expected.push_back(replaced(replaced(line, "@PREFIX@", prefix), "@PATH@",
                                    bridge.directory().file("config.json")));
    }
    // The whole list of printed lines is compared, so any extra, missing or reordered line fails
    // the case.
    EXPECT_EQ(bridge.all_lines(), expected);
    EXPECT_EQ(bridge.wait_exit(), c.status);
}

// Names the tests after the cases, so every case name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(ConfigFiles, StartupTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StartupCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
