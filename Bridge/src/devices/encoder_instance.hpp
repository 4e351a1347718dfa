/*
 * Only names its type; every exchange comes from UDPSendRecvDeviceInstance.
 */
#pragma once

#include "udp_device_instance.hpp"

// A joint encoder.
class EncoderInstance : public UDPSendRecvDeviceInstance {
public:
    const char* type() const override { return "Encoder"; }
};
