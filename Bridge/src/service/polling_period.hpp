#pragma once
// The pause between polling passes for a rate in hertz, computed in single precision:
// 1 Hz gives 1000000 us, 3 Hz 333333, 120 Hz 8333, 1001 Hz 999, above 1000000 Hz 0.

#include <cstdint>

inline std::int64_t polling_period_us(int rate_hz)
{
    if (rate_hz == 0) {
        return 0;
    }
    const float seconds = 1.0f / static_cast<float>(rate_hz);
    const float milliseconds = seconds * 1000.0f;
    const float microseconds = milliseconds * 1000.0f;
    return static_cast<std::int64_t>(microseconds);
}
