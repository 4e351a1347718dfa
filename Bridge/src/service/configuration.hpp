#pragma once
// Checked reads of the bridge's configuration file. A value of a type the JSON library's
// conversion refuses, or out of its range, is reported with one line naming its place
// (as devices.motor1 or workers[2].topic) and gives nothing, so start-up fails cleanly.

#include <json/json.h>

#include <optional>
#include <string>

namespace config {

inline constexpr int default_json_port = 2333;
inline constexpr int default_fastbinary_port = 2335;

// A member read as a string or an integer; absent or null reads as "" or 0. A string must
// be one (5 and true are not), and so must an integer (2333.0 is, 2333.9 and true are not).
std::optional<std::string> read_string(const Json::Value& object, const std::string& key,
                                       const std::string& where);
std::optional<int> read_int(const Json::Value& object, const std::string& key,
                            const std::string& where);

// A top-level port: `default_port` when absent; otherwise an integer in 1..65535.
std::optional<int> read_port(const Json::Value& root, const std::string& key, int default_port);

// False, reported, when `path` names something other than a regular file (a FIFO, which
// would hold its opener until a writer comes, a device, a directory). A path that names
// nothing passes: reading it then fails.
bool expect_regular_file(const std::string& path);

// True when `value` is of `type`; otherwise reports it.
bool expect_type(const Json::Value& value, Json::ValueType type, const std::string& where);

// Where a member sits, for the messages: "devices" + "m1" gives devices.m1.
std::string member_place(const std::string& where, const std::string& key);
std::string element_place(const std::string& where, unsigned index);

}  // namespace config
