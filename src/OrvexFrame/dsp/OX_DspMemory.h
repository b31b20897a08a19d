#pragma once
// The one place where the DSP units get and return their long-lived aligned
// blocks (FFT work buffers, tables), through the framework's tagged allocator.
#include <cstddef>

namespace OX_DspMemory {

// A block of `bytes` bytes aligned to `alignment` (a power of two, at least
// sizeof(void*)), or null when bytes is 0 or memory is short. Never call it
// on the render path.
void* allocate(size_t bytes, size_t alignment, const char* tag, int line);

// Returns a block of allocate(); null is ignored.
void deallocate(void* block, const char* tag, int line);

}  // namespace OX_DspMemory
