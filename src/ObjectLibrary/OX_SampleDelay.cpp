/*
 * Allocates, zeroes and frees the ring that the inline reads and writes index through a mask,
 * which is why its length has to be a power of two.
 */
#include "ObjectLibrary/OX_SampleDelay.h"

#include <cstring>

#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_STD.h"

bool OX_SampleDelay::create(int32_t wanted) {
    destroy();
    // Doubling stops at 2^26 samples: a request for 3000 gives 4096, and one above 2^26 still gets
    // 2^26.
    int32_t size = 2;
    while (size < wanted && size < (1 << 26)) size <<= 1;
    ring = static_cast<float*>(OX_ALLOCATE(static_cast<uint64_t>(size) * sizeof(float)));
    if (!ring) {
        OX_STD::print("ERROR: OX_SampleDelay could not allocate %d samples", size);
        return false;
    }
    length = size;
    lengthMinusOne = size - 1;
    mask = size - 1;
    clear();
    return true;
}

void OX_SampleDelay::destroy() {
    if (ring) OX_DEALLOCATE(ring);
    ring = nullptr;
    length = lengthMinusOne = mask = writeIndex = 0;
}

void OX_SampleDelay::clear() {
    if (!ring) return;
    std::memset(ring, 0, static_cast<size_t>(length) * sizeof(float));
    writeIndex = lengthMinusOne;
}
