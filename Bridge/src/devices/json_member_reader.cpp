/*
 * Reads object members as optionals through one template, then MemberReader turns them into plain
 * values and keeps one error message. read_member decides each case: a null object or an absent
 * key gives the type's default, a non-object or a member the acceptor refuses gives nullopt, and
 * anything else is converted. The read functions differ only in the acceptor: the library's
 * isConvertibleTo for the loose reads, exact type tests for the settings reads.
 */
#include "json_member_reader.hpp"

namespace Json {

namespace {

template <ValueType type>
bool converts(const Value& member)
{
    // Takes the library's own notion of convertible, so a boolean passes as an int (true reads as
    // 1) and a number passes as a string.
    return member.isConvertibleTo(type);
}

// An integer, or a real without fraction, in range: never a rounded real or a boolean.
bool holds_int(const Value& member) { return member.isNull() || member.isInt(); }

// A null member is accepted and reads as "", like an absent one.
bool holds_string(const Value& member) { return member.isNull() || member.isString(); }

template <typename T>
std::optional<T> read_member(const Value& object, std::string_view key,
                             bool (*accepts)(const Value&), T (Value::*convert)() const)
{
    if (object.isNull()) {
        // A null object reads like an empty one: a default-constructed Value converts to 0, "" or
        // false.
        return (Value().*convert)();
    }
    if (!object.isObject()) {
        return std::nullopt;
    }
    // The key goes in as a byte range, so a string_view that is not NUL-terminated works.
    const Value* member = object.find(key.data(), key.data() + key.size());
    if (member == nullptr) {
        return (Value().*convert)();
    }
    // Every acceptor here accepts a null member, which then converts to the default.
    if (!accepts(*member)) {
        return std::nullopt;
    }
    return ((*member).*convert)();
}

}  // namespace

std::optional<std::string> read_string(const Value& object, std::string_view key)
{
    return read_member<String>(object, key, converts<stringValue>, &Value::asString);
}

std::optional<std::string> read_exact_string(const Value& object, std::string_view key)
{
    return read_member<String>(object, key, holds_string, &Value::asString);
}

std::optional<int> read_int(const Value& object, std::string_view key)
{
    return read_member<Int>(object, key, converts<intValue>, &Value::asInt);
}

std::optional<int> read_exact_int(const Value& object, std::string_view key)
{
    return read_member<Int>(object, key, holds_int, &Value::asInt);
}

std::optional<uint32_t> read_uint(const Value& object, std::string_view key)
{
    return read_member<UInt>(object, key, converts<uintValue>, &Value::asUInt);
}

std::optional<float> read_float(const Value& object, std::string_view key)
{
    return read_member<float>(object, key, converts<realValue>, &Value::asFloat);
}

std::optional<bool> read_bool(const Value& object, std::string_view key)
{
    return read_member<bool>(object, key, converts<booleanValue>, &Value::asBool);
}

template <typename T>
T MemberReader::take(std::optional<T> value, std::string_view key, const char* expected)
{
    if (value) {
        return *value;
    }
    if (error_.empty()) {
        const std::string name(key);
        // Only the first failure is kept. For example, get_int("baud_rate") on
        // {"baud_rate":"fast"} gives 'member "baud_rate" is not a 32-bit integer'; on an array it
        // gives the "not an object" text instead.
        error_ = object_.isObject() ? "member \"" + name + "\" is not " + expected
                                    : "not an object where member \"" + name + "\" is read";
    }
    return T();
}

std::string MemberReader::get_string(std::string_view key)
{
    return take(read_string(object_, key), key, "a string");
}

std::string MemberReader::get_exact_string(std::string_view key)
{
    return take(read_exact_string(object_, key), key, "a string");
}

int MemberReader::get_int(std::string_view key)
{
    return take(read_int(object_, key), key, "a 32-bit integer");
}

int MemberReader::get_exact_int(std::string_view key)
{
    return take(read_exact_int(object_, key), key, "a 32-bit integer");
}

// A negative number fails here instead of wrapping.
uint32_t MemberReader::get_uint(std::string_view key)
{
    return take(read_uint(object_, key), key, "an unsigned 32-bit integer");
}

float MemberReader::get_float(std::string_view key)
{
    return take(read_float(object_, key), key, "a number");
}

bool MemberReader::get_bool(std::string_view key)
{
    return take(read_bool(object_, key), key, "a boolean");
}

}  // namespace Json
