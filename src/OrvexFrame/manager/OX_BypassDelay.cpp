/*
 * Keeps a bypassed signal in time with the latency the engine reports, using one ring of past
 * samples per channel. Feeding records input without producing output, so the rings already hold
 * the history that rendering reads when bypass begins. Both advance the same write positions, so a
 * given block belongs to one of them, not to both.
 */
#include "OrvexFrame/manager/OX_BypassDelay.h"

#include <algorithm>
#include <cstring>

#include "OrvexFrame/engine/OX_EngineMemory.h"

sampleDelay::sampleDelay() {
    buffer = static_cast<float*>(OX_ENGINE_ALLOC(sizeof(float) * kSize, 16));
    std::memset(buffer, 0, sizeof(float) * kSize);
}

sampleDelay::~sampleDelay() {
    if (buffer) OX_ENGINE_FREE(buffer);
}

bool sampleDelay::set(int32_t length) {
    if (length < 0) length = 0;
    // The longest delay is 4095: at 4096 the read index would wrap onto the sample just written. A
    // latency of 5000 therefore leaves the delay at 4095 and answers false.
    if (mask < length) {
        delay = mask;
        return false;
    }
    delay = length;
    return true;
}

OX_BypassDelay::~OX_BypassDelay() {
    for (sampleDelay*& line : lines) {
        delete line;
        line = nullptr;
    }
}

void OX_BypassDelay::create() {
    for (sampleDelay*& line : lines)
        if (!line) line = new sampleDelay();
}

void OX_BypassDelay::feed(const float* const* inputs, int32_t channels, int32_t n) {
    channels = std::clamp(channels, 0, kChannels);
    for (int32_t c = 0; c < channels; ++c) {
        sampleDelay* line = lines[c];
        const float* in = inputs[c];
        if (!line || !in) continue;
        for (int32_t i = 0; i < n; ++i) line->write(in[i]);
    }
}

int32_t OX_BypassDelay::render(const float* const* inputs, float* const* outputs, int32_t channels, int32_t n,
                               int32_t latency) {
    channels = std::clamp(channels, 0, kChannels);
    n = std::max(n, 0);
    int32_t passed = 0;
    while (passed < channels && inputs[passed] && outputs[passed]) {
        const float* in = inputs[passed];
        float* out = outputs[passed];
        if (sampleDelay* line = lines[passed]) {
            if (!line->set(latency)) clampedLatency.store(latency, std::memory_order_relaxed);
            // Each input sample is read before its output sample is written:
            // hosts that process in place hand the same buffer twice.
            for (int32_t i = 0; i < n; ++i) out[i] = line->process(in[i]);
        } else if (in != out) {
            // Tolerates buffers that partly overlap, which memcpy does not.
            std::memmove(out, in, sizeof(float) * static_cast<size_t>(n));
        }
        ++passed;
    }
    // Host outputs without a delayed source are silent, not left as the host
    // handed them.
    for (int32_t c = passed; c < kChannels; ++c) {
        float* out = outputs[c];
        if (!out || n == 0) continue;
        bool shared = false;
        // An output pointer that repeats a passed channel's already holds signal, and clearing it
        // here would erase that channel.
        for (int32_t k = 0; k < passed && !shared; ++k) shared = outputs[k] == out;
        if (!shared) std::memset(out, 0, sizeof(float) * static_cast<size_t>(n));
    }
    return passed;
}
