#pragma once
// OX_AudioBuffer: a multichannel float buffer in one 16-byte-aligned block of
// the tagged allocator. The channel table (numChannels float pointers) lies at
// the start of the block; each channel's row follows it on its own 16-byte
// boundary, so vector code may read every row from its start.
//
// Threads: made and freed off the render path; the samples may then be used
// from any one thread at a time.
#include <cstdint>

class OX_AudioBuffer {
public:
    OX_AudioBuffer() = default;
    // Zeroed samples. A negative count gives an empty buffer (logged).
    OX_AudioBuffer(int64_t numFrames, int32_t numChannels, int32_t sampleRate);
    ~OX_AudioBuffer();
    OX_AudioBuffer(const OX_AudioBuffer&) = delete;
    OX_AudioBuffer& operator=(const OX_AudioBuffer&) = delete;
    OX_AudioBuffer(OX_AudioBuffer&& other) noexcept;
    // Frees this buffer's memory, takes over the other's and clears it.
    OX_AudioBuffer& operator=(OX_AudioBuffer&& other) noexcept;

    int64_t getNumFrames() const { return numFrames; }
    int32_t getNumChannels() const { return numChannels; }
    int32_t getSampleRate() const { return sampleRate; }
    // The channel table, or null for an empty buffer.
    float** getChannels() const { return channels; }
    // A channel's row, or null outside 0..numChannels - 1.
    float* getChannel(int32_t channel) const;

private:
    void release();

    int64_t numFrames = 0;
    int32_t numChannels = 0;
    int32_t sampleRate = 0;
    void* memory = nullptr;
    float** channels = nullptr;
};
