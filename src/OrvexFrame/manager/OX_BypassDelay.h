#pragma once
// The bypass path's latency delay lines: while the host bypasses the engine,
// each input channel reaches its output delayed by the latency the engine
// reports, so the bypassed signal stays aligned with the rest of the mix.
//
// sampleDelay is one line: a ring of float samples whose length is a power
// of two. OX_BypassDelay keeps one line per host channel. Lines are created
// once off the audio thread; feeding and rendering run on the audio thread
// and allocate nothing, lock nothing and log nothing.
#include <atomic>
#include <cstdint>

struct sampleDelay {
    static constexpr int32_t kSize = 4096;

    float* buffer = nullptr;  // kSize floats, 16-byte aligned
    int32_t delay = kSize - 1;
    int32_t size = kSize;
    int32_t mask = kSize - 1;
    int32_t writeIndex = 0;

    sampleDelay();
    ~sampleDelay();
    sampleDelay(const sampleDelay&) = delete;
    sampleDelay& operator=(const sampleDelay&) = delete;

    // The delay in samples; one the ring cannot hold is clamped to `mask`
    // (and answers false, so the caller can report it). Negative is 0.
    bool set(int32_t length);
    // Appends one sample.
    void write(float x) {
        buffer[writeIndex & mask] = x;
        writeIndex = (writeIndex + 1) & mask;
    }
    // Appends one sample and answers the one written `delay` samples before
    // it (the sample itself when the delay is 0).
    float process(float x) {
        buffer[writeIndex & mask] = x;
        const float y = buffer[(writeIndex - delay) & mask];
        writeIndex = (writeIndex + 1) & mask;
        return y;
    }
};

class OX_BypassDelay {
public:
    static constexpr int32_t kChannels = 16;

    OX_BypassDelay() = default;
    ~OX_BypassDelay();
    OX_BypassDelay(const OX_BypassDelay&) = delete;
    OX_BypassDelay& operator=(const OX_BypassDelay&) = delete;

    // Creates the 16 lines (silent, delay 4095); lines that exist stay.
    // [main thread; before the first block]
    void create();
    bool isCreated() const { return lines[0] != nullptr; }
    sampleDelay* getLine(int32_t channel) const {
        return channel >= 0 && channel < kChannels ? lines[channel] : nullptr;
    }

    // Writes n samples of each channel below `channels` that has an input
    // into its line. [audio thread]
    void feed(const float* const* inputs, int32_t channels, int32_t n);

    // The bypassed block: channels 0, 1, ... below `channels` up to the first
    // one without an input or output pass through their lines with a delay
    // of `latency`; every other host output gets silence. Without lines the
    // inputs pass undelayed. Answers the number of channels passed.
    // [audio thread]
    int32_t render(const float* const* inputs, float* const* outputs, int32_t channels, int32_t n, int32_t latency);

    // The latency the lines could not hold (set by render, 0 when none was
    // clamped since the last take). [any thread]
    int32_t takeClampedLatency() { return clampedLatency.exchange(0, std::memory_order_relaxed); }

private:
    sampleDelay* lines[kChannels] = {};
    std::atomic<int32_t> clampedLatency{0};
};
