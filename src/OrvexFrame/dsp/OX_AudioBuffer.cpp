/*
 * Lays out a channel table and its zeroed sample rows in one allocated block, so a single pointer
 * owns everything. The counts are set only once the allocation has succeeded, so refused sizes
 * leave an empty buffer that keeps just its sample rate. A move hands the block over and empties
 * the other object.
 */
#include "OrvexFrame/dsp/OX_AudioBuffer.h"

#include <cstring>

#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

constexpr const char* kTag = "OX_AudioBuffer";

// Adds 15, then clears the low four bits: 4 gives 16, and 16 stays 16.
uint64_t roundUp16(uint64_t bytes) { return (bytes + 15) & ~static_cast<uint64_t>(15); }

}  // namespace

OX_AudioBuffer::OX_AudioBuffer(int64_t frames, int32_t channelCount, int32_t rate) : sampleRate(rate) {
    if (frames < 0 || channelCount < 0) {
        OX_STD::print("ERROR: OX_AudioBuffer of %d channels and a negative size", channelCount);
        return;
    }
    if (channelCount == 0) return;
    const uint64_t table = roundUp16(static_cast<uint64_t>(channelCount) * sizeof(float*));
    const uint64_t row = roundUp16(static_cast<uint64_t>(frames) * sizeof(float));
    // Rows beyond what the address space can hold are refused, not wrapped.
    if (row / sizeof(float) < static_cast<uint64_t>(frames) ||
        (row != 0 && static_cast<uint64_t>(channelCount) > (UINT64_MAX - table) / row)) {
        OX_STD::print("ERROR: OX_AudioBuffer of %d channels is too large", channelCount);
        return;
    }
    // Two channels of 101 frames with 8-byte pointers: table 16, row 404 rounded up to 416, so 848
    // bytes.
    const uint64_t bytes = table + static_cast<uint64_t>(channelCount) * row;
    memory = OX_STD::allocate(bytes, 16, kTag, 0);
    if (!memory) return;
    std::memset(memory, 0, bytes);
    numFrames = frames;
    numChannels = channelCount;
    channels = static_cast<float**>(memory);
    auto* base = static_cast<uint8_t*>(memory) + table;
    for (int32_t c = 0; c < channelCount; ++c) channels[c] = reinterpret_cast<float*>(base + row * static_cast<uint64_t>(c));
}

OX_AudioBuffer::~OX_AudioBuffer() { release(); }

OX_AudioBuffer::OX_AudioBuffer(OX_AudioBuffer&& other) noexcept { *this = static_cast<OX_AudioBuffer&&>(other); }

OX_AudioBuffer& OX_AudioBuffer::operator=(OX_AudioBuffer&& other) noexcept {
    // Without this test release would free the very block about to be taken over.
    if (this == &other) return *this;
    release();
    numFrames = other.numFrames;
    numChannels = other.numChannels;
    sampleRate = other.sampleRate;
    memory = other.memory;
    channels = other.channels;
    other.numFrames = 0;
    other.numChannels = 0;
    other.sampleRate = 0;
    other.memory = nullptr;
    other.channels = nullptr;
    return *this;
}

float* OX_AudioBuffer::getChannel(int32_t channel) const {
    return channels && channel >= 0 && channel < numChannels ? channels[channel] : nullptr;
}

// Leaves the counts as they are, so a caller that keeps the object must set them afterwards.
void OX_AudioBuffer::release() {
    if (memory) OX_STD::deallocate(memory, kTag, 0);
    memory = nullptr;
    channels = nullptr;
}
