/*
 * Builds the state the workers share, in a fixed order that stops at the first failure. It checks
 * and parses the configuration file, reads both ports and the optional recorder path, then
 * initializes the DDS context on domain 0. Last, it creates each device from its entry under
 * "devices", with both ports written into that entry. stop_device_exchanges reaches every device
 * created, which is how the application cuts off device traffic at a stop signal and at shut-down.
 */
#include "global_resources.hpp"

#include <cstdio>

#include "configuration.hpp"
#include "json_helpers.hpp"
#include "json_recorder.hpp"

std::shared_ptr<GlobalResources> GlobalResources::create(const std::string& path, std::string& mode)
{
    // The constructor is private, which std::make_shared cannot reach, so the object is built with
    // new.
    std::shared_ptr<GlobalResources> resources(new GlobalResources());
    // On failure the partly built resources are dropped with the pointer.
    if (!resources->init(path, mode)) {
        return nullptr;
    }
    return resources;
}

void GlobalResources::stop_device_exchanges() const
{
    for (const auto& [name, device] : devices_) {
        device->stop_exchanges();
    }
}

bool GlobalResources::init(const std::string& path, std::string& mode)
{
    if (!config::expect_regular_file(path)) {
        return false;
    }
    // Only a top-level object is accepted; an array or scalar root fails here.
    config_ = Json::parse_file(path);
    if (!config_.isObject()) {
        std::printf("Failed to load json file: %s\n", path.c_str());
        return false;
    }
    const std::optional<int> json_port =
        config::read_port(config_, "protocol_json_port", config::default_json_port);
    const std::optional<int> fastbinary_port =
        config::read_port(config_, "protocol_fastbinary_port", config::default_fastbinary_port);
    if (!json_port || !fastbinary_port) {
        return false;
    }
    // A recorder exists only when the key is present; a present non-string value fails start-up.
    if (config_.isMember("recorder_dump_path")) {
        const std::optional<std::string> dump_path =
            config::read_string(config_, "recorder_dump_path", "");
        if (!dump_path) {
            return false;
        }
        recorder_ = std::make_shared<JsonRecorder>(*dump_path);
    }
    auto context = std::make_shared<korvix::dds::Context>();
    if (!context->initialize(0)) {
        std::printf("Failed to create dds context\n");
        return false;
    }
    // Stored only after initialize succeeded.
    dds_context_ = context;
    return create_devices(path, mode, *json_port, *fastbinary_port);
}

bool GlobalResources::create_devices(const std::string& path, const std::string& mode,
                                     int json_port, int fastbinary_port)
{
    // An absent or non-object "devices" member fails start-up.
    const Json::Value devices = config_.get("devices", Json::Value());
    if (!devices.isObject()) {
        std::printf("No member 'devices' in config file: %s\n", path.c_str());
        return false;
    }
    for (const std::string& name : devices.getMemberNames()) {  // ascending byte order
        // Case-sensitive match on uppercase "IMU" in the device name, while the worker filter
        // looks for lowercase "imu" in the topic.
        if (mode != "use_imu" && name.find("IMU") != std::string::npos) {
            continue;
        }
        // A copy, so the injected ports never alter config_.
        Json::Value entry = devices[name];
        if (!config::expect_type(entry, Json::objectValue, config::member_place("devices", name))) {
            return false;
        }
        // The top-level ports overwrite any per-device values under the same keys, so every device
        // uses the same two ports.
        entry["protocol_json_port"] = json_port;
        entry["protocol_fastbinary_port"] = fastbinary_port;
        std::shared_ptr<DeviceInstance> device = DeviceInstance::create_by_json(name, entry);
        if (!device) {
            std::printf("Failed to create DeviceInstance by json: [name = %s], [json = %s].\n",
                        name.c_str(), entry.toStyledString().c_str());
            return false;
        }
        if (recorder_) {
            device->set_recorder(recorder_);
        }
        // Names come from object keys, so no device replaces another.
        devices_[name] = device;
    }
    return true;
}
