#pragma once

// What the processor runs, asked once per process. The effects' inner loops
// have a second build for AVX alone (three-operand instructions, no FMA, so
// the same bits) that they take where this says the processor has it.
namespace OX_CpuFeatures {

#if defined(__x86_64__)
inline bool hasAvx() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}
#else
inline bool hasAvx() { return false; }
#endif

}  // namespace OX_CpuFeatures
