// The framework's scanner and line reader against the C library.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "OrvexFrame/std/OX_LineReader.h"
#include "OrvexFrame/std/OX_Scan.h"
#include "OrvexFrame/std/OX_StringUtils.h"

// Times calls in pairs on the same input text, first through the framework and then through the C
// library, so the two results of a pair can be compared directly. DoNotOptimize keeps each
// returned value alive; without it the compiler could drop work whose result is unused. The line
// reader comes last, has no counterpart and is measured by bytes read.
static void BM_OX_SScanf_ints(benchmark::State& state) {
    int a = 0, b = 0;
    for (auto _ : state) benchmark::DoNotOptimize(OX_STD::SScanf("GateOn V:127|M:3", "GateOn V:%d|M:%d", &a, &b));
}
BENCHMARK(BM_OX_SScanf_ints);

static void BM_libc_sscanf_ints(benchmark::State& state) {
    int a = 0, b = 0;
    for (auto _ : state) benchmark::DoNotOptimize(std::sscanf("GateOn V:127|M:3", "GateOn V:%d|M:%d", &a, &b));
}
BENCHMARK(BM_libc_sscanf_ints);

static void BM_OX_SScanf_floats(benchmark::State& state) {
    float f[4];
    for (auto _ : state)
        benchmark::DoNotOptimize(OX_STD::SScanf("0.25 12.5 -1.75 2e3", "%f %f %f %f", &f[0], &f[1], &f[2], &f[3]));
}
BENCHMARK(BM_OX_SScanf_floats);

static void BM_libc_sscanf_floats(benchmark::State& state) {
    float f[4];
    for (auto _ : state)
        benchmark::DoNotOptimize(std::sscanf("0.25 12.5 -1.75 2e3", "%f %f %f %f", &f[0], &f[1], &f[2], &f[3]));
}
BENCHMARK(BM_libc_sscanf_floats);

static void BM_OX_SScanfBounded_string(benchmark::State& state) {
    char name[32];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            OX_STD::SScanfBounded("THEME name='Dark Blue'", sizeof name, "THEME name='%s'", name));
}
BENCHMARK(BM_OX_SScanfBounded_string);

// The scanset reads up to the closing quote, because a plain %s would stop at the space in "Dark
// Blue". Its limit of 31 characters leaves one of the 32 bytes for the terminator.
static void BM_libc_sscanf_string(benchmark::State& state) {
    char name[32];
    for (auto _ : state)
        benchmark::DoNotOptimize(std::sscanf("THEME name='Dark Blue'", "THEME name='%31[^']'", name));
}
BENCHMARK(BM_libc_sscanf_string);

static void BM_OX_parseNumber(benchmark::State& state) {
    float f;
    for (auto _ : state) benchmark::DoNotOptimize(OX_STD::parseNumber("-1234.5678", &f, false));
}
BENCHMARK(BM_OX_parseNumber);

static void BM_libc_strtof(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(std::strtof("-1234.5678", nullptr));
}
BENCHMARK(BM_libc_strtof);

static void BM_OX_LineReader(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "  V_PROPERTY name='Preference' id='" + std::to_string(i) + "' value='a:b:c' // note\n";
    // The longest line, one with a three-digit id, has 61 characters, so the limit of 255 cuts
    // none short.
    char line[256];
    for (auto _ : state) {
        // A reader is used up by the loop below, so each iteration starts a new one on the same
        // text.
        OX_LineReader reader(text.c_str(), true);
        while (reader.readLine(line, 255)) benchmark::ClobberMemory();
    }
    // A line has 59 bytes besides its id, and the ids 0 to 999 take 2,890 digits: 61,890 bytes per
    // iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_OX_LineReader);
