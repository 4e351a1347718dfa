#pragma once
// When each polling pass starts: on period boundaries counted from the first pass, so the
// time a pass takes does not stretch the period. A pass that ends past the next boundary
// starts the next one at once; the boundaries it missed are skipped, not made up in a burst.

#include <chrono>

class PollingSchedule {
public:
    using Clock = std::chrono::steady_clock;

    PollingSchedule(Clock::time_point first_pass, Clock::duration period)
        : boundary_(first_pass), period_(period)
    {
    }

    // The start of the pass after the one that ended at `now`.
    Clock::time_point next_pass(Clock::time_point now)
    {
        boundary_ += period_;
        if (boundary_ > now) {
            return boundary_;
        }
        // Overrun: the pass starting now takes the last boundary passed.
        boundary_ += (now - boundary_) / period_ * period_;
        return now;
    }

private:
    Clock::time_point boundary_;
    Clock::duration period_;
};
