/*
 * value_text and parse_value convert a single member value each way, choosing the conversion by
 * type at compile time. message_line and set_member apply them over a struct's member description,
 * so a line made by message_line can be fed back field by field through set_member.
 */
#pragma once
// Messages as lines of tab-separated name=value pairs, for the test peer's pipes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "dds/talvora_messages.hpp"

template <typename Value>
std::string value_text(const Value& value)
{
    if constexpr (std::is_same_v<Value, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<Value, float>) {
        char buffer[32];
        // %.9g keeps nine significant digits, enough for a float to read back to the same value.
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
        return buffer;
    } else {
        return std::to_string(value);
    }
}

template <typename Value>
Value parse_value(const std::string& text)
{
    if constexpr (std::is_same_v<Value, std::string>) {
        return text;
    } else if constexpr (std::is_same_v<Value, float>) {
        // Text that cannot be parsed gives 0, as the end pointer is not checked.
        return std::strtof(text.c_str(), nullptr);
    } else if constexpr (std::is_signed_v<Value>) {
        return static_cast<Value>(std::strtoll(text.c_str(), nullptr, 10));
    } else {
        // The value is parsed at full width and then narrowed, so "300" in an unsigned 8-bit
        // member becomes 300 mod 256 = 44. bool also takes this branch, so any nonzero number is
        // true.
        return static_cast<Value>(std::strtoull(text.c_str(), nullptr, 10));
    }
}

// "Struct\tname=value\t..." with every member in member-id order.
template <typename Struct>
std::string message_line(const Struct& message)
{
    std::string line = Talvora::MessageDescription<Struct>::name;
    Talvora::for_each_member<Struct>([&](const auto& member, std::size_t) {
        line += '\t';
        line += member.name;
        line += '=';
        line += value_text(member.of(message));
    });
    return line;
}

// Sets the member called `name` from `text`; false when the struct has no such member.
template <typename Struct>
bool set_member(Struct& message, const std::string& name, const std::string& text)
{
    bool found = false;
    Talvora::for_each_member<Struct>([&](const auto& member, std::size_t) {
        using Value = typename std::decay_t<decltype(member)>::value_type;
        if (name == member.name) {
            member.of(message) = parse_value<Value>(text);
            found = true;
        }
    });
    return found;
}
