// A device thread's mailbox hand-off: what posting a request costs the poster, and how long
// until the device thread runs it, with the thread asleep waiting and with it busy.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_percentiles.hpp"
#include "dds/talvora_messages.hpp"
#include "device_thread.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPosts = 4000;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Each post after the device thread has gone back to waiting.
void thread_waiting()
{
    std::atomic<Clock::rep> started{0};
    DeviceThread<Talvora::PVCStateRequest> thread("m", nullptr);
    thread.start([&](const Talvora::PVCStateRequest&) {
        started.store(Clock::now().time_since_epoch().count());
    });
    Talvora::PVCStateRequest request;
    request.target = "m";
    std::vector<double> post_us, run_us;
    for (int i = 0; i < kPosts; ++i) {
        std::this_thread::sleep_for(300us);
        started = 0;
        const auto before = Clock::now();
        thread.post_request(request);
        post_us.push_back(micros(Clock::now() - before));
        Clock::rep at;
        while ((at = started.load()) == 0) {
            std::this_thread::yield();
        }
        run_us.push_back(micros(Clock::time_point(Clock::duration(at)) - before));
    }
    bench::print_percentiles("thread waiting: post", post_us);
    bench::print_percentiles("thread waiting: post to handler", run_us);
}

// Each post while the device thread handles the previous request.
void thread_busy()
{
    std::atomic<int> handled{0};
    std::atomic<bool> running{false};
    std::atomic<bool> release{false};
    DeviceThread<Talvora::PVCStateRequest> thread("m", nullptr);
    thread.start([&](const Talvora::PVCStateRequest&) {
        running = true;
        while (!release) {
        }
        running = false;
        release = false;
        ++handled;
    });
    Talvora::PVCStateRequest request;
    request.target = "m";
    std::vector<double> post_us;
    for (int i = 0; i < kPosts; ++i) {
        thread.post_request(request);
        while (!running) {
            std::this_thread::yield();
        }
        const auto before = Clock::now();
        thread.post_request(request);
        post_us.push_back(micros(Clock::now() - before));
        for (int expected = 2 * i + 1; expected <= 2 * i + 2; ++expected) {
            release = true;
            while (handled < expected) {
                std::this_thread::yield();
            }
        }
    }
    bench::print_percentiles("thread busy: post", post_us);
}

}  // namespace

int main()
{
    std::printf("Mailbox hand-off, %d posts per case:\n", kPosts);
    thread_waiting();
    thread_busy();
    return 0;
}
