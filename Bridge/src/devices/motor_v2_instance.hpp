/*
 * A UDP device whose type name is MotorV2.
 */
#pragma once

#include "udp_device_instance.hpp"

// A joint actuator.
class MotorV2Instance : public UDPSendRecvDeviceInstance {
public:
    const char* type() const override { return "MotorV2"; }
};
