#pragma once
// Flush-to-zero and denormals-are-zero for the calling thread. The render
// sets both for its block and puts the previous mode back at its end; the
// voice-renderer threads set them once when they start. Denormal samples in
// feedback paths (filters, reverbs decaying to silence) would otherwise cost
// a hundred times the work of normal ones.
#include <cstdint>

// The processor's flush bits: FTZ | DAZ on x86-64, FZ on arm64.
inline constexpr uint32_t kDenormalFlushBits = 0x8040;

// Sets the flush bits of the calling thread's floating-point control register
// and answers the previous register value. [any thread; no system call]
uint32_t enableDenormalFlushing();

// Puts back a value answered by enableDenormalFlushing. [any thread; the one that enabled it]
void restoreFloatingPointMode(uint32_t saved);

// Whether the calling thread flushes denormals now.
bool isDenormalFlushingOn();
