#pragma once
// What the engine tells the log about the machine it runs on, and the CPU
// levels the render globals carry.
#include <cstdint>
#include <string>

namespace OX_SystemInfo {

// The lines the system-information log consists of, built from
// /proc/cpuinfo, uname, sysconf and /sys/devices/system/cpu.
std::string describeSystem();
// Writes describeSystem() to the log. [main thread]
void logSystemInformation();

// The instruction-set level 0..10 (0 none, 1 SSE, 2 SSE2, 3 SSE3, 4 SSSE3,
// 5 SSE4.1, 6 SSE4.2, 7 AVX, 8 AVX2, 9 AVX-512F, 10 AVX-512 DQ/BW/VL), probed
// once per process; 0 on processors other than x86-64. [any thread]
int32_t instructionSetLevel();
// The render globals' simdLevel: levels 7..10 give level - 1, others 5.
int32_t simdLevel();
// The render globals' sse3Level: 7 with SSE3, else 3.
int32_t sse3Level();

}  // namespace OX_SystemInfo
