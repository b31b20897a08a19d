#pragma once
// The engine's one route to raw memory blocks: the state block, the object and
// module tables, shared memory records and the FFT work buffers. Every block
// is aligned, zero-filled and tagged with the source position that asked for
// it, through the framework's tagged allocator.
#include <cstddef>

namespace OX_EngineMemory {

// A zeroed block of at least `bytes` bytes at `alignment` (a power of two, at
// least 16 is used). 0 bytes log "Allocating 0 bytes in %s - %d" and give
// null. [any thread except audio]
void* allocate(size_t bytes, size_t alignment, const char* file, int line);

// Frees a block of allocate(); null logs "freeing NULL in %s %d".
// [any thread except audio]
void deallocate(void* block, const char* file, int line);

}  // namespace OX_EngineMemory

#define OX_ENGINE_ALLOC(bytes, alignment) OX_EngineMemory::allocate((bytes), (alignment), __FILE__, __LINE__)
#define OX_ENGINE_FREE(block) OX_EngineMemory::deallocate((block), __FILE__, __LINE__)
