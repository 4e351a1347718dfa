#pragma once
// A UDP actuator or encoder on its own loopback address, listening at the bridge's JSON and
// FastBinary ports: records every datagram and answers by a script.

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

struct Datagram {
    std::string bytes;
    bool binary;  // arrived at the FastBinary port
};

class FakeDevice {
public:
    // The reply to one datagram; none for a silent device.
    using Script = std::function<std::optional<std::string>(const Datagram&)>;

    FakeDevice(const std::string& ip, unsigned short json_port, unsigned short fastbinary_port,
               Script script)
        : script_(std::move(script)),
          json_fd_(bound_socket(ip, json_port)),
          fastbinary_fd_(bound_socket(ip, fastbinary_port)),
          thread_([this] { serve(); })
    {
    }
    ~FakeDevice()
    {
        stop_ = true;
        thread_.join();
        close(json_fd_);
        close(fastbinary_fd_);
    }
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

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

    bool wait_for_count(std::size_t count, std::chrono::milliseconds timeout) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
    }

private:
    static int bound_socket(const std::string& ip, unsigned short port)
    {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot bind " + ip + ":" + std::to_string(port));
        }
        return fd;
    }

    void serve()
    {
        pollfd fds[2] = {{json_fd_, POLLIN, 0}, {fastbinary_fd_, POLLIN, 0}};
        while (!stop_) {
            if (poll(fds, 2, 20) <= 0) {
                continue;
            }
            for (const pollfd& fd : fds) {
                if (fd.revents & POLLIN) {
                    answer(fd.fd, fd.fd == fastbinary_fd_);
                }
            }
        }
    }

    void answer(int fd, bool binary)
    {
        char buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t size =
            recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (size < 0) {
            return;
        }
        Datagram datagram{std::string(buffer, static_cast<std::size_t>(size)), binary};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(datagram);
        }
        changed_.notify_all();
        const std::optional<std::string> reply = script_(datagram);
        if (reply) {
            sendto(fd, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    Script script_;
    int json_fd_;
    int fastbinary_fd_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Datagram> received_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace bridge_demo
