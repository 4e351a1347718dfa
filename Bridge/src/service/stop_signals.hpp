#pragma once
// SIGINT and SIGTERM taken by a thread that waits for them, in place of a handler, so that
// the stop starts on the signal itself. They are blocked from construction on, in the
// constructing thread and in every thread it starts afterwards, and stay blocked: a second
// signal during the shut-down is not fatal.

#include <csignal>

class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Returns once SIGINT or SIGTERM has come (at once for one that came before).
    void wait() const;

private:
    sigset_t signals_;
};
