#pragma once
// Datagram client bound to one device: one request datagram, at most one reply.

#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace korvix::udp {

class Client {
public:
    virtual ~Client() = default;
    // One datagram to the peer; the number of bytes sent, or -1.
    virtual ssize_t send(const void* data, size_t length) = 0;
    // One datagram from the peer's address (any port; the kernel drops those of other
    // addresses as they arrive) within the socket's receive timeout (kept by the kernel in
    // whole ticks, so it may last some ticks longer), cut to size; -1 when none.
    // source_ip (16 bytes, may be null) gets the sender's address as dotted text.
    virtual int recv(void* buffer, size_t size, char* source_ip) = 0;
    // One exchange under the client's lock: the reply's length, 0 for an empty reply, -1
    // when no acceptable reply came from the peer's address within the timeout.
    virtual int sendrecv(const void* data, size_t length, void* buffer, size_t size) = 0;
    // From now on sendrecv returns -1 at once and sends nothing, also for the exchanges
    // waiting for the lock; the one in progress ends as usual.
    virtual void stop_exchanges() = 0;
};

class ClientImpl : public Client {
public:
    ClientImpl() = default;
    ~ClientImpl() override;
    ClientImpl(const ClientImpl&) = delete;
    ClientImpl& operator=(const ClientImpl&) = delete;

    // Opens and configures the socket; empty when it could, else why not: the address's
    // refusal (see host_address_refusal) or "socket to IP:PORT: SETTING: the system's reason".
    std::string open(const std::string& ip, unsigned short port, int timeout_us);

    ssize_t send(const void* data, size_t length) override;
    int recv(void* buffer, size_t size, char* source_ip) override;
    int sendrecv(const void* data, size_t length, void* buffer, size_t size) override;
    void stop_exchanges() override;

private:
    using clock = std::chrono::steady_clock;

    void drain_queued_datagrams();
    int receive_reply(void* buffer, size_t size);
    ssize_t next_datagram(clock::time_point deadline, void* buffer, size_t size,
                          sockaddr_in& source);

    sockaddr_in peer_address_{};
    socklen_t peer_address_length_ = 0;
    int socket_fd_ = -1;
    int timeout_us_ = 0;
    std::mutex exchange_mutex_;
    std::atomic<bool> exchanges_stopped_{false};
};

// The timeout is a timeval's microseconds: the system refuses a million or more.
inline constexpr int timeout_limit_us = 1000000;

// ip: dotted IPv4 text of a single host; port in host byte order; timeout_us below
// timeout_limit_us (0: wait without limit). Empty when the address is refused or the socket
// cannot be set up; `failure`, when given, then holds why (as ClientImpl::open says it).
std::shared_ptr<Client> create_client(const std::string& ip, unsigned short port, int timeout_us,
                                      std::string* failure = nullptr);

int64_t get_current_timestamp_ns();

}  // namespace korvix::udp
