#include <benchmark/benchmark.h>

#include <cstdio>

#include "OrvexFrame/std/OX_STD.h"

static void BM_OX_sprintf(benchmark::State& state) {
    char buf[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(OX_STD::sprintf(buf, "%s: %d %.3f", "value", 42, 3.14159));
    }
}
BENCHMARK(BM_OX_sprintf);

static void BM_libc_snprintf(benchmark::State& state) {
    char buf[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%s: %d %.3f", "value", 42, 3.14159));
    }
}
BENCHMARK(BM_libc_snprintf);
