/*
 * Gives audio objects their memory, packed one after another in a region's chunks or singly from
 * the heap. A thread-local pointer, set by Scope, picks the source when an object is made. The
 * word before the object records that choice, so freeing does not depend on the scope still being
 * open. A region counts its live blocks plus its owner and deletes itself when the count reaches
 * zero.
 */
#include "OrvexFrame/engine/OX_ObjectRegion.h"

#include <algorithm>
#include <new>

namespace {

thread_local OX_ObjectRegion* tlsRegion = nullptr;

constexpr size_t kChunkAlignment = 4096;

// An object's block starts `prefix` bytes before the object: 16, or the
// object's alignment when larger, so that the object keeps its alignment.
size_t objectPrefixFor(size_t alignment) { return alignment > 16 ? alignment : 16; }

}  // namespace

// Scopes nest: each keeps the region it replaced and puts it back, so they must close in reverse
// order on the thread that opened them.
OX_ObjectRegion::Scope::Scope(OX_ObjectRegion* region) : previous(tlsRegion) { tlsRegion = region; }

OX_ObjectRegion::Scope::~Scope() { tlsRegion = previous; }

OX_ObjectRegion* OX_ObjectRegion::current() { return tlsRegion; }

void* OX_ObjectRegion::makeObject(size_t bytes, size_t alignment) {
    // An alignment of 64 gives a prefix of 64 and the object at raw + 64; an alignment of 8 gives
    // 16, enough room for the region pointer.
    const size_t prefix = objectPrefixFor(alignment);
    OX_ObjectRegion* region = tlsRegion;
    auto* raw = static_cast<char*>(region ? region->take(bytes + prefix, prefix)
                                          : ::operator new(bytes + prefix, std::align_val_t(prefix)));
    char* object = raw + prefix;
    reinterpret_cast<OX_ObjectRegion**>(object)[-1] = region;
    return object;
}

// `alignment` must be the one given to makeObject(), because the start of the block is worked out
// from it again.
void OX_ObjectRegion::freeObject(void* object, size_t alignment) noexcept {
    if (!object) return;
    OX_ObjectRegion* region = static_cast<OX_ObjectRegion**>(object)[-1];
    char* raw = static_cast<char*>(object) - objectPrefixFor(alignment);
    if (region)
        region->give(raw);
    else
        ::operator delete(raw, std::align_val_t(objectPrefixFor(alignment)));
}

const OX_ObjectRegion* OX_ObjectRegion::of(const void* object) {
    return static_cast<OX_ObjectRegion* const*>(object)[-1];
}

void* OX_ObjectRegion::take(size_t bytes, size_t alignment) {
    alignment = std::max<size_t>(alignment, 16);
    if (!chunks.empty()) {
        // Rounds up to the alignment: with 100 bytes used and an alignment of 16 the block starts
        // at 112.
        const size_t at = (used + alignment - 1) & ~(alignment - 1);
        if (at + bytes <= chunks.back().size) {
            used = at + bytes;
            references.fetch_add(1, std::memory_order_relaxed);
            return chunks.back().begin + at;
        }
    }
    // Page-aligned chunks: the first object's head starts a page.
    const size_t size = std::max(kChunkBytes, (bytes + alignment + kChunkAlignment - 1) & ~(kChunkAlignment - 1));
    auto* begin = static_cast<char*>(::operator new(size, std::align_val_t(kChunkAlignment)));
    // The rest of the previous chunk stays unused, since `used` describes the last chunk alone.
    chunks.push_back({begin, size});
    used = bytes;
    references.fetch_add(1, std::memory_order_relaxed);
    return begin;
}

void OX_ObjectRegion::drop() {
    // Acquire-release order lets the thread that deletes the region see what the others wrote
    // before their drops.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void OX_ObjectRegion::give(void*) { drop(); }

void OX_ObjectRegion::retire(OX_ObjectRegion* region) {
    // Only the first call gives up the owner's reference; a second one would take a live block's.
    if (!region || region->retired) return;
    region->retired = true;
    region->drop();
}

bool OX_ObjectRegion::holds(const void* block) const {
    const auto* at = static_cast<const char*>(block);
    return std::any_of(chunks.begin(), chunks.end(),
                       [at](const Chunk& c) { return at >= c.begin && at < c.begin + c.size; });
}

OX_ObjectRegion::~OX_ObjectRegion() {
    for (const Chunk& c : chunks) ::operator delete(c.begin, std::align_val_t(kChunkAlignment));
}
