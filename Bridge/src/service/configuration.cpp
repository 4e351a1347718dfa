/*
 * Implements the checked configuration reads. The readers hand the conversion to
 * Json::read_exact_string or read_exact_int. When the result is empty, checked prints one line
 * with the place built by member_place, the expected type, and the offending value cut to 80
 * characters.
 */
#include "configuration.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "json_member_reader.hpp"

namespace config {

namespace {

// Any type other than the three named is described as "an integer", the type read_int asks for.
const char* type_words(Json::ValueType type)
{
    switch (type) {
        case Json::objectValue:
            return "an object";
        case Json::arrayValue:
            return "an array";
        case Json::stringValue:
            return "a string";
        default:
            return "an integer";
    }
}

// The value as one short line of compact JSON.
std::string shown(const Json::Value& value)
{
    // Text longer than this keeps its first 80 characters plus "...", so a 100-character value
    // prints as 83.
    constexpr std::size_t limit = 80;
    Json::FastWriter writer;
    // Without the trailing line feed, the value would break the message line.
    writer.omitEndingLineFeed();
    std::string text = writer.write(value);
    if (text.size() > limit) {
        text = text.substr(0, limit) + "...";
    }
    return text;
}

void report_wrong_type(const Json::Value& value, Json::ValueType type, const std::string& where)
{
    std::printf("Invalid config value [%s]: expected %s, found %s\n", where.c_str(),
                type_words(type), shown(value).c_str());
}

template <typename T>
std::optional<T> checked(std::optional<T> value, const Json::Value& object, const std::string& key,
                         Json::ValueType type, const std::string& where)
{
    if (!value) {
        const std::string place = member_place(where, key);
        // Indexing a const value by key is accepted by the library only for an object or null, so
        // for anything else the whole value is shown.
        report_wrong_type(object.isObject() ? object[key] : object, type, place);
    }
    return value;
}

}  // namespace

std::string member_place(const std::string& where, const std::string& key)
{
    // ("", "port") gives "port"; ("workers[2]", "topic") gives "workers[2].topic".
    return where.empty() ? key : where + "." + key;
}

std::string element_place(const std::string& where, unsigned index)
{
    // ("workers", 2) gives "workers[2]".
    return where + "[" + std::to_string(index) + "]";
}

std::optional<std::string> read_string(const Json::Value& object, const std::string& key,
                                       const std::string& where)
{
    return checked(Json::read_exact_string(object, key), object, key, Json::stringValue, where);
}

std::optional<int> read_int(const Json::Value& object, const std::string& key,
                            const std::string& where)
{
    return checked(Json::read_exact_int(object, key), object, key, Json::intValue, where);
}

std::optional<int> read_port(const Json::Value& root, const std::string& key, int default_port)
{
    if (!root.isMember(key)) {
        return default_port;
    }
    std::optional<int> port = read_int(root, key, "");
    // Checked only after a successful read. An explicit null reads as 0 and is refused here, as is
    // 70000.
    if (port && (*port < 1 || *port > 65535)) {
        std::printf("Invalid config value [%s]: port %d is outside 1..65535\n", key.c_str(), *port);
        return std::nullopt;
    }
    return port;
}

bool expect_regular_file(const std::string& path)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file passes.
    if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        return true;
    }
    std::printf("Refused config file [%s]: not a regular file\n", path.c_str());
    return false;
}

bool expect_type(const Json::Value& value, Json::ValueType type, const std::string& where)
{
    // The types must match exactly, so a null where an array or object is expected is refused, not
    // treated as empty.
    if (value.type() == type) {
        return true;
    }
    report_wrong_type(value, type, where);
    return false;
}

}  // namespace config
