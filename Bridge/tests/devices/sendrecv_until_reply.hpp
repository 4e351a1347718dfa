#pragma once

#include <string>

#include "device_instance.hpp"

namespace devices_test {

// A loaded machine can let a device's 10 ms reply wait pass: asks again until a reply
// comes (at most 50 times). attempts gets the number of requests sent.
inline std::string sendrecv_until_reply(DeviceInstance& device, const std::string& data,
                                        UDPProtocol protocol, int* attempts = nullptr)
{
    std::string reply;
    int sent = 0;
    while (reply.empty() && sent < 50) {
        reply = device.sendrecv(data, protocol);
        ++sent;
    }
    if (attempts != nullptr) {
        *attempts = sent;
    }
    return reply;
}

}  // namespace devices_test
