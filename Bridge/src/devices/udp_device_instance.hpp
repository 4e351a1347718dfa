#pragma once
// A device reached by UDP: one client at its JSON port, one at its FastBinary port.

#include <memory>

#include "device_instance.hpp"
#include "udp.hpp"

class UDPSendRecvDeviceInstance : public DeviceInstance {
public:
    const char* type() const override { return "UDPSendRecvDevice"; }
    void exchange(const std::string& data, UDPProtocol protocol, std::string& reply) override;
    void stop_exchanges() override;
    bool init(const Json::Value& config) override;

    // How long an exchange waits for the reply. Below one second, or the client refuses it
    // and every UDP device fails at start-up.
    static constexpr int reply_timeout_us = 10000;
    static_assert(reply_timeout_us > 0 && reply_timeout_us < korvix::udp::timeout_limit_us,
                  "the UDP client takes reply timeouts below one second only");
    static constexpr size_t reply_limit = 1024;

private:
    bool create_clients(const Json::Value& config);

    std::shared_ptr<korvix::udp::Client> json_client_;
    std::shared_ptr<korvix::udp::Client> fastbinary_client_;
};
