#pragma once
// A message as "member=value ..." in member order, without the timestamp.

#include <sstream>
#include <string>

#include "dds/talvora_messages.hpp"

namespace bridge_test {

template <typename Message>
std::string describe(const Message& message)
{
    std::ostringstream text;
    Talvora::for_each_member<Message>([&](const auto& member, std::size_t) {
        if (std::string(member.name) != "timestamp") {
            text << (text.tellp() > 0 ? " " : "") << member.name << "=" << member.of(message);
        }
    });
    return text.str();
}

}  // namespace bridge_test
