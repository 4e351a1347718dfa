// Cost of one closed-form inverse per linkage in the C++ core alone.
#include <benchmark/benchmark.h>

#include "linkages.hpp"

namespace {

using ornivet::InverseStatus;
using ornivet::LinkageValues;
using ornivet::TwoChainLinkage;

using Solve = InverseStatus (*)(const TwoChainLinkage&, const LinkageValues&, LinkageValues&);

// The linkage is captured by value, and `out` is reused on every iteration. `DoNotOptimize` on
// both the status and `out` keeps the compiler from dropping the solve.
void inverse(benchmark::State& state, TwoChainLinkage linkage, Solve solve)
{
    const LinkageValues pose{20, -15, 3, -7, 2, 5};
    LinkageValues out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(solve(linkage, pose, out));
        benchmark::DoNotOptimize(out);
    }
}

// These wrappers give the side-specific solvers the common `Solve` signature by fixing the side
// flag to true. That matches the left linkage captured below.
InverseStatus left_ankle(const TwoChainLinkage& l, const LinkageValues& p, LinkageValues& out)
{
    return ornivet::ankle_inverse(l, true, p, out);
}

InverseStatus left_wrist(const TwoChainLinkage& l, const LinkageValues& p, LinkageValues& out)
{
    return ornivet::wrist_inverse(l, true, p, out);
}

InverseStatus neck(const TwoChainLinkage& l, const LinkageValues& p, LinkageValues& out)
{
    return ornivet::neck_inverse(l, p, out);
}

// Each capture registers a benchmark named `inverse/<label>` with its own linkage and solver.
BENCHMARK_CAPTURE(inverse, ankle, ornivet::ankle_linkage(ornivet::Side::left), left_ankle);
BENCHMARK_CAPTURE(inverse, wrist, ornivet::wrist_linkage(), left_wrist);
BENCHMARK_CAPTURE(inverse, neck, ornivet::neck_linkage(), neck);

}  // namespace

BENCHMARK_MAIN();
