/*
 * Checks a device's IPv4 address text, testing from cheapest to costliest, and turns the first
 * failed test into a message quoting the text in printable form.
 */
#include "host_address.hpp"

#include <arpa/inet.h>

#include "broadcast_route.hpp"
#include "printable_text.hpp"

namespace korvix::udp {

namespace {

const char* refusal_reason(const std::string& text, in_addr& address)
{
    // The conversion reads up to the first NUL: "127.0.0.1\0x" would pass as 127.0.0.1.
    if (text.find('\0') != std::string::npos) {
        return "holds a NUL character";
    }
    // address is written here even when a later test refuses it.
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return "is not a dotted IPv4 address";
    }
    const in_addr_t host_order = ntohl(address.s_addr);
    if (host_order == INADDR_ANY) {
        return "is the unspecified address";
    }
    if (IN_MULTICAST(host_order)) {
        return "is a multicast group";
    }
    if (host_order == INADDR_BROADCAST) {
        return "is the broadcast address";
    }
    if (routed_as_broadcast(address)) {
        return "is routed as a broadcast on this machine";
    }
    return nullptr;
}

}  // namespace

std::string host_address_refusal(const std::string& text, in_addr& address)
{
    const char* reason = refusal_reason(text, address);
    if (reason == nullptr) {
        return "";
    }
    return "address [" + printable_text(text) + "] " + reason;
}

}  // namespace korvix::udp
