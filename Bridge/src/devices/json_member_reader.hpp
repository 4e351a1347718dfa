#pragma once
// Type-checked reads of JSON object members with the JSON library's conversions: an absent
// or null member reads as 0, "" or false; a member the conversion refuses (or a value that
// is not an object) is a failure instead of the library's exception.

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Json {

std::optional<std::string> read_string(const Value& object, std::string_view key);
// Only a value that is a string: for settings, where 5 or true is a mistake rather than a
// text to convert.
std::optional<std::string> read_exact_string(const Value& object, std::string_view key);
std::optional<int> read_int(const Value& object, std::string_view key);
// Only a value that is an integer (a real without fraction counts): for settings, where
// 2333.9 or true is a mistake rather than a reading to convert.
std::optional<int> read_exact_int(const Value& object, std::string_view key);
std::optional<uint32_t> read_uint(const Value& object, std::string_view key);
std::optional<float> read_float(const Value& object, std::string_view key);
std::optional<bool> read_bool(const Value& object, std::string_view key);

// Reads many members of one object and keeps the first failure:
//     Json::MemberReader reader(reply);
//     response.status = reader.get_string("status");
//     if (!reader.ok()) printf("...%s\n", reader.error().c_str());
// A failed read returns 0, "" or false.
class MemberReader {
public:
    explicit MemberReader(Value object) : object_(std::move(object)) {}

    std::string get_string(std::string_view key);
    std::string get_exact_string(std::string_view key);
    int get_int(std::string_view key);
    int get_exact_int(std::string_view key);
    uint32_t get_uint(std::string_view key);
    float get_float(std::string_view key);
    bool get_bool(std::string_view key);

    bool ok() const { return error_.empty(); }
    // For example: member "baud_rate" is not an integer
    const std::string& error() const { return error_; }

private:
    template <typename T>
    T take(std::optional<T> value, std::string_view key, const char* expected);

    const Value object_;
    std::string error_;
};

}  // namespace Json
