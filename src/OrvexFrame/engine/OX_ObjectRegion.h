#pragma once
// One engine's module objects in one stretch of memory, in the order the
// engine makes them.
//
// A host's audio thread meets a resting engine with its address
// translations gone, and a resting block pays for each 4 KB page it touches
// about what a hundred instructions cost. The block reads the head of every
// module it rests (its table of virtual functions and state pointers): made
// one by one from the heap, between the allocations of everything else, the
// modules' heads each take a page of their own. Made from a region, the
// small ones share pages.
//
// While a Scope is open on a thread, every OX_AudioObject made there comes
// from its region (OX_AudioObject's operator new); the others come from the
// heap. Deleting an object gives nothing back to the region, which frees its
// memory once it is retired and its last object is gone: objects may outlive
// their engine in either order.
#include <atomic>
#include <cstddef>
#include <vector>

class OX_ObjectRegion {
public:
    OX_ObjectRegion() = default;
    OX_ObjectRegion(const OX_ObjectRegion&) = delete;
    OX_ObjectRegion& operator=(const OX_ObjectRegion&) = delete;

    // Makes `region` the one the objects made on this thread come from
    // (null: the heap), until the scope closes.
    class Scope {
    public:
        explicit Scope(OX_ObjectRegion* region);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        OX_ObjectRegion* previous;
    };

    // The region open on this thread, or null.
    static OX_ObjectRegion* current();

    // An object's memory (OX_AudioObject's operator new and delete): from
    // the open region or else the heap, with the region it came from named
    // in the word before it.
    static void* makeObject(size_t bytes, size_t alignment);
    static void freeObject(void* object, size_t alignment) noexcept;
    // The region an object of makeObject() came from; null: the heap.
    static const OX_ObjectRegion* of(const void* object);

    // `bytes` at `alignment` (a power of two) after the last block given,
    // in chunks of at least kChunkBytes. [the thread that builds the engine]
    void* take(size_t bytes, size_t alignment);
    // One of the region's blocks is no longer used.
    void give(void* block);
    // The owner is done with the region: it goes when its last block does.
    static void retire(OX_ObjectRegion* region);

    // Whether `block` lies in one of the region's chunks.
    bool holds(const void* block) const;
    // The blocks given and not given back.
    size_t liveBlocks() const { return references.load(std::memory_order_relaxed) - (retired ? 0 : 1); }

    static constexpr size_t kChunkBytes = size_t(256) << 10;

private:
    ~OX_ObjectRegion();
    void drop();

    struct Chunk {
        char* begin;
        size_t size;
    };
    std::vector<Chunk> chunks;
    size_t used = 0;  // in the last chunk
    // The live blocks and, until it retires the region, the owner.
    std::atomic<size_t> references{1};
    bool retired = false;
};
