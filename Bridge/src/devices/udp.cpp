#include "udp.hpp"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host_address.hpp"
#include "stage_times.hpp"

namespace korvix::udp {

namespace {

// The system doubles it and charges each datagram its own bookkeeping besides its bytes
// (on loopback about 900 bytes for a small one, 2.3 KB for one of 1 KB; a page or more on
// some network cards): room for a burst of the device's own datagrams ahead of the reply.
// Those of other hosts take none (see the source filter).
constexpr int receive_buffer_bytes = 128 * 1024;

// Keeps the datagrams whose IPv4 source is `peer`, from any port: the kernel drops the
// others as they arrive, so they take no room in the buffer and cost the client no read.
// A datagram socket's filter starts at the UDP header; the IP header is reached through
// the network-header offset.
std::array<sock_filter, 4> source_filter(in_addr peer)
{
    return {{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                 static_cast<__u32>(SKF_NET_OFF + offsetof(iphdr, saddr))),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ntohl(peer.s_addr), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFF),  // keep all of it
        BPF_STMT(BPF_RET | BPF_K, 0),           // drop it
    }};
}

// One socket option the client sets, named for messages.
struct Setting {
    const char* name;
    int option;
    const void* value;
    socklen_t length;
};

}  // namespace

ClientImpl::~ClientImpl()
{
    if (socket_fd_ >= 0) {
        close(socket_fd_);
    }
}

std::string ClientImpl::open(const std::string& ip, unsigned short port, int timeout_us)
{
    peer_address_.sin_family = AF_INET;
    peer_address_.sin_port = htons(port);
    std::string refusal = host_address_refusal(ip, peer_address_.sin_addr);
    if (!refusal.empty()) {
        return refusal;
    }
    const auto failed = [&](const char* setting) {
        const std::string reason = std::strerror(errno);
        return "socket to " + ip + ":" + std::to_string(port) + ": " + setting + ": " + reason;
    };
    socket_fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_fd_ < 0) {
        return failed("creation");
    }
    std::array<sock_filter, 4> filter = source_filter(peer_address_.sin_addr);
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    const int buffer_bytes = receive_buffer_bytes;
    const timeval timeout{0, timeout_us};
    const Setting settings[] = {
        {"source filter (SO_ATTACH_FILTER)", SO_ATTACH_FILTER, &program, sizeof program},
        {"receive buffer (SO_RCVBUF)", SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes},
        {"receive timeout (SO_RCVTIMEO)", SO_RCVTIMEO, &timeout, sizeof timeout},
    };
    for (const Setting& setting : settings) {
        if (setsockopt(socket_fd_, SOL_SOCKET, setting.option, setting.value, setting.length) !=
            0) {
            return failed(setting.name);
        }
    }
    timeout_us_ = timeout_us;
    peer_address_length_ = sizeof peer_address_;
    return "";
}

ssize_t ClientImpl::send(const void* data, size_t length)
{
    return sendto(socket_fd_, data, length, 0, reinterpret_cast<const sockaddr*>(&peer_address_),
                  peer_address_length_);
}

int ClientImpl::recv(void* buffer, size_t size, char* source_ip)
{
    sockaddr_in source{};
    socklen_t source_length = sizeof source;
    const ssize_t received =
        recvfrom(socket_fd_, buffer, size, 0, reinterpret_cast<sockaddr*>(&source), &source_length);
    if (received >= 0 && source_ip != nullptr &&
        inet_ntop(AF_INET, &source.sin_addr, source_ip, INET_ADDRSTRLEN) == nullptr) {
        std::printf("Failed to convert source IP address\n");
        return 0;
    }
    return static_cast<int>(received);
}

int ClientImpl::sendrecv(const void* data, size_t length, void* buffer, size_t size)
{
    std::lock_guard<std::mutex> lock(exchange_mutex_);
    if (exchanges_stopped_) {
        return -1;
    }
    // Every datagram queued before the request is stale. (A kernel arrival stamp cannot tell
    // them apart instead: loopback datagrams may be stamped only when read.)
    drain_queued_datagrams();
    stage_times::mark(stage_times::sent);
    send(data, length);
    const int received = receive_reply(buffer, size);
    stage_times::mark(stage_times::replied);
    return received;
}

void ClientImpl::stop_exchanges() { exchanges_stopped_ = true; }

void ClientImpl::drain_queued_datagrams()
{
    char scratch[1];
    while (recvfrom(socket_fd_, scratch, sizeof scratch, MSG_DONTWAIT, nullptr, nullptr) >= 0) {
    }
}

// Waits against one deadline for a datagram (the filter lets only the peer's address
// through); one longer than size is refused.
int ClientImpl::receive_reply(void* buffer, size_t size)
{
    const clock::time_point deadline = clock::now() + std::chrono::microseconds(timeout_us_);
    for (;;) {
        sockaddr_in source{};
        const ssize_t received = next_datagram(deadline, buffer, size, source);
        if (received < 0) {
            // EAGAIN before the deadline: the poll saw a datagram that was gone when read.
            if (errno == EINTR || (errno == EAGAIN && clock::now() < deadline)) {
                continue;
            }
            return -1;
        }
        if (static_cast<size_t>(received) > size) {
            char ip[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &source.sin_addr, ip, sizeof ip);
            std::printf("Refused a reply of %zd bytes from %s (limit %zu).\n", received, ip, size);
            return -1;
        }
        return static_cast<int>(received);
    }
}

// The next datagram, with its full length and its source; -1 with errno EAGAIN when none
// came before the deadline. The wait is a poll to the nanosecond: the socket's receive
// timeout is kept in kernel ticks and can pass the deadline by some of them.
ssize_t ClientImpl::next_datagram(clock::time_point deadline, void* buffer, size_t size,
                                  sockaddr_in& source)
{
    iovec data{buffer, size};
    msghdr message{};
    message.msg_name = &source;
    message.msg_namelen = sizeof source;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (timeout_us_ == 0) {
        return recvmsg(socket_fd_, &message, MSG_TRUNC);
    }
    const auto left_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - clock::now()).count();
    if (left_ns <= 0) {
        errno = EAGAIN;
        return -1;
    }
    const timespec wait{left_ns / 1000000000, left_ns % 1000000000};
    pollfd ready{socket_fd_, POLLIN, 0};
    const int polled = ppoll(&ready, 1, &wait, nullptr);
    if (polled <= 0) {
        errno = polled == 0 ? EAGAIN : errno;
        return -1;
    }
    return recvmsg(socket_fd_, &message, MSG_TRUNC | MSG_DONTWAIT);
}

std::shared_ptr<Client> create_client(const std::string& ip, unsigned short port, int timeout_us,
                                      std::string* failure)
{
    auto client = std::make_shared<ClientImpl>();
    std::string why = client->open(ip, port, timeout_us);
    if (!why.empty()) {
        if (failure != nullptr) {
            *failure = std::move(why);
        }
        return nullptr;
    }
    return client;
}

int64_t get_current_timestamp_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace korvix::udp
