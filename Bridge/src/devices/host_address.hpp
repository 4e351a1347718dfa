#pragma once
// A device's address: the dotted IPv4 text of one host.

#include <netinet/in.h>

#include <string>

namespace korvix::udp {

// Empty when `text` is one host's address, which is then in `address`. Otherwise why it is
// refused, as "address [TEXT] REASON": a NUL in the text, not dotted IPv4, 0.0.0.0, a
// multicast group (224.0.0.0/4), 255.255.255.255, or an address this machine routes as a
// broadcast. Any of those would reach no host or many.
std::string host_address_refusal(const std::string& text, in_addr& address);

}  // namespace korvix::udp
