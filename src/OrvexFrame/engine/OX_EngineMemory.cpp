#include "OrvexFrame/engine/OX_EngineMemory.h"

#include <cstdlib>
#include <cstring>

#include "OrvexFrame/std/OX_STD.h"

namespace OX_EngineMemory {

void* allocate(size_t bytes, size_t alignment, const char* file, int line) {
    if (bytes == 0) {
        OX_STD::print("Allocating 0 bytes in %s - %d", file ? file : "?", line);
        return nullptr;
    }
    if (alignment < alignof(std::max_align_t)) alignment = alignof(std::max_align_t);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void* block = std::aligned_alloc(alignment, rounded);
    OX_ASSERT(block != nullptr, "Out of Memory?");
    std::memset(block, 0, rounded);
    return block;
}

void deallocate(void* block, const char* file, int line) {
    if (!block) {
        OX_STD::print("freeing NULL in %s %d", file ? file : "?", line);
        return;
    }
    std::free(block);
}

}  // namespace OX_EngineMemory
