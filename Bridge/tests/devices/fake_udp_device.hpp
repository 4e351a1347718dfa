#pragma once
// A UDP device on its own loopback address: records every datagram it gets and answers
// by a script set per test.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "device_instance.hpp"

namespace devices_test {

// A socket bound to ip and a port of the system's choice (or the one given).
class BoundSocket {
public:
    explicit BoundSocket(const std::string& ip, unsigned short port = 0)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot bind " + ip);
        }
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~BoundSocket() { close(fd_); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    int fd() const { return fd_; }
    unsigned short port() const { return port_; }

    void send_to(const sockaddr_in& to, const std::string& bytes) const
    {
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
    }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

struct Datagram {
    std::string bytes;
    sockaddr_in from;
};

// Answers each datagram on its own thread by calling script(datagram, socket).
class FakeUdpDevice {
public:
    using Script = std::function<void(const Datagram&, const BoundSocket&)>;

    // Returns once the device serves, so the first request meets a running device.
    explicit FakeUdpDevice(const std::string& ip, unsigned short port = 0)
        : ip_(ip), socket_(ip, port), thread_([this] { serve(); })
    {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait(lock, [this] { return serving_; });
    }
    ~FakeUdpDevice()
    {
        stop_ = true;
        thread_.join();
    }

    const std::string& ip() const { return ip_; }
    unsigned short port() const { return socket_.port(); }

    void set_script(Script script)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script_ = std::move(script);
    }

    std::vector<std::string> received() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

    // Waits until count datagrams arrived or a second has passed.
    bool wait_for_received(size_t count) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(1),
                                 [&] { return received_.size() >= count; });
    }

private:
    void serve()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            serving_ = true;
        }
        arrived_.notify_all();
        while (!stop_) {
            pollfd ready{socket_.fd(), POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) {
                continue;
            }
            char buffer[4096];
            Datagram datagram{};
            socklen_t length = sizeof datagram.from;
            const ssize_t n = recvfrom(socket_.fd(), buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&datagram.from), &length);
            if (n < 0) {
                continue;
            }
            datagram.bytes.assign(buffer, static_cast<size_t>(n));
            Script script;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.push_back(datagram.bytes);
                script = script_;
            }
            arrived_.notify_all();
            if (script) {
                script(datagram, socket_);
            }
        }
    }

    std::string ip_;
    BoundSocket socket_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> received_;
    Script script_;
    bool serving_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Scripts.
inline FakeUdpDevice::Script reply_with(std::string bytes)
{
    return [bytes](const Datagram& d, const BoundSocket& s) { s.send_to(d.from, bytes); };
}

inline FakeUdpDevice::Script echo()
{
    return [](const Datagram& d, const BoundSocket& s) { s.send_to(d.from, d.bytes); };
}

inline FakeUdpDevice::Script reply_after(std::chrono::milliseconds delay, std::string bytes)
{
    return [delay, bytes](const Datagram& d, const BoundSocket& s) {
        std::this_thread::sleep_for(delay);
        s.send_to(d.from, bytes);
    };
}

// A loaded machine can let a device's 10 ms reply wait pass: asks again until a reply
// comes (at most 50 times). attempts gets the number of requests sent.
inline std::string sendrecv_until_reply(DeviceInstance& device, const std::string& data,
                                        UDPProtocol protocol, int* attempts = nullptr)
{
    std::string reply;
    int sent = 0;
    while (reply.empty() && sent < 50) {
        reply = device.sendrecv(data, protocol);
        ++sent;
    }
    if (attempts != nullptr) {
        *attempts = sent;
    }
    return reply;
}

}  // namespace devices_test
