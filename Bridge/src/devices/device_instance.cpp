/*
 * Builds a device from one JSON entry and supplies the base class's shared helpers. create_by_json
 * chooses the concrete class by the entry's "type" and stores the name and the entry before
 * calling init, so init can already print name_. It returns null when init fails.
 */
#include "device_instance.hpp"

#include "encoder_instance.hpp"
#include "imu_instance.hpp"
#include "json_member_reader.hpp"
#include "motor_v2_instance.hpp"

namespace {

std::shared_ptr<DeviceInstance> new_device_of_type(const std::string& type)
{
    if (type == "MotorV2") {
        return std::make_shared<MotorV2Instance>();
    }
    if (type == "Encoder") {
        return std::make_shared<EncoderInstance>();
    }
    if (type == "IMU") {
        return std::make_shared<IMUInstance>();
    }
    return nullptr;
}

}  // namespace

std::string DeviceInstance::sendrecv(const std::string& data, UDPProtocol protocol)
{
    std::string reply;
    exchange(data, protocol, reply);
    return reply;
}

void DeviceInstance::set_recorder(const std::shared_ptr<MessageRecorder>& recorder)
{
    recorder_ = recorder;
}

std::shared_ptr<DeviceInstance> DeviceInstance::create_by_json(const std::string& name,
                                                               const Json::Value& config)
{
    std::shared_ptr<DeviceInstance> device =
        new_device_of_type(Json::read_exact_string(config, "type").value_or(""));
    if (!device) {
        return nullptr;
    }
    device->name_ = name;
    device->device_config_ = config;
    if (!device->init(config)) {
        return nullptr;
    }
    return device;
}
