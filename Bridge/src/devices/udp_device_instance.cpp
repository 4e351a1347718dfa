#include "udp_device_instance.hpp"

#include <cstdio>

#include "json_member_reader.hpp"

namespace {

std::shared_ptr<korvix::udp::Client> create_port_client(Json::MemberReader& entry,
                                                        const char* port_key)
{
    const auto port = static_cast<unsigned short>(entry.get_exact_int(port_key) & 0xFFFF);
    const std::string ip = entry.get_exact_string("ip");
    if (!entry.ok()) {
        return nullptr;
    }
    return korvix::udp::create_client(ip, port, UDPSendRecvDeviceInstance::reply_timeout_us);
}

}  // namespace

bool UDPSendRecvDeviceInstance::init(const Json::Value& config)
{
    Json::MemberReader entry(config);
    json_client_ = create_port_client(entry, "protocol_json_port");
    fastbinary_client_ = create_port_client(entry, "protocol_fastbinary_port");
    if (!entry.ok()) {
        std::printf("Invalid device entry [%s]: %s\n", name_.c_str(), entry.error().c_str());
    }
    std::printf("Create device instance by json: [%s] [%s]\n", name_.c_str(),
                config.toStyledString().c_str());
    return json_client_ && fastbinary_client_;
}

void UDPSendRecvDeviceInstance::stop_exchanges()
{
    for (const auto& client : {json_client_, fastbinary_client_}) {
        if (client) {
            client->stop_exchanges();
        }
    }
}

void UDPSendRecvDeviceInstance::exchange(const std::string& data, UDPProtocol protocol,
                                         std::string& reply)
{
    reply.clear();
    if (data.empty()) {
        std::printf("No response message from UDP. empty request found.\n");
        return;
    }
    if (recorder_) {
        recorder_->push(name_ + "@request", data);
    }
    korvix::udp::Client* client = nullptr;
    switch (protocol) {
        case UDPProtocol::Json:
            client = json_client_.get();
            break;
        case UDPProtocol::FastBinary:
            client = fastbinary_client_.get();
            break;
    }
    if (client == nullptr) {
        std::printf("Unknow protocol: %d\n", static_cast<int>(protocol));
        return;
    }
    char buffer[reply_limit];
    const int received = client->sendrecv(data.data(), data.size(), buffer, sizeof buffer);
    if (received <= 0) {
        return;
    }
    reply.assign(buffer, static_cast<size_t>(received));
    if (recorder_) {
        recorder_->push(name_ + "@reponse", reply);
    }
}
