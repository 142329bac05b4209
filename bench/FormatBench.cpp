// Number formatting sits on every data-file line and controller reply.
#include <benchmark/benchmark.h>

#include "platform/NumberFormat.h"

static void BM_FormatGeneral(benchmark::State& state) {
    double v = 1.0 / 3.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vsm::FormatGeneral(v));
        v *= 1.0000001;
    }
}
BENCHMARK(BM_FormatGeneral);

static void BM_ParseDouble(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vsm::ParseDouble("-1.23456789012345E-7"));
}
BENCHMARK(BM_ParseDouble);
