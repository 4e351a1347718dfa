#pragma once
// What the kernel's routing makes of an IPv4 destination.

#include <netinet/in.h>

namespace korvix::udp {

// True when the kernel routes a datagram to `address` as a broadcast: a route of type
// broadcast, such as the local table's entry for each subnet's broadcast address (also on
// lo, which reports no broadcast address of its own). False when it routes it otherwise,
// has no route for it, or cannot be asked.
bool routed_as_broadcast(in_addr address);

}  // namespace korvix::udp
