/*
 * Sets up a device's two UDP clients, one per protocol, from its JSON settings entry, and routes
 * each request through the client of the chosen protocol. init reads ip and both ports with
 * exact-type reads and creates the JSON client before the fastbinary one. exchange sends a
 * request, fills reply from the answer and records both sides when a recorder is set.
 */
#include "udp_device_instance.hpp"

#include <cstdio>
#include <utility>

#include "json_member_reader.hpp"

namespace {

unsigned short port_of(Json::MemberReader& entry, const char* port_key)
{
    // A failed read gives 0, and a number outside 0 to 65535 keeps its low 16 bits, so 70000
    // becomes port 4464.
    return static_cast<unsigned short>(entry.get_exact_int(port_key) & 0xFFFF);
}

}  // namespace

bool UDPSendRecvDeviceInstance::init(const Json::Value& config)
{
    const bool created = create_clients(config);
    // Printed whether or not the clients were created.
    std::printf("Create device instance by json: [%s] [%s]\n", name_.c_str(),
                config.toStyledString().c_str());
    return created;
}

// One line on what stops it: a wrong member, an address that is not one host, or a
// socket the system does not let it set up. A refused first client stops it before the
// second.
bool UDPSendRecvDeviceInstance::create_clients(const Json::Value& config)
{
    Json::MemberReader entry(config);
    const unsigned short json_port = port_of(entry, "protocol_json_port");
    const std::string ip = entry.get_exact_string("ip");
    const unsigned short fastbinary_port = port_of(entry, "protocol_fastbinary_port");
    // One check covers all three reads, since the reader keeps the first failure in read order.
    if (!entry.ok()) {
        std::printf("Invalid device entry [%s]: %s\n", name_.c_str(), entry.error().c_str());
        return false;
    }
    for (auto [client, port] :
         {std::pair{&json_client_, json_port}, std::pair{&fastbinary_client_, fastbinary_port}}) {
        std::string failure;
        *client = korvix::udp::create_client(ip, port, reply_timeout_us, &failure);
        if (!*client) {
            std::printf("Failed to set up device [%s]: %s\n", name_.c_str(), failure.c_str());
            return false;
        }
    }
    return true;
}

void UDPSendRecvDeviceInstance::stop_exchanges()
{
    // Clients that were never created are skipped.
    for (const auto& client : {json_client_, fastbinary_client_}) {
        if (client) {
            client->stop_exchanges();
        }
    }
}

void UDPSendRecvDeviceInstance::exchange(const std::string& data, UDPProtocol protocol,
                                         std::string& reply)
{
    // Cleared first, so every early return leaves an empty reply.
    reply.clear();
    if (data.empty()) {
        std::printf("No response message from UDP. empty request found.\n");
        return;
    }
    // Recorded before a client is chosen, so even a request that is never sent is recorded.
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
    // Also reached when the chosen client was never created.
    if (client == nullptr) {
        std::printf("Unknow protocol: %d\n", static_cast<int>(protocol));
        return;
    }
    // A reply datagram longer than reply_limit is refused by the client with -1, not cut.
    char buffer[reply_limit];
    const int received = client->sendrecv(data.data(), data.size(), buffer, sizeof buffer);
    // An empty reply (0) and no acceptable reply or stopped exchanges (-1) both leave reply empty
    // and record nothing.
    if (received <= 0) {
        return;
    }
    reply.assign(buffer, static_cast<size_t>(received));
    if (recorder_) {
        recorder_->push(name_ + "@reponse", reply);
    }
}
