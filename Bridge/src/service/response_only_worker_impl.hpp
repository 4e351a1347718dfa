#pragma once
// A worker that also polls: a thread that, at the entry's "request_freq", posts a request
// to every device of one type, as if a client had sent it, each pass on the schedule's
// boundaries. A rate of 0 or less polls nothing; a rate whose period would be below 1 us is
// refused.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "configuration.hpp"
#include "polling_period.hpp"
#include "polling_schedule.hpp"
#include "worker_impl.hpp"

template <typename ReqPubSubType, typename RespPubSubType>
class ResponseOnlyWorkerImpl : public WorkerImpl<ReqPubSubType, RespPubSubType> {
    using Base = WorkerImpl<ReqPubSubType, RespPubSubType>;

public:
    using typename Base::Req;

    using Base::Base;

    bool run(std::shared_ptr<GlobalResources> resources) override
    {
        const std::optional<int> rate = get_message_hz();
        if (!rate) {
            return false;
        }
        if (*rate > 0) {
            period_us_ = polling_period_us(*rate);
            if (period_us_ < 1) {
                std::printf(
                    "Refused request_freq %d of worker [%s]: the polling period "
                    "would be below 1 microsecond\n",
                    *rate, this->name());
                return false;
            }
        }
        if (!Base::run(resources)) {
            return false;
        }
        if (*rate <= 0) {
            std::printf("Worker [%s] does not poll: request_freq = %d\n", this->name(), *rate);
            return true;
        }
        polling_stop_ = false;
        polling_thread_ = std::make_shared<std::thread>([this] { loop_to_publish(); });
        return true;
    }

    void request_stop() override
    {
        {
            std::lock_guard<std::mutex> lock(pause_mutex_);
            polling_stop_ = true;
        }
        pause_cv_.notify_one();
        Base::request_stop();
    }

    void stop() override
    {
        request_stop();
        if (polling_thread_) {
            polling_thread_->join();
            polling_thread_.reset();
        }
        Base::stop();
    }

    // The polling request for one device.
    virtual Req make_request_message(const std::string& device_name) const = 0;
    // The `type()` of the devices polled.
    virtual const char* polled_device_type() const = 0;

    // The entry's "request_freq" (0 when absent); empty, reported, when not an integer.
    std::optional<int> get_message_hz() const
    {
        return config::read_int(this->worker_config(), "request_freq", this->name());
    }

private:
    void loop_to_publish()
    {
        PollingSchedule schedule(PollingSchedule::Clock::now(),
                                 std::chrono::microseconds(period_us_));
        while (!polling_stop_) {
            for (const auto& [name, context] : this->thread_contexts()) {
                if (std::strcmp(context->device()->type(), polled_device_type()) == 0) {
                    context->post_request(make_request_message(name));
                }
            }
            pause_until(schedule.next_pass(PollingSchedule::Clock::now()));
        }
    }

    // Waits until the next pass is due, or less when `stop` asks.
    void pause_until(PollingSchedule::Clock::time_point next_pass)
    {
        std::unique_lock<std::mutex> lock(pause_mutex_);
        pause_cv_.wait_until(lock, next_pass, [this] { return polling_stop_.load(); });
    }

    std::int64_t period_us_ = 0;
    std::atomic<bool> polling_stop_{false};
    std::shared_ptr<std::thread> polling_thread_;
    std::mutex pause_mutex_;
    std::condition_variable pause_cv_;
};
