/*
 * Puts a whole multi-channel buffer into one framework allocation and manages who owns it. The
 * constructor checks the sizes, allocates, clears the block and fills the pointer table; the
 * fields are set only after that succeeds, so a refused size leaves them all zero. Assignment,
 * move construction and destruction go through release, which frees the table and the samples
 * together.
 */
#include "OrvexFrame/script/OX_AudioBuffer.h"

#include <cstring>
#include <limits>
#include <utility>

#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {
constexpr const char* kTag = "OrvexFrame/OX_AudioBuffer";
}

OX_AudioBuffer::OX_AudioBuffer(uint64_t samplesPerChannel, int32_t count, int32_t rate) {
    if (count <= 0) return;
    // Each channel array starts on a 16-byte boundary.
    const uint64_t tableBytes = (uint64_t(count) * sizeof(float*) + 15) & ~uint64_t(15);
    const uint64_t limit = std::numeric_limits<uint64_t>::max() / 8;
    // The limit is an eighth of the 64-bit range, so rounding up to 16 below cannot wrap.
    if (samplesPerChannel > limit / sizeof(float)) {
        OX_STD::print("ERROR: OX_AudioBuffer of %d channels is too large", int(count));
        return;
    }
    const uint64_t channelBytes = (samplesPerChannel * sizeof(float) + 15) & ~uint64_t(15);
    if (channelBytes != 0 && uint64_t(count) > (limit - tableBytes) / channelBytes) {
        OX_STD::print("ERROR: OX_AudioBuffer of %d channels is too large", int(count));
        return;
    }
    // With 8-byte pointers, 3 channels of 5 samples take 32 table bytes plus 3 * 32, so 128.
    const uint64_t total = tableBytes + channelBytes * uint64_t(count);
    auto* block = static_cast<uint8_t*>(OX_STD::allocate(total, 16, kTag, __LINE__));
    if (!block) return;
    std::memset(block, 0, total);
    channels = reinterpret_cast<float**>(block);
    for (int32_t c = 0; c < count; ++c)
        channels[c] = reinterpret_cast<float*>(block + tableBytes + channelBytes * uint64_t(c));
    sampleCount = samplesPerChannel;
    channelCount = count;
    sampleRate = rate;
}

OX_AudioBuffer::OX_AudioBuffer(OX_AudioBuffer&& other) noexcept { *this = std::move(other); }

OX_AudioBuffer& OX_AudioBuffer::operator=(OX_AudioBuffer&& other) noexcept {
    // Without this test, release would free the block about to be kept.
    if (this == &other) return *this;
    release();
    channels = other.channels;
    sampleCount = other.sampleCount;
    channelCount = other.channelCount;
    sampleRate = other.sampleRate;
    other.channels = nullptr;
    other.sampleCount = 0;
    other.channelCount = 0;
    other.sampleRate = 0;
    return *this;
}

OX_AudioBuffer::~OX_AudioBuffer() { release(); }

void OX_AudioBuffer::release() {
    if (channels) OX_STD::deallocate(channels, kTag, __LINE__);
    channels = nullptr;
    sampleCount = 0;
    channelCount = 0;
    sampleRate = 0;
}
