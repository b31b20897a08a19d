#include "OrvexFrame/dsp/OX_DspMemory.h"

#include <cstdlib>

#include "OrvexFrame/std/OX_STD.h"

namespace OX_DspMemory {

void* allocate(size_t bytes, size_t alignment, const char* tag, int line) {
    if (bytes == 0) {
        OX_STD::print("Allocating 0 bytes in %s - %d", tag, line);
        return nullptr;
    }
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded);
}

void deallocate(void* block, const char* tag, int line) {
    if (!block) {
        OX_STD::print("freeing NULL in %s %d", tag, line);
        return;
    }
    std::free(block);
}

}  // namespace OX_DspMemory
