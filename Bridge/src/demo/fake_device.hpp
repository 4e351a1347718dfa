#pragma once
// A UDP actuator or encoder on its own loopback address, listening at a JSON and a
// FastBinary port: records every datagram and answers by a script. The demo, the tests and
// the benchmarks all use it.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bridge_demo {

// A UDP socket bound to ip and the given port (0: a port of the system's choice).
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
            if (fd_ >= 0) {
                close(fd_);
            }
            throw std::runtime_error("cannot bind " + ip + ":" + std::to_string(port));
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
    bool binary;       // arrived at the FastBinary port
    sockaddr_in from;  // the sender
};

class FakeDevice {
public:
    // The reply to one datagram, sent from the port it arrived at; none for a silent device.
    using Script = std::function<std::optional<std::string>(const Datagram&)>;

    // Ports 0: ports of the system's choice. No script: a silent device.
    FakeDevice(const std::string& ip, unsigned short json_port, unsigned short fastbinary_port,
               Script script = {})
        : ip_(ip),
          script_(std::move(script)),
          json_(ip, json_port),
          fastbinary_(ip, fastbinary_port),
          thread_([this] { serve(); })
    {
    }
    ~FakeDevice()
    {
        stop_ = true;
        thread_.join();
    }
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    const std::string& ip() const { return ip_; }
    unsigned short json_port() const { return json_.port(); }
    unsigned short fastbinary_port() const { return fastbinary_.port(); }

    // From the next datagram on.
    void set_script(Script script)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script_ = std::move(script);
    }

    // Sends bytes to the sender of datagram from the port it arrived at: for a script that
    // must know when its reply has left.
    void reply(const Datagram& datagram, const std::string& bytes) const
    {
        (datagram.binary ? fastbinary_ : json_).send_to(datagram.from, bytes);
    }

    std::vector<Datagram> received() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

    std::size_t count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_.size();
    }

    // Drops the record of what arrived so far (count() starts again from 0).
    void forget_received()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.clear();
    }

    bool wait_for_count(std::size_t count, std::chrono::milliseconds timeout) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
    }

private:
    // The sockets are bound before the thread starts, so no datagram is missed.
    void serve()
    {
        pollfd fds[2] = {{json_.fd(), POLLIN, 0}, {fastbinary_.fd(), POLLIN, 0}};
        while (!stop_) {
            if (poll(fds, 2, 20) <= 0) {
                continue;
            }
            for (const pollfd& fd : fds) {
                if (fd.revents & POLLIN) {
                    answer(fd.fd, fd.fd == fastbinary_.fd());
                }
            }
        }
    }

    void answer(int fd, bool binary)
    {
        char buffer[4096];
        Datagram datagram{{}, binary, {}};
        socklen_t length = sizeof datagram.from;
        const ssize_t size = recvfrom(fd, buffer, sizeof buffer, 0,
                                      reinterpret_cast<sockaddr*>(&datagram.from), &length);
        if (size < 0) {
            return;
        }
        datagram.bytes.assign(buffer, static_cast<std::size_t>(size));
        Script script;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(datagram);
            script = script_;
        }
        changed_.notify_all();
        const std::optional<std::string> bytes = script ? script(datagram) : std::nullopt;
        if (bytes) {
            reply(datagram, *bytes);
        }
    }

    std::string ip_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Script script_;
    std::vector<Datagram> received_;
    BoundSocket json_;
    BoundSocket fastbinary_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Scripts.
inline FakeDevice::Script reply_with(std::string bytes)
{
    return [bytes](const Datagram&) { return bytes; };
}

inline FakeDevice::Script echo()
{
    return [](const Datagram& datagram) { return datagram.bytes; };
}

// The bytes of the datagrams that arrived at one port, in order.
inline std::vector<std::string> bytes_at(const std::vector<Datagram>& received, bool binary)
{
    std::vector<std::string> bytes;
    for (const Datagram& datagram : received) {
        if (datagram.binary == binary) {
            bytes.push_back(datagram.bytes);
        }
    }
    return bytes;
}

}  // namespace bridge_demo
