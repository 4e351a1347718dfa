#pragma once

#include <array>
#include <cfenv>
#include <cmath>
#include <cstddef>

#include "../core/two_chain_linkage.hpp"
#include "array_view.hpp"
#include "values.hpp"

namespace ornivet::binding {

inline bool finite(double value) { return std::isfinite(value); }
inline bool finite(float value) { return std::isfinite(value); }

// `count` values in a row: an array's elements or a working buffer.
template <typename T>
struct Elements {
    const T* data;
    std::size_t count;
};

template <typename T>
Elements<T> elements(const ArrayView<T>& view)
{
    return {view.data(), view.size()};
}

// No early exit in these: the values are nearly always finite, and a branch per value costs
// more than the test.
template <typename T>
bool finite(const Elements<T>& values)
{
    bool all = true;
    for (std::size_t i = 0; i < values.count; ++i) {
        all &= finite(values.data[i]);
    }
    return all;
}

template <typename T, std::size_t N>
bool finite(const std::array<T, N>& values)
{
    bool all = true;
    for (const T& value : values) {
        all &= finite(value);
    }
    return all;
}

inline bool finite(const TwoChainLinkage& linkage)
{
    bool all = finite(linkage.offset_deg);
    for (const Chain& chain : linkage.chains) {
        all &= finite(chain.pivot) & finite(chain.crank_end) & finite(chain.rod_end) &
               finite(chain.crank_length) & finite(chain.rod_length);
    }
    return all;
}

template <typename... Values>
bool all_finite(const Values&... values)
{
    return (finite(values) & ... & true);
}

// One native computation standing in for numpy's steps. numpy warns, or raises as its
// errstate says, wherever one of its operations raises a floating-point exception; the native
// arithmetic takes the same values through other operations, so it stands only where that
// cannot show: it starts from finite inputs, raises no exception that numpy reports and ends
// with finite results. False otherwise: the caller then declines, and the Python steps give
// numpy's own result and warnings.
//
// `compute` runs only on finite inputs and returns (a reference to) its results.
template <typename Compute, typename... Inputs>
bool native_step(Compute&& compute, const Inputs&... inputs)
{
    if (!all_finite(inputs...)) {
        return false;
    }
    // Whatever was raised before belongs to no numpy operation: numpy clears it too. Clearing
    // costs several times what testing does, and the flags are seldom raised.
    if (std::fetestexcept(numpy_warnings) != 0) {
        std::feclearexcept(numpy_warnings);
    }
    const auto& results = compute();
    return std::fetestexcept(numpy_warnings) == 0 && all_finite(results);
}

}  // namespace ornivet::binding
