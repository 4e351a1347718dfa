#pragma once
// One configured device: a request in device form in, the device's reply bytes out.

#include <json/json.h>

#include <memory>
#include <string>

#include "message_recorder.hpp"

// Form of a device exchange, chosen per worker by its "protocol" word.
enum class UDPProtocol : int {
    Json = 1,        // "Json"
    FastBinary = 2,  // "FastBinary"
};

class DeviceInstance {
public:
    virtual ~DeviceInstance() = default;
    virtual const char* type() const = 0;
    // One exchange: `reply` is overwritten with the reply bytes, left empty when there was no
    // reply; its capacity is kept, so a reused string costs no allocation. Called by many
    // threads at once.
    virtual void exchange(const std::string& data, UDPProtocol protocol, std::string& reply) = 0;
    // The same, with the reply returned.
    std::string sendrecv(const std::string& data, UDPProtocol protocol);
    // From now on every exchange ends at once with no reply and reaches no device, also
    // those waiting behind the one in progress, which ends as usual. For the shut-down.
    virtual void stop_exchanges() = 0;
    virtual void set_recorder(const std::shared_ptr<MessageRecorder>& recorder);
    virtual bool init(const Json::Value& config) = 0;

    // A "MotorV2", "Encoder" or "IMU" device for one entry of "devices", initialised;
    // empty for any other "type" or when the device cannot be initialised.
    static std::shared_ptr<DeviceInstance> create_by_json(const std::string& name,
                                                          const Json::Value& config);

    const std::string& name() const { return name_; }

protected:
    std::string name_;
    Json::Value device_config_;
    std::shared_ptr<MessageRecorder> recorder_;
};
