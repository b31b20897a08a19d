/*
 * Forwards to the framework's allocator, adding an alignment floor and the zero fill.
 */
#include "OrvexFrame/engine/OX_EngineMemory.h"

#include <cstring>

#include "OrvexFrame/std/OX_Memory.h"

namespace OX_EngineMemory {

void* allocate(size_t bytes, size_t alignment, const char* file, int line) {
    if (alignment < 16) alignment = 16;
    void* block = OX_STD::allocate(bytes, alignment, file, line);
    // memset must not get null, so a failed request skips the fill.
    if (block) std::memset(block, 0, bytes);
    return block;
}

void deallocate(void* block, const char* file, int line) { OX_STD::deallocate(block, file, line); }

}  // namespace OX_EngineMemory
