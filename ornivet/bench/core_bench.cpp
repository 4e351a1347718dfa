// Cost of one closed-form inverse per linkage in the C++ core alone.
#include <benchmark/benchmark.h>

#include "linkages.hpp"

namespace {

using ornivet::LinkageValues;

const LinkageValues pose{20, -15, 3, -7, 2, 5};

void ankle(benchmark::State& state)
{
    const auto linkage = ornivet::ankle_linkage(ornivet::Side::left);
    LinkageValues out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ornivet::ankle_inverse(linkage, true, pose, out));
        benchmark::DoNotOptimize(out);
    }
}

void wrist(benchmark::State& state)
{
    const auto linkage = ornivet::wrist_linkage();
    LinkageValues out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ornivet::wrist_inverse(linkage, true, pose, out));
        benchmark::DoNotOptimize(out);
    }
}

void neck(benchmark::State& state)
{
    const auto linkage = ornivet::neck_linkage();
    LinkageValues out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ornivet::neck_inverse(linkage, pose, out));
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(ankle);
BENCHMARK(wrist);
BENCHMARK(neck);

}  // namespace

BENCHMARK_MAIN();
