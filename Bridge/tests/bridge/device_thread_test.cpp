// The one-request mailbox of a device thread: the newest request wins while one is being
// handled, and stopping ends the thread whether it waits or works.

#include "device_thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "dds/talvora_messages.hpp"

namespace {

using Request = Talvora::PVCStateRequest;
using namespace std::chrono_literals;

Request request_for(const std::string& name)
{
    Request request;
    request.target = name;
    return request;
}

// A handler that records each request and holds it until released.
class GatedHandler {
public:
    // Records the request, then blocks until released_ covers it: the n-th handled request returns
    // only once released_ >= n.
    void handle(const Request& request)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        handled_.push_back(request.target);
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ >= handled_.size(); });
    }
    bool wait_for_handled(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return handled_.size() >= count; });
    }
    void release_all()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Large enough that every later call returns at once.
        released_ = 1000000;
        changed_.notify_all();
    }
    void release_one()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Lets exactly one more held request return.
        ++released_;
        changed_.notify_all();
    }
    std::vector<std::string> handled()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return handled_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> handled_;
    std::size_t released_ = 0;
};

class DeviceThreadTest : public testing::Test {
protected:
    void start()
    {
        thread_.start([this](const Request& request) { handler_.handle(request); });
    }
    GatedHandler handler_;
    DeviceThread<Request> thread_{"m1", nullptr};
};

// R1 is held in the handler while R2 and then R3 arrive; R3 replaces R2, so once R1 is released R3
// is the second and last request handled.
TEST_F(DeviceThreadTest, NewestRequestWinsWhileOneIsHandled)
{
    start();
    thread_.post_request(request_for("R1"));
    ASSERT_TRUE(handler_.wait_for_handled(1));
    thread_.post_request(request_for("R2"));
    thread_.post_request(request_for("R3"));
    handler_.release_one();
    ASSERT_TRUE(handler_.wait_for_handled(2));
    handler_.release_all();
    thread_.stop_and_join();
    EXPECT_EQ(handler_.handled(), (std::vector<std::string>{"R1", "R3"}));
}

TEST_F(DeviceThreadTest, StopWhileWaitingEndsTheThread)
{
    start();
    thread_.stop_and_join();
    thread_.post_request(request_for("late"));
    EXPECT_TRUE(handler_.handled().empty());
}

// R1 is held in the handler when the stop starts, and R2 is waiting.
TEST_F(DeviceThreadTest, StopWhileWorkingFinishesTheRequestAndDropsTheWaitingOne)
{
    start();
    thread_.post_request(request_for("R1"));
    ASSERT_TRUE(handler_.wait_for_handled(1));
    thread_.post_request(request_for("R2"));
    // stop_and_join blocks until the held request returns, so it has to run on another thread.
    std::thread stopper([&] { thread_.stop_and_join(); });
    // Waits until the stop is visible before releasing, so R1 finishes after the stop was
    // requested.
    while (!thread_.stopping()) {
        std::this_thread::yield();
    }
    handler_.release_all();
    stopper.join();
    EXPECT_EQ(handler_.handled(), (std::vector<std::string>{"R1"}));
}

// Each post lands while the thread is on its way to sleep or asleep: no wake may be lost.
TEST_F(DeviceThreadTest, EveryRequestPostedToAnIdleThreadIsHandled)
{
    // Released before start, so the handler never blocks and the thread goes idle after each
    // request.
    handler_.release_all();
    start();
    // Each request is waited for before the next is posted, with up to 10 s per wait.
    for (std::size_t i = 1; i <= 3000; ++i) {
        thread_.post_request(request_for("R" + std::to_string(i)));
        ASSERT_TRUE(handler_.wait_for_handled(i)) << "request " << i << " never handled";
    }
    thread_.stop_and_join();
}

// Four threads each post 2000 requests; how many are handled depends on timing, so only the final
// request is checked.
TEST_F(DeviceThreadTest, RequestsFromManyThreadsAllEndInTheLastOne)
{
    handler_.release_all();
    start();
    std::vector<std::thread> posters;
    for (int poster = 0; poster < 4; ++poster) {
        posters.emplace_back([&, poster] {
            for (int i = 0; i < 2000; ++i) {
                thread_.post_request(request_for("p" + std::to_string(poster)));
            }
        });
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    thread_.post_request(request_for("last"));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    auto last_handled = [&] {
        const std::vector<std::string> handled = handler_.handled();
        return handled.empty() ? std::string() : handled.back();
    };
    // Polls every millisecond for up to 10 s.
    while (last_handled() != "last" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(last_handled(), "last");
    thread_.stop_and_join();
}

}  // namespace
