#pragma once
// One device's thread with its mailbox of one request: posting replaces a request not yet
// taken (the newest wins), so a burst for a busy device collapses instead of queueing.
// The hand-off costs the poster no system call while the thread works, and one futex wake
// after the mailbox lock is released when it waits; the thread takes the request without
// another call.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "device_instance.hpp"
#include "stage_times.hpp"

template <typename Req>
class DeviceThread {
public:
    using Handler = std::function<void(const Req&)>;

    DeviceThread(std::string device_name, std::shared_ptr<DeviceInstance> device)
        : device_name_(std::move(device_name)), device_(std::move(device))
    {
    }
    virtual ~DeviceThread() { stop_and_join(); }
    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    const std::string& device_name() const { return device_name_; }
    const std::shared_ptr<DeviceInstance>& device() const { return device_; }
    bool stopping() const { return thread_stop_; }

    // Starts the thread, which hands each request it takes to `handle`.
    void start(Handler handle)
    {
        thread_ =
            std::make_shared<std::thread>(&DeviceThread::thread_loop, this, std::move(handle));
    }

    void post_request(const Req& request, const stage_times::Carried& stamps = {})
    {
        bool wake;
        {
            std::lock_guard<std::mutex> lock(request_mutex_);
            pending_request_ = request;
            pending_stamps_ = stamps;
            pending_stamps_.mark(stage_times::queued);
            has_request_ = true;
            wake = std::exchange(waiting_, false);
        }
        if (wake) {
            wake_thread();
        }
    }

    // Asks the thread to end after the request it is handling; a waiting request is dropped.
    void request_stop()
    {
        bool wake;
        {
            std::lock_guard<std::mutex> lock(request_mutex_);
            thread_stop_ = true;
            wake = std::exchange(waiting_, false);
        }
        if (wake) {
            wake_thread();
        }
    }

    // Ends the thread as request_stop asks, and waits for it.
    void stop_and_join()
    {
        request_stop();
        if (thread_) {
            thread_->join();
            thread_.reset();
        }
    }

private:
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                      std::atomic<std::uint32_t>::is_always_lock_free,
                  "the futex word is the atomic's own storage");

    void wake_thread()
    {
        wake_count_.fetch_add(1);
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&wake_count_), FUTEX_WAKE_PRIVATE, 1,
                nullptr, nullptr, 0);
    }

    // Sleeps until a poster wakes the thread; the lock is held on entry and on return. A
    // wake that comes between unlocking and sleeping changes the word, so it is not lost.
    void wait_for_wake(std::unique_lock<std::mutex>& lock)
    {
        waiting_ = true;
        const std::uint32_t seen = wake_count_.load();
        lock.unlock();
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&wake_count_), FUTEX_WAIT_PRIVATE,
                seen, nullptr, nullptr, 0);
        lock.lock();
    }

    void thread_loop(const Handler& handle)
    {
        Req request;
        stage_times::Carried stamps;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(request_mutex_);
                while (!has_request_ && !thread_stop_) {
                    wait_for_wake(lock);
                }
                if (thread_stop_) {
                    return;
                }
                has_request_ = false;
                request = pending_request_;
                stamps = pending_stamps_;
            }
            stamps.mark(stage_times::taken);
            const stage_times::Handling handling(stamps);
            handle(request);
        }
    }

    std::string device_name_;
    std::shared_ptr<std::thread> thread_;
    std::mutex request_mutex_;
    std::atomic<bool> thread_stop_{false};
    // Under request_mutex_.
    bool has_request_ = false;
    bool waiting_ = false;
    Req pending_request_;
    stage_times::Carried pending_stamps_;
    std::atomic<std::uint32_t> wake_count_{0};
    std::shared_ptr<DeviceInstance> device_;
};
