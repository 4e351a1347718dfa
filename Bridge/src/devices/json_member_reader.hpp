#pragma once
// Type-checked reads of JSON object members with the JSON library's conversions: an absent
// or null member reads as 0, "" or false; a member the conversion refuses (or a value that
// is not an object) is a failure instead of the library's exception.

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace Json {

std::optional<std::string> read_string(const Value& object, const std::string& key);
std::optional<int> read_int(const Value& object, const std::string& key);
std::optional<uint32_t> read_uint(const Value& object, const std::string& key);
std::optional<float> read_float(const Value& object, const std::string& key);
std::optional<bool> read_bool(const Value& object, const std::string& key);

// Reads many members of one object and keeps the first failure:
//     Json::MemberReader reader(reply);
//     response.status = reader.get_string("status");
//     if (!reader.ok()) printf("...%s\n", reader.error().c_str());
// A failed read returns 0, "" or false.
class MemberReader {
public:
    explicit MemberReader(Value object) : object_(std::move(object)) {}

    std::string get_string(const std::string& key);
    int get_int(const std::string& key);
    uint32_t get_uint(const std::string& key);
    float get_float(const std::string& key);
    bool get_bool(const std::string& key);

    bool ok() const { return error_.empty(); }
    // For example: member "baud_rate" is not an integer
    const std::string& error() const { return error_; }

private:
    template <typename T>
    T take(std::optional<T> value, const std::string& key, const char* expected);

    const Value object_;
    std::string error_;
};

}  // namespace Json
