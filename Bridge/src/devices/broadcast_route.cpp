/*
 * Asks the kernel, over a NETLINK_ROUTE socket, which route it would use for one IPv4 destination,
 * and reports whether that route's type is broadcast. One RTM_GETROUTE request is built in a fixed
 * struct whose layout is checked at compile time. It is sent once and only the first reply message
 * is examined. A failed socket, send or receive, or an unexpected reply, gives false.
 */
#include "broadcast_route.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

namespace korvix::udp {

namespace {

// An RTM_GETROUTE request for one IPv4 destination, as `ip route get` sends it.
struct RouteRequest {
    nlmsghdr header;
    rtmsg route;
    rtattr destination_attribute;
    in_addr destination;
};
// Fields are set by name instead of through the netlink macros, so these offsets must match
// netlink alignment or the kernel would read the attribute at the wrong place.
static_assert(offsetof(RouteRequest, route) == NLMSG_LENGTH(0) &&
                  offsetof(RouteRequest, destination_attribute) == NLMSG_SPACE(sizeof(rtmsg)) &&
                  offsetof(RouteRequest, destination) ==
                      offsetof(RouteRequest, destination_attribute) + RTA_LENGTH(0),
              "the request is laid out as netlink aligns it");

}  // namespace

bool routed_as_broadcast(in_addr address)
{
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        return false;
    }
    RouteRequest request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.route.rtm_family = AF_INET;
    // A /32 prefix asks about this one host.
    request.route.rtm_dst_len = 32;
    request.destination_attribute.rta_type = RTA_DST;
    request.destination_attribute.rta_len = RTA_LENGTH(sizeof address);
    request.destination = address;
    // The answer is one route (its type says how the kernel sends there), or an error
    // such as ENETUNREACH.
    alignas(nlmsghdr) char answer[4096];
    ssize_t length = -1;
    if (send(fd, &request, sizeof request, 0) == static_cast<ssize_t>(sizeof request)) {
        length = recv(fd, answer, sizeof answer, 0);
    }
    close(fd);
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    // An error reply such as ENETUNREACH fails the type test, and the length test keeps the
    // rtm_type read inside the message.
    if (length < 0 || !NLMSG_OK(header, static_cast<unsigned>(length)) ||
        header->nlmsg_type != RTM_NEWROUTE || header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) {
        return false;
    }
    return static_cast<const rtmsg*>(NLMSG_DATA(header))->rtm_type == RTN_BROADCAST;
}

}  // namespace korvix::udp
