#pragma once
// One device's thread with its mailbox of one request: posting replaces a request not yet
// taken (the newest wins), so a burst for a busy device collapses instead of queueing.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
        {
            std::lock_guard<std::mutex> lock(request_mutex_);
            pending_request_ = request;
            pending_stamps_ = stamps;
            pending_stamps_.mark(stage_times::queued);
            has_request_ = true;
        }
        request_cv_.notify_one();
    }

    // Ends the thread after the request it is handling; a waiting request is dropped.
    void stop_and_join()
    {
        {
            std::lock_guard<std::mutex> lock(request_mutex_);
            thread_stop_ = true;
        }
        request_cv_.notify_one();
        if (thread_) {
            thread_->join();
            thread_.reset();
        }
    }

private:
    void thread_loop(const Handler& handle)
    {
        Req request;
        stage_times::Carried stamps;
        while (!thread_stop_) {
            std::unique_lock<std::mutex> lock(request_mutex_);
            request_cv_.wait(lock, [this] { return has_request_ || thread_stop_; });
            has_request_ = false;
            if (thread_stop_) {
                return;
            }
            request = pending_request_;
            stamps = pending_stamps_;
            lock.unlock();
            stamps.mark(stage_times::taken);
            const stage_times::Handling handling(stamps);
            handle(request);
        }
    }

    std::string device_name_;
    std::shared_ptr<std::thread> thread_;
    std::mutex request_mutex_;
    std::atomic<bool> thread_stop_{false};
    std::atomic<bool> has_request_{false};
    std::condition_variable request_cv_;
    Req pending_request_;
    stage_times::Carried pending_stamps_;
    std::shared_ptr<DeviceInstance> device_;
};
