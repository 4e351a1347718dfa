/*
 * Sorts a copy of the samples and reads the median, the 99th percentile and the maximum from it by
 * lower nearest rank; with no samples all three are NaN.
 */
#pragma once
// Percentiles of a set of samples, and their printed line.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace bench {

struct Percentiles {
    double p50, p99, max;
};

inline Percentiles percentiles(std::vector<double> samples)
{
    if (samples.empty()) {
        return {NAN, NAN, NAN};
    }
    std::sort(samples.begin(), samples.end());
    // The rank is q*(n-1) truncated: with 10 samples p50 is 4.5, cut to index 4, the lower of the
    // two middle values.
    auto at = [&](double q) { return samples[static_cast<std::size_t>(q * (samples.size() - 1))]; };
    return {at(0.5), at(0.99), samples.back()};
}

inline void print_percentiles(const char* what, const std::vector<double>& us)
{
    const Percentiles p = percentiles(us);
    std::printf("  %-32s p50 %8.2f us  p99 %8.2f us  (%zu samples)\n", what, p.p50, p.p99,
                us.size());
}

}  // namespace bench
