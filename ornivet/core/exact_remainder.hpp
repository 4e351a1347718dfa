// The C library's fmod, computed here: newer C libraries give fmod a new symbol
// version, and the modules must load with the older ones.
#pragma once

#include <cmath>

namespace ornivet {

// x - n * y for the integer n nearest zero that leaves |result| < |y|, with x's
// sign: exact, like fmod, and with fmod's NaN and flags for a zero y or a
// non-finite argument.
template <typename T>
T exact_remainder(T x, T y)
{
    if (std::isnan(x) || std::isnan(y)) {
        // x's NaN when both are NaN, as glibc 2.36 gives (later releases may give y's;
        // the encoder wrap never divides by a NaN), with invalid raised for either one
        // signalling; an addition of zero quiets each, kept apart so neither is dropped
        // or reordered.
        const volatile T quiet_y = y + T(0);
        const T quiet_x = x + T(0);
        return std::isnan(x) ? quiet_x : T(quiet_y);
    }
    if (y == T(0) || std::isinf(x)) return (x * y) / (x * y);
    const T divisor = std::fabs(y);
    T rest = std::fabs(x);
    // Long division in floating point: the divisor scaled by a power of two to
    // within a factor two of the rest (t <= rest < 2t), so rest - t is exact.
    while (rest >= divisor) {
        T scaled = std::scalbn(divisor, std::ilogb(rest) - std::ilogb(divisor));
        if (scaled > rest) scaled = scaled / T(2);
        rest = rest - scaled;
    }
    return std::copysign(rest, x);
}

}  // namespace ornivet
