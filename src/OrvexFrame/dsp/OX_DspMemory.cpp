/*
 * Passes size, alignment, tag and line straight on to the tagged allocator, adding no checks of
 * its own.
 */
#include "OrvexFrame/dsp/OX_DspMemory.h"

#include "OrvexFrame/std/OX_Memory.h"

namespace OX_DspMemory {

void* allocate(size_t bytes, size_t alignment, const char* tag, int line) {
    return OX_STD::allocate(bytes, alignment, tag, line);
}

void deallocate(void* block, const char* tag, int line) { OX_STD::deallocate(block, tag, line); }

}  // namespace OX_DspMemory
