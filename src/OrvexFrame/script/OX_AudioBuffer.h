#pragma once
// A multi-channel float buffer: one block from the framework allocator that
// holds the table of channel pointers followed by one 16-byte aligned float
// array per channel. Movable, not copyable; moving releases the target's
// block first and leaves the source empty.
//
// Threads: a plain value; allocation and release take the allocator's lock,
// so neither belongs on the render path.
#include <cstdint>

class OX_AudioBuffer {
public:
    OX_AudioBuffer() = default;
    // Allocates samplesPerChannel zeroed floats for each channel. A size the
    // allocator refuses leaves the buffer empty (logged).
    OX_AudioBuffer(uint64_t samplesPerChannel, int32_t channelCount, int32_t sampleRate);
    OX_AudioBuffer(OX_AudioBuffer&& other) noexcept;
    OX_AudioBuffer& operator=(OX_AudioBuffer&& other) noexcept;
    OX_AudioBuffer(const OX_AudioBuffer&) = delete;
    OX_AudioBuffer& operator=(const OX_AudioBuffer&) = delete;
    ~OX_AudioBuffer();

    // Channel c (0 .. channelCount - 1), or null outside or for an empty buffer.
    float* channel(int32_t c) const { return channels && c >= 0 && c < channelCount ? channels[c] : nullptr; }
    bool empty() const { return channels == nullptr; }

    uint64_t sampleCount = 0;  // per channel
    int32_t channelCount = 0;
    int32_t sampleRate = 0;

private:
    void release();
    float** channels = nullptr;  // the start of the block
};
