#pragma once
// A power-of-two ring of samples with integer-delay reads. A read with delay
// d returns the sample written d + 1 writes ago; a write stores at the write
// index and advances it. The ring is allocated once, 16-byte aligned, through
// the tagged allocator; reads and writes never allocate.
#include <cstdint>

class OX_SampleDelay {
public:
    static constexpr int32_t kDefaultLength = 32768;

    OX_SampleDelay() = default;
    OX_SampleDelay(const OX_SampleDelay&) = delete;
    OX_SampleDelay& operator=(const OX_SampleDelay&) = delete;
    ~OX_SampleDelay() { destroy(); }

    // Allocates a zeroed ring of `length` samples (rounded up to a power of
    // two, at least 2). False, with a log line, when memory is short.
    // [not the render path]
    bool create(int32_t length = kDefaultLength);
    // Frees the ring. [not the render path]
    void destroy();
    bool isCreated() const { return ring != nullptr; }

    // Zeroes the ring and sets the write index to its last slot.
    void clear();

    // d is limited to 0 .. length - 1 by the mask.
    float read(int32_t d) const { return ring[(writeIndex - d - 1) & mask]; }
    void write(float x) {
        ring[writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    }
    // write(x[0]), write(x[stride]), ... n values: the ring, its mask and
    // index held in locals, where a store through the ring could otherwise
    // be one of the members and make every write load them again.
    void writeEvery(const float* x, int32_t stride, int32_t n) {
        float* const r = ring;
        const int32_t m = mask;
        int32_t w = writeIndex;
        for (int32_t j = 0; j < n; ++j) {
            r[w] = x[j * stride];
            w = (w + 1) & m;
        }
        writeIndex = w;
    }

    int32_t getLength() const { return length; }
    int32_t getWriteIndex() const { return writeIndex; }

private:
    float* ring = nullptr;
    int32_t lengthMinusOne = 0;
    int32_t length = 0;
    int32_t mask = 0;
    int32_t writeIndex = 0;
};
