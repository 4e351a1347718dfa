/*
 * Checks exact_remainder against std::fmod for float and double, comparing the result bit for bit
 * and the floating-point exception flags each call raises. Edge values and their negations are
 * tried in every pair, then seeded random bit patterns, then wide angles modulo 360. When both
 * arguments are NaN, only a quieted payload of one of them is required.
 */
#include "exact_remainder.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace ornivet {
namespace {

// Unsigned integer of the value's width: 64 bits for double, 32 for float.
template <typename T>
using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;

template <typename T>
Bits<T> bits(T value)
{
    // memcpy reads the representation without breaking aliasing rules; from_bits does the reverse.
    Bits<T> out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

template <typename T>
T from_bits(Bits<T> pattern)
{
    T out;
    std::memcpy(&out, &pattern, sizeof out);
    return out;
}

struct Outcome {
    // Widened to 64 bits so that float and double outcomes share one type.
    std::uint64_t bits;
    int flags;
};

// Result bits and raised flags of one call; the arguments pass through volatile
// so that nothing is folded at compile time.
template <typename T, typename F>
Outcome outcome(F remainder, T x, T y)
{
    volatile T vx = x, vy = y;
    // Flags are cleared just before and read just after the single call, so they belong to it
    // alone.
    std::feclearexcept(FE_ALL_EXCEPT);
    const T result = remainder(vx, vy);
    return {bits(result), std::fetestexcept(FE_ALL_EXCEPT)};
}

template <typename T>
std::uint64_t quiet_bits(T nan)
{
    // The quiet bit is the top fraction bit, at digits − 2: bit 51 for double and bit 22 for
    // float.
    return bits(nan) | (Bits<T>(1) << (std::numeric_limits<T>::digits - 2));
}

template <typename T>
void expect_as_the_c_library(T x, T y)
{
    const Outcome ours = outcome<T>(exact_remainder<T>, x, y);
    // A lambda selects the T overload of std::fmod, since an overload set cannot be deduced as F.
    const Outcome library = outcome<T>([](T a, T b) { return std::fmod(a, b); }, x, y);
    // Flags are compared even for two NaNs, so a signaling NaN must raise the same flags on both
    // sides.
    EXPECT_EQ(ours.flags, library.flags) << "x " << x << " y " << y;
    if (std::isnan(x) && std::isnan(y)) {
        // Which of two NaNs comes back differs between C library releases (glibc 2.36 gives
        // x's, 2.41 the larger payload): each side gives one of the two, quieted.
        for (const Outcome& result : {ours, library}) {
            EXPECT_TRUE(result.bits == quiet_bits(x) || result.bits == quiet_bits(y))
                << "x " << x << " y " << y << " gives " << result.bits;
        }
        return;
    }
    EXPECT_EQ(ours.bits, library.bits) << "x " << x << " y " << y;
}

template <typename T>
class ExactRemainder : public ::testing::Test {
};
using ElementTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ExactRemainder, ElementTypes);

TYPED_TEST(ExactRemainder, MatchesTheCLibraryOnEveryPairOfEdgeValues)
{
    using T = TypeParam;
    using limits = std::numeric_limits<T>;
    // A quiet NaN with low payload bits set, to check that the payload is carried through.
    const T payload_nan = from_bits<T>(bits(limits::quiet_NaN()) | 5);
    std::vector<T> edges{T(0),
                         T(360),
                         T(-540),
                         T(359.5),
                         T(1e30),
                         limits::max(),
                         limits::min(),
                         limits::denorm_min(),
                         limits::min() * T(0.75),
                         limits::epsilon(),
                         limits::infinity(),
                         payload_nan,
                         limits::signaling_NaN(),
                         T(-0.5) * limits::min()};
    // count is taken first so that only the fourteen originals are negated; negation adds −0,
    // negative infinities and sign-flipped NaNs, giving 28 values and 784 pairs.
    const std::size_t count = edges.size();
    for (std::size_t i = 0; i < count; ++i) edges.push_back(-edges[i]);
    for (T x : edges) {
        for (T y : edges) expect_as_the_c_library(x, y);
    }
}

TYPED_TEST(ExactRemainder, MatchesTheCLibraryOverRandomBitPatterns)
{
    using T = TypeParam;
    // Fixed seed: the same pairs on every run.
    std::mt19937_64 random(20261215);
    for (int i = 0; i < 20000; ++i) {
        // For float, each 64-bit draw is truncated to its low 32 bits.
        expect_as_the_c_library(from_bits<T>(Bits<T>(random())), from_bits<T>(Bits<T>(random())));
    }
}

TYPED_TEST(ExactRemainder, MatchesTheCLibraryOnTurnsOfAnAngle)
{
    using T = TypeParam;
    std::mt19937_64 random(360);
    // Angles up to ±1e7 against a divisor of 360, many turns away from zero.
    std::uniform_real_distribution<T> angle(T(-1e7), T(1e7));
    for (int i = 0; i < 20000; ++i) expect_as_the_c_library(angle(random), T(360));
}

}  // namespace
}  // namespace ornivet
