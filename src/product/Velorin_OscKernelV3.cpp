// The x86-64-v3 build (AVX2, FMA, BMI1/2, F16C, LZCNT, MOVBE) of the
// oscillator block's per-step kernel. Only the code after the target switch
// is built for v3; the headers before it keep the baseline target, so no
// out-of-line copy of a shared inline function can carry v3 instructions
// into code that runs on any x86-64 processor. The build's group files
// (written by src/product/CMakeLists.txt) include this file for their group
// sizes' steps alone (VELORIN_KERNEL_GROUP_SIZES).
#include <immintrin.h>

#include <cstdint>
#include <new>

#include "OrvexFrame/dsp/OX_Polyphase.h"
#include "product/Velorin_OscKernel.h"
#include "product/Velorin_OscVoice.h"

#if defined(__clang__)
// clang takes the target switch as an attribute of every function that follows.
#pragma clang attribute push(__attribute__((target("avx2,fma,bmi,bmi2,f16c,lzcnt,movbe,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma,bmi,bmi2,f16c,lzcnt,movbe,popcnt")
#endif

#if defined(VELORIN_KERNEL_GROUP_SIZES)
// A group file compiles the group steps alone, none of the other steps.
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define VELORIN_KERNEL_V3 1
#include "product/Velorin_OscKernelSteps.h"

#if !defined(VELORIN_KERNEL_GROUP_SIZES)
namespace Velorin_OscKernel {

void runChunkV3(Plan& plan, int32_t chunk) { runChunkWith(plan, chunk); }

void runGroupV3(Plan* const* plans, int32_t count, int32_t chunks, const ChunkHooks& hooks) {
    runGroupWith(plans, count, chunks, hooks);
}

void runPhasesOnlyV3(Plan& plan, int32_t chunks, const ChunkHooks& hooks) { runPhasesOnlyWith(plan, chunks, hooks); }

}  // namespace Velorin_OscKernel
#endif

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
