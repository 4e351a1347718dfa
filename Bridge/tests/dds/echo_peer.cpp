// Peer process of the two-process tests: republishes every IMUStateResponse it receives on
// the first topic to the second topic, until its standard input closes.
// Usage: dds_echo_peer <in-topic> <out-topic>

#include <cstdio>
#include <iostream>
#include <string>

#include "dds/publisher_instance.hpp"
#include "dds/subscriber_instance.hpp"
#include "dds/talvora_pub_sub_types.hpp"

int main(int argc, char** argv)
{
    using Type = Talvora::IMUStateResponsePubSubType;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <in-topic> <out-topic>\n", argv[0]);
        return 2;
    }
    auto context = std::make_shared<korvix::dds::Context>();
    if (!context->initialize(0)) {
        return 1;
    }
    auto publisher = korvix::dds::create_dds_publisher<Type>(context, argv[2], false, 0);
    if (!publisher) {
        return 1;
    }
    auto subscriber = korvix::dds::create_dds_subscriber<Type>(
        context, argv[1], [&](const Type::type& message) { publisher->publish_message(message); },
        false, 0);
    if (!subscriber) {
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    subscriber.reset();
    return 0;
}
