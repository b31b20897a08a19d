// The text kit against the C library: the printf engine against snprintf and
// the tagged allocator against malloc.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// A line of the kind the engine logs: a name, integers and a number.
void BM_OX_sprintf(benchmark::State& state) {
    char buf[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(OX_STD::sprintf(buf, "%s: %d %x %.3f", "value", 42, 255, 3.14159));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OX_sprintf);

void BM_OX_snprintf(benchmark::State& state) {
    char buf[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(OX_STD::snprintf(buf, sizeof buf, "%s: %d %x %.3f", "value", 42, 255, 3.14159));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OX_snprintf);

void BM_libc_snprintf(benchmark::State& state) {
    char buf[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%s: %d %x %.3f", "value", 42, 255, 3.14159));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_libc_snprintf);

// Numbers only: the engine's own decimal conversion.
void BM_OX_formatDouble(benchmark::State& state) {
    char buf[64];
    double v = 1234.5678;
    const int decimals = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(OX_STD::formatDouble(buf, &v, decimals));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OX_formatDouble)->Arg(2)->Arg(7)->Arg(15);

void BM_libc_snprintf_double(benchmark::State& state) {
    char buf[64];
    const double v = 1234.5678;
    const int decimals = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.*f", decimals, v));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_libc_snprintf_double)->Arg(2)->Arg(7)->Arg(15);

// Allocate and free at once: the record finds the block next to its cursor.
void BM_OX_allocate_free(benchmark::State& state) {
    const auto size = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        void* p = OX_STD::allocate(size, 16, __FILE__, __LINE__);
        benchmark::DoNotOptimize(p);
        OX_STD::deallocate(p, __FILE__, __LINE__);
    }
}
BENCHMARK(BM_OX_allocate_free)->Arg(64)->Arg(4096);

void BM_libc_malloc_free(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_libc_malloc_free)->Arg(64)->Arg(4096);

// Many live blocks freed in allocation order: the backward search from the
// cursor walks the whole live set.
void BM_OX_allocate_many(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(count);
    for (auto _ : state) {
        for (void*& p : blocks) p = OX_STD::allocate(64, 16, __FILE__, __LINE__);
        for (void* p : blocks) OX_STD::deallocate(p, __FILE__, __LINE__);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_OX_allocate_many)->Arg(100)->Arg(1000);

void BM_libc_malloc_many(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(count);
    for (auto _ : state) {
        for (void*& p : blocks) p = std::malloc(64);
        for (void* p : blocks) std::free(p);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_libc_malloc_many)->Arg(100)->Arg(1000);

}  // namespace
