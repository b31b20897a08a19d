#include "OrvexFrame/std/OX_Memory.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "OrvexFrame/std/OX_FormatEngine.h"
#include "OrvexFrame/std/OX_STD.h"

namespace OX_STD {
namespace {

// Header directly below the user address: block start, requested size, a
// marker written as 0 and 4 reserved bytes.
constexpr size_t kHeaderBytes = 24;
// Fixed part of what is asked of the system beside the tag texts, the size
// and twice the alignment: the "-", the tag's zero, the header and slack.
constexpr uint64_t kFixedOverhead = 28;
// Larger alignments are refused: nothing needs them and they would only
// inflate the overhead.
constexpr size_t kMaxAlignment = size_t{1} << 20;

// All of it guarded by gLock, which serialises every allocation and free.
std::mutex gLock;
OX_MemoryRecord gRecord;  // zero at load
int32_t gLive = 0;
bool gActive = false;

const char* lastComponent(const char* file) {
    const char* component = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') component = p + 1;
    return component;
}

// Text of an unsigned 64-bit count for a log line.
struct CountText {
    char text[24];
    explicit CountText(uint64_t value) { *std::to_chars(text, text + 23, value).ptr = 0; }
};

void recordLocked(void* user) {
    ++gRecord.allocations;
    for (int k = 1; k <= OX_MemoryRecord::kSlots; ++k) {
        const int i = (gRecord.cursor + k) % OX_MemoryRecord::kSlots;
        if (!gRecord.slots[i]) {
            gRecord.slots[i] = user;
            gRecord.cursor = i;
            ++gRecord.recorded;
            return;
        }
    }
    // Table full: the block stays valid but unrecorded.
}

// Searches backwards from the cursor; the cursor follows the search.
bool forgetLocked(void* user) {
    const int start = gRecord.cursor;
    for (int k = 0; k < OX_MemoryRecord::kSlots; ++k) {
        const int i = (start - k + OX_MemoryRecord::kSlots) % OX_MemoryRecord::kSlots;
        gRecord.cursor = i;
        if (gRecord.slots[i] == user) {
            gRecord.slots[i] = nullptr;
            --gRecord.recorded;
            return true;
        }
    }
    return false;
}

const bool gReportRegistered = [] {
    std::atexit(memoryExitReport);
    return true;
}();

}  // namespace

void* allocate(uint64_t size, size_t alignment, const char* file, int line) {
    if (!file) file = "";
    if (size == 0) {
        print("Allocating 0 bytes in %s - %d", file, line);
        return nullptr;
    }
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > kMaxAlignment) {
        print("ERROR: allocation alignment %u refused in %s - %d", static_cast<int>(alignment), file, line);
        return nullptr;
    }
    const char* component = lastComponent(file);
    const size_t componentLen = std::strlen(component);
    char lineText[12];
    const int lineLen = detail::formatSigned(lineText, line);
    const uint64_t overhead = componentLen + static_cast<uint64_t>(lineLen) + 2 * uint64_t{alignment} + kFixedOverhead;
    if (size > SIZE_MAX - overhead) {
        print("ERROR: allocation of %s bytes refused in %s - %d: too large", CountText(size).text, file, line);
        return nullptr;
    }

    auto* block = static_cast<char*>(std::malloc(static_cast<size_t>(size + overhead)));
    OX_ASSERT(block != nullptr, "Out of Memory?");

    // Tag: "<file component>-<line>" and its zero, then the aligned user area.
    std::memcpy(block, component, componentLen);
    block[componentLen] = '-';
    std::memcpy(block + componentLen + 1, lineText, static_cast<size_t>(lineLen));
    block[componentLen + 1 + lineLen] = 0;
    const uintptr_t afterTag = reinterpret_cast<uintptr_t>(block) + componentLen + lineLen + 2 + kHeaderBytes;
    char* user = reinterpret_cast<char*>((afterTag + alignment - 1) & ~uintptr_t{alignment - 1});
    const uint32_t marker = 0;
    std::memcpy(user - 24, &block, sizeof block);
    std::memcpy(user - 16, &size, sizeof size);
    std::memcpy(user - 8, &marker, sizeof marker);

    std::lock_guard lock(gLock);
    ++gLive;
    if (!gActive) {
        std::memset(&gRecord, 0, sizeof gRecord);
        gActive = true;
    }
    recordLocked(user);
    return user;
}

void* allocateArray(uint64_t count, uint64_t elementSize, size_t alignment, const char* file, int line) {
    if (elementSize != 0 && count > UINT64_MAX / elementSize) {
        print("ERROR: allocation of %s elements of %s bytes refused in %s - %d: too large", CountText(count).text,
              CountText(elementSize).text, file ? file : "", line);
        return nullptr;
    }
    return allocate(count * elementSize, alignment, file, line);
}

void deallocate(void* block, const char* file, int line) {
    if (!file) file = "";
    if (!block) {
        print("freeing NULL in %s %d", file, line);
        return;
    }
    char* user = static_cast<char*>(block);
    char* start;
    std::memcpy(&start, user - 24, sizeof start);

    bool wasActive;
    bool found = false;
    int32_t left;
    {
        std::lock_guard lock(gLock);
        left = --gLive;
        wasActive = gActive;
        if (wasActive) {
            ++gRecord.frees;
            found = forgetLocked(user);
        }
    }
    // The block is still ours alone: log outside the lock, then release.
    if (wasActive) {
        if (!found) print("free on non-existant memory block %s", file);
    } else if (left == 0) {
        print("0 allocations left, all memory purged.");
    } else if ((left + 1 <= 100 && left % 10 == 0) || left + 1 < 6 || left % 100 == 0) {
        print("%d late free %X - %s", left, static_cast<int>(reinterpret_cast<uintptr_t>(user)), start);
    }
    std::free(start);
}

MemoryStats memoryStats() {
    std::lock_guard lock(gLock);
    return {gLive, gRecord.recorded, gRecord.allocations, gRecord.frees, gActive};
}

void memoryExitReport() {
    int32_t allocations = 0;
    int32_t frees = 0;
    bool wasActive;
    {
        std::lock_guard lock(gLock);
        wasActive = gActive;
        allocations = gRecord.allocations;
        frees = gRecord.frees;
        gActive = false;
    }
    if (wasActive) print("OX_MemoryRecord closing down with %d allocations vs %d freed", allocations, frees);
}

}  // namespace OX_STD
