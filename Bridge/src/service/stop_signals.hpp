#pragma once
// SIGINT and SIGTERM taken by a thread that waits for them from construction on, in place of
// a handler, so that the stop starts on the signal itself, also while the bridge is still
// starting. They are blocked from construction on, in the constructing thread and in every
// thread it starts afterwards, and stay blocked: a second signal during the shut-down is not
// fatal.

#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

class StopSignals {
public:
    StopSignals();
    // Ends the waiting thread; the action does not run for a signal from here on.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // `action` runs on the waiting thread when the first signal comes, or at once here when it
    // has come already. It must be quick: received and wait wait for it.
    void on_signal(std::function<void()> action);
    // Whether SIGINT or SIGTERM has come.
    bool received() const;
    // Returns once SIGINT or SIGTERM has come (at once for one that came before), its
    // action run.
    void wait() const;

private:
    void wait_for_signal();

    sigset_t signals_;
    mutable std::mutex mutex_;
    mutable std::condition_variable received_changed_;
    // Under mutex_.
    bool received_ = false;
    bool closing_ = false;
    std::function<void()> action_;
    // Last: started once the rest is set.
    std::thread waiter_;
};
