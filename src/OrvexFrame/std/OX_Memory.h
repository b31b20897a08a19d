#pragma once
// The tagged allocator for the framework's raw buffers (tables, records,
// audio and drawing buffers). Every block carries the source file and line of
// its allocation; a fixed table of live blocks lets a free of an unknown
// block be reported; counters give an exit report, after which late frees
// count down in the log. Objects and containers use ordinary allocation.
//
// Threads: any thread, but not the render path (one mutex serialises every
// allocation and free).
#include <cstddef>
#include <cstdint>

// The process-wide record of live blocks.
struct OX_MemoryRecord {
    static constexpr int kSlots = 10000;
    void* slots[kSlots];  // user addresses of recorded blocks; null = free slot
    int32_t cursor;       // slot where the last search ended
    int32_t recorded;     // non-null slots
    int32_t allocations;  // blocks handed out while the record was active
    int32_t frees;        // frees seen while the record was active
};

namespace OX_STD {

// A block of `size` bytes aligned to `alignment` (a power of two; callers
// pass 16). Null, with a log line, for size 0, a bad alignment or a size that
// overflows with the block's overhead. Running out of memory is the assertion
// "Out of Memory?".
void* allocate(uint64_t size, size_t alignment, const char* file, int line);

// `count` elements of `elementSize` bytes; null (logged) when the product
// overflows.
void* allocateArray(uint64_t count, uint64_t elementSize, size_t alignment, const char* file, int line);

// Releases a block from allocate; null is logged and ignored. Never pass an
// address that allocate did not return.
void deallocate(void* block, const char* file, int line);

// A consistent snapshot of the allocator's counters, taken under its lock.
struct MemoryStats {
    int32_t live;  // allocations minus frees, whether the record is active or not
    int32_t recorded;
    int32_t allocations;
    int32_t frees;
    bool active;
};
MemoryStats memoryStats();

// The exit report ("OX_MemoryRecord closing down with %d allocations vs %d
// freed"); registered to run at process exit. Later frees count down.
void memoryExitReport();

}  // namespace OX_STD

// Allocation with the call site's position, 16-byte aligned.
#define OX_ALLOCATE(size) ::OX_STD::allocate((size), 16, __FILE__, __LINE__)
#define OX_ALLOCATE_ARRAY(type, count)                                                    \
    static_cast<type*>(::OX_STD::allocateArray((count), sizeof(type),                     \
                                               alignof(type) > 16 ? alignof(type) : 16, \
                                               __FILE__, __LINE__))
#define OX_DEALLOCATE(block) ::OX_STD::deallocate((block), __FILE__, __LINE__)
