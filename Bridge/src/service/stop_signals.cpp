/*
 * Blocks SIGINT and SIGTERM in the constructing thread and then starts a thread that takes them
 * with sigwait. That thread records the first one under mutex_, runs the registered action and
 * wakes every wait(). The destructor sets closing_ before it sends SIGTERM to the thread, so the
 * wake-up ends the wait without counting as a signal.
 */
#include "stop_signals.hpp"

#include <pthread.h>

#include <utility>

StopSignals::StopSignals()
{
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // The mask is set before the waiter starts, so the new thread inherits it. sigwait only takes
    // signals that are blocked.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    waiter_ = std::thread(&StopSignals::wait_for_signal, this);
}

StopSignals::~StopSignals()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    // Ends a wait that no signal has ended; once it has, this one is dropped with the thread.
    pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
}

void StopSignals::on_signal(std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(mutex_);
    action_ = std::move(action);
    if (received_) {
        action_();
    }
}

bool StopSignals::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void StopSignals::wait() const
{
    std::unique_lock<std::mutex> lock(mutex_);
    received_changed_.wait(lock, [this] { return received_; });
}

void StopSignals::wait_for_signal()
{
    int number = 0;
    sigwait(&signals_, &number);
    std::lock_guard<std::mutex> lock(mutex_);
    // This is reached by the destructor's own SIGTERM, or by a real one that comes after closing
    // began; neither marks received_ nor runs the action.
    if (closing_) {
        return;
    }
    received_ = true;
    if (action_) {
        action_();
    }
    received_changed_.notify_all();
}
