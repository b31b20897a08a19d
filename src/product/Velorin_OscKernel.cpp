// The baseline x86-64 build of the oscillator block's per-step kernel, and
// the processor check that decides whether the x86-64-v3 build may run.
// The build's group files (written by src/product/CMakeLists.txt) include
// this file for their group sizes' steps alone (VELORIN_KERNEL_GROUP_SIZES).
#include <immintrin.h>
#if defined(__clang__)
#include <cpuid.h>
#endif

#include <cstdint>
#include <new>

#include "OrvexFrame/dsp/OX_Polyphase.h"
#include "product/Velorin_OscKernel.h"
#include "product/Velorin_OscVoice.h"

#if defined(VELORIN_KERNEL_GROUP_SIZES)
// A group file compiles the group steps alone, none of the other steps.
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define VELORIN_KERNEL_V3 0
#include "product/Velorin_OscKernelSteps.h"

#if !defined(VELORIN_KERNEL_GROUP_SIZES)
namespace Velorin_OscKernel {

void runChunkBaseline(Plan& plan, int32_t chunk) { runChunkWith(plan, chunk); }

void runGroupBaseline(Plan* const* plans, int32_t count, int32_t chunks, const ChunkHooks& hooks) {
    runGroupWith(plans, count, chunks, hooks);
}

void runPhasesOnlyBaseline(Plan& plan, int32_t chunks, const ChunkHooks& hooks) {
    runPhasesOnlyWith(plan, chunks, hooks);
}

bool phaseStepsRun(const Plan& plan) { return plan.phasesOnly && PhaseSteps::fits(plan); }

bool rendersPhasesOnly(const Plan& plan) {
    const Routing& r = *plan.routing;
    const uint32_t f = plan.features;
    // Multiples' outputs: what a multiple writes in a step is read there only the step after.
    auto writtenLater = [](int32_t signal) { return signal >= 16 && signal < 24; };
    if ((f & (kOscillators | kFilters | kAudio | kSampleHold)) || plan.lagCount != 0 || r.rampCount > 2 ||
        r.inverterCount != 0 || r.rectifierCount != 0 || r.multipleCount > 1)
        return false;
    if ((f & kQuantiser) && (writtenLater(r.quantiserSource) || r.quantiserSource == 54)) return false;
    if (r.multipleCount == 1) {
        const int32_t i = r.multipleIndex[0];
        for (const int32_t source : {r.in1A[i], r.in1B[i], r.inRM[i], r.rmSelector[i], r.in2A[i], r.in2B[i]})
            if (writtenLater(source)) return false;
    }
    return true;
}

bool processorHasV3() {
    __builtin_cpu_init();
    // "avx2" is reported only when the system saves the AVX registers.
#if defined(__clang__)
    // clang's check knows no "f16c", "lzcnt" or "movbe": those come from cpuid.
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_F16C) || !(c & bit_MOVBE)) return false;
    if (!__get_cpuid(0x80000001u, &a, &b, &c, &d) || !(c & bit_LZCNT)) return false;
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2");
#else
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("f16c") && __builtin_cpu_supports("lzcnt") &&
           __builtin_cpu_supports("movbe");
#endif
}

}  // namespace Velorin_OscKernel
#endif
