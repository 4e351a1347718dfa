#include "udp.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "stage_times.hpp"

namespace korvix::udp {

namespace {

constexpr int receive_buffer_bytes = 4096;

bool same_address(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_family == b.sin_family && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

}  // namespace

ClientImpl::~ClientImpl()
{
    if (socket_fd_ >= 0) {
        close(socket_fd_);
    }
}

bool ClientImpl::open(const std::string& ip, unsigned short port, int timeout_us)
{
    peer_address_.sin_family = AF_INET;
    peer_address_.sin_port = htons(port);
    // A single host only: a text that is not a dotted IPv4 address, or the broadcast
    // address, would otherwise send commands to every host of the segment.
    if (inet_pton(AF_INET, ip.c_str(), &peer_address_.sin_addr) != 1 ||
        peer_address_.sin_addr.s_addr == htonl(INADDR_BROADCAST)) {
        std::printf("Invalid device address: %s:%d\n", ip.c_str(), port);
        return false;
    }
    socket_fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_fd_ < 0) {
        std::printf("Failed to create socket: %s:%d\n", ip.c_str(), port);
        return false;
    }
    const int buffer_bytes = receive_buffer_bytes;
    timeval timeout{0, timeout_us};
    if (setsockopt(socket_fd_, SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes) != 0 ||
        setsockopt(socket_fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
        std::printf("Failed to config socket.\n");
        return false;
    }
    timeout_us_ = timeout_us;
    peer_address_length_ = sizeof peer_address_;
    return true;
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
    drain_queued_datagrams();
    stage_times::mark(stage_times::sent);
    send(data, length);
    const int received = receive_reply(buffer, size);
    stage_times::mark(stage_times::replied);
    return received;
}

void ClientImpl::drain_queued_datagrams()
{
    char scratch[1];
    while (recvfrom(socket_fd_, scratch, sizeof scratch, MSG_DONTWAIT, nullptr, nullptr) >= 0) {
    }
}

// Waits against one deadline for a datagram from the peer's address; datagrams from any
// other address are dropped, one longer than size is refused.
int ClientImpl::receive_reply(void* buffer, size_t size)
{
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::microseconds(timeout_us_);
    for (;;) {
        timespec wait{};
        timespec* wait_limit = nullptr;
        if (timeout_us_ > 0) {
            const auto left = deadline - clock::now();
            if (left <= clock::duration::zero()) {
                return -1;
            }
            const auto left_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left);
            wait.tv_sec = left_ns.count() / 1000000000;
            wait.tv_nsec = left_ns.count() % 1000000000;
            wait_limit = &wait;
        }
        pollfd ready{socket_fd_, POLLIN, 0};
        const int polled = ppoll(&ready, 1, wait_limit, nullptr);
        if (polled < 0 && errno != EINTR) {
            return -1;
        }
        if (polled <= 0) {
            continue;
        }
        sockaddr_in source{};
        socklen_t source_length = sizeof source;
        const ssize_t received = recvfrom(socket_fd_, buffer, size, MSG_DONTWAIT | MSG_TRUNC,
                                          reinterpret_cast<sockaddr*>(&source), &source_length);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (!same_address(source, peer_address_)) {
            continue;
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

std::shared_ptr<Client> create_client(const std::string& ip, unsigned short port, int timeout_us)
{
    auto client = std::make_shared<ClientImpl>();
    if (!client->open(ip, port, timeout_us)) {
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
