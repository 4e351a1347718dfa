#pragma once
// What every worker shares: the configuration, the DDS participant on domain 0, the
// devices by name and the optional exchange recorder.

#include <json/json.h>

#include <map>
#include <memory>
#include <string>

#include "dds/context.hpp"
#include "device_instance.hpp"
#include "message_recorder.hpp"

class GlobalResources {
public:
    using Devices = std::map<std::string, std::shared_ptr<DeviceInstance>>;

    // Parses the configuration at `path` and creates the participant and the devices
    // (in every mode but "use_imu" none whose name contains "IMU"); empty on failure,
    // with the reason printed.
    static std::shared_ptr<GlobalResources> create(const std::string& path, std::string& mode);

    const Json::Value& config() const { return config_; }
    const std::shared_ptr<korvix::dds::Context>& dds_context() const { return dds_context_; }
    const Devices& devices() const { return devices_; }
    // Drops this reference to the participant; publishers and subscribers keep theirs.
    void release_dds_context() { dds_context_.reset(); }
    // Every device's exchanges from now on end at once, reaching no device.
    void stop_device_exchanges() const;

private:
    GlobalResources() = default;
    bool init(const std::string& path, std::string& mode);
    bool create_devices(const std::string& path, const std::string& mode, int json_port,
                        int fastbinary_port);

    // Destroyed from the last: the recorder reference first, the configuration last.
    Json::Value config_;
    std::shared_ptr<korvix::dds::Context> dds_context_;
    Devices devices_;
    std::shared_ptr<MessageRecorder> recorder_;
};
