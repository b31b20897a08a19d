#pragma once
// An offline harness for one product module and one voice: it lays out the
// module's two state blocks, writes the parameter defaults, fakes the render
// globals (sample rate, tempo, song position, a few channels and modulation
// sources) and the module entry, and runs the module's process procedure on
// chosen chunk ranges, so tests can feed whole signals through a module in
// any split of its 64-sample spans. Small analysis helpers follow.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "OrvexFrame/dsp/OX_FFT.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_Globals.h"

namespace producttest {

// A zeroed block whose start is 16-byte aligned.
class AlignedBytes {
public:
    explicit AlignedBytes(size_t bytes)
        : mSize((bytes + 15) / 16 * 16 + 16), mData(static_cast<uint8_t*>(std::aligned_alloc(16, mSize))) {
        std::memset(mData, 0, mSize);
    }
    ~AlignedBytes() { std::free(mData); }
    AlignedBytes(const AlignedBytes&) = delete;
    AlignedBytes& operator=(const AlignedBytes&) = delete;
    uint8_t* data() const { return mData; }

private:
    size_t mSize;
    uint8_t* mData;
};

// A chunk split of each 64-sample span: the chunk counts of its calls, e.g.
// {4} (one call), {1, 3} or {1, 1, 2}. The counts must add up to 4.
using ChunkPattern = std::vector<int32_t>;

class ModuleHarness {
public:
    static constexpr int32_t kChannels = 4;

    struct Options {
        float sampleRate = 48000.0f;
        double tempo = 120.0;
        int32_t inputChannel = 0;
        int32_t outputChannel = 0;
        int32_t modSources = 8;  // modulation lanes of 16 values
    };

    // Takes ownership of `module`; prepares it and marks it ready, as
    // engagement does.
    explicit ModuleHarness(OX_AudioObject* module) : ModuleHarness(module, Options()) {}
    ModuleHarness(OX_AudioObject* module, const Options& options)
        : mModule(module),
          mGlobalsBlock(sizeof(OX_Globals)),
          mChannelBlock(sizeof(float) * 64 * kChannels),
          mModBlock(sizeof(float) * 16 * size_t(options.modSources)),
          mActivityBlock(sizeof(int32_t) * size_t(options.modSources)) {
        mGlobals = reinterpret_cast<OX_Globals*>(mGlobalsBlock.data());
        mGlobals->channelWorkBuffers = reinterpret_cast<float*>(mChannelBlock.data());
        mGlobals->numChannelWorkBuffers = kChannels;
        mGlobals->numChannels = kChannels;
        mGlobals->secondOutputBuffers = reinterpret_cast<float*>(mModBlock.data());
        mGlobals->secondOutputValues = reinterpret_cast<int32_t*>(mActivityBlock.data());
        mGlobals->numSecondOutputs = options.modSources;
        setSampleRate(options.sampleRate);
        mGlobals->tempo = options.tempo;
        mGlobals->swingTempo = options.tempo;

        const int32_t instanceBytes = OX_AudioObject::instanceTreeSize(module);
        const int32_t staticBytes = OX_AudioObject::staticTreeSize(module);
        mInstance = std::make_unique<AlignedBytes>(size_t(instanceBytes));
        mStatic = std::make_unique<AlignedBytes>(size_t(staticBytes));
        uint8_t* instanceCursor = mInstance->data();
        uint8_t* staticCursor = mStatic->data();
        module->assignStateMemory(&staticCursor, &instanceCursor, mGlobals);
        writeDefaults();
        module->prepare();
        module->stateReady();

        mEntry = OX_ModuleEntry{};
        mEntry.staticRecord = module->getStateRecordFor(0);
        mEntry.parameters = module->getInstanceState();
        mEntry.module = module;
        mEntry.inputChannel = uint8_t(options.inputChannel);
        mEntry.outputChannel = uint8_t(options.outputChannel);
        mEntry.state = OX_ModuleEntry::kRun;
        refreshProcessFunction();
    }

    // The module goes first: its voices live in the state blocks.
    ~ModuleHarness() { delete mModule; }

    ModuleHarness(const ModuleHarness&) = delete;
    ModuleHarness& operator=(const ModuleHarness&) = delete;

    template <class T = OX_AudioObject>
    T* module() const {
        return static_cast<T*>(mModule);
    }
    OX_Globals* globals() const { return mGlobals; }
    OX_ModuleEntry* entry() { return &mEntry; }

    void setSampleRate(float rate) {
        mGlobals->setSampleRate(rate);
    }
    void setTempo(double tempo) {
        mGlobals->tempo = tempo;
        mGlobals->swingTempo = tempo;
    }

    // Stores a value the way the parameter manager does (clamped, integers
    // rounded), then reports it and re-selects the procedure as its flags say.
    void setParameter(int32_t index, float value) {
        const ParamInfo* info = mModule->getParameterInfo(index);
        void* address = mModule->getParameterPointer(index);
        if (!info || !address) return;
        value = std::fmin(std::fmax(value, info->minValue), info->maxValue);
        storeRaw(index, value);
        if (info->hasFlag(ParamInfo::kFlagReportsChange)) {
            float v = value, t = 0.0f;
            mModule->parameterChanged(&index, &v, &t);
        }
        if (info->hasFlag(ParamInfo::kFlagRefreshesProcess)) refreshProcessFunction();
    }
    // Stores a value without clamping (as a modulated copy may hold it).
    void storeRaw(int32_t index, float value) {
        const ParamInfo* info = mModule->getParameterInfo(index);
        void* address = mModule->getParameterPointer(index);
        if (!info || !address) return;
        if (info->baseKind() == ParamInfo::kInteger)
            *static_cast<int32_t*>(address) = int32_t(std::floor(value + 0.5f));
        else
            *static_cast<float*>(address) = value;
    }
    float parameter(int32_t index) const { return mModule->getParameterValue(index); }

    void refreshProcessFunction() { mEntry.processFunction = mModule->getProcessFunction(mGlobals); }
    // An engine reset: every record starts fresh at its next call.
    void reset() { mModule->stateReady(); }
    intptr_t sendMessage(int32_t message, int32_t argument) {
        return mModule->receive(nullptr, message, argument, nullptr);
    }

    float* channel(int32_t c) const { return mGlobals->channelWorkBuffers + 64 * c; }

    // One call of the process procedure over chunks first .. first + count - 1.
    void call(int32_t first, int32_t count) {
        int32_t f = first, n = count;
        mEntry.processFunction(&f, &n, &mEntry, mGlobals);
    }

    // Feeds a stereo signal through the module in spans of 64 samples, each
    // split into calls by `pattern`; answers the output channel pair. The
    // signal's length is rounded up to whole spans (zeros after its end).
    void process(const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
                 std::vector<float>& outR, const ChunkPattern& pattern = {4}) {
        const size_t spans = (inL.size() + 63) / 64;
        outL.assign(spans * 64, 0.0f);
        outR.assign(spans * 64, 0.0f);
        const int32_t ci = mEntry.inputChannel, co = mEntry.outputChannel;
        for (size_t s = 0; s < spans; ++s) {
            int32_t first = 0;
            for (int32_t count : pattern) {
                for (int32_t i = 16 * first; i < 16 * (first + count); ++i) {
                    const size_t k = s * 64 + size_t(i);
                    channel(ci)[i] = k < inL.size() ? inL[k] : 0.0f;
                    channel(ci + 1)[i] = k < inR.size() ? inR[k] : 0.0f;
                }
                call(first, count);
                for (int32_t i = 16 * first; i < 16 * (first + count); ++i) {
                    outL[s * 64 + size_t(i)] = channel(co)[i];
                    outR[s * 64 + size_t(i)] = channel(co + 1)[i];
                }
                first += count;
            }
        }
    }

    // The same signal on both inputs.
    void processMono(const std::vector<float>& in, std::vector<float>& outL, std::vector<float>& outR,
                     const ChunkPattern& pattern = {4}) {
        process(in, in, outL, outR, pattern);
    }

    // The module's defaults, and those of the modules below it that keep
    // their values in its block.
    static void writeDefaults(OX_AudioObject* module) {
        for (int32_t i = 0; i < module->getNumParameters(); ++i) {
            const ParamInfo* info = module->getParameterInfo(i);
            void* address = module->getParameterPointer(i);
            if (!info || !address) continue;
            if (info->baseKind() == ParamInfo::kInteger)
                *static_cast<int32_t*>(address) = int32_t(std::floor(info->defaultValue + 0.5f));
            else if (info->baseKind() == ParamInfo::kContinuous)
                *static_cast<float*>(address) = info->defaultValue;
        }
        for (OX_AudioObject* child = module->getFirstChildObject(); child; child = child->getNextObject())
            writeDefaults(child);
    }

private:
    void writeDefaults() { writeDefaults(mModule); }

    OX_AudioObject* mModule;
    AlignedBytes mGlobalsBlock, mChannelBlock, mModBlock, mActivityBlock;
    std::unique_ptr<AlignedBytes> mInstance, mStatic;
    OX_Globals* mGlobals = nullptr;
    OX_ModuleEntry mEntry{};
};

// --- signals and analysis -------------------------------------------------------

inline std::vector<float> sine(size_t n, float frequency, float sampleRate, float amplitude = 1.0f) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = amplitude * float(std::sin(2.0 * M_PI * frequency * double(i) / sampleRate));
    return x;
}

inline std::vector<float> impulse(size_t n, size_t at = 0, float value = 1.0f) {
    std::vector<float> x(n, 0.0f);
    if (at < n) x[at] = value;
    return x;
}

inline float peak(const std::vector<float>& x, size_t begin = 0, size_t end = SIZE_MAX) {
    float m = 0.0f;
    for (size_t i = begin; i < std::min(end, x.size()); ++i) m = std::fmax(m, std::fabs(x[i]));
    return m;
}

inline double rms(const std::vector<float>& x, size_t begin = 0, size_t end = SIZE_MAX) {
    end = std::min(end, x.size());
    if (end <= begin) return 0.0;
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i) sum += double(x[i]) * double(x[i]);
    return std::sqrt(sum / double(end - begin));
}

// Amplitude of the component at `frequency` in x[begin .. begin + length).
inline double binMagnitude(const std::vector<float>& x, size_t begin, size_t length, double frequency,
                           double sampleRate) {
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < length && begin + i < x.size(); ++i) {
        const double phase = 2.0 * M_PI * frequency * double(i) / sampleRate;
        re += double(x[begin + i]) * std::cos(phase);
        im += double(x[begin + i]) * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(length);
}

// Frequency of the strongest component of x[begin .. begin + 2^log2Size),
// Hann-windowed, refined by parabolic interpolation.
inline double peakFrequency(const std::vector<float>& x, size_t begin, int log2Size, double sampleRate) {
    static OX_FFT fft;
    const size_t n = size_t(1) << log2Size;
    AlignedBytes buffer(n * sizeof(float));
    auto* data = reinterpret_cast<float*>(buffer.data());
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
        data[i] = begin + i < x.size() ? float(w * x[begin + i]) : 0.0f;
    }
    fft.FFT(log2Size, data, data);
    auto magnitude = [&](size_t j) {
        if (j == 0) return std::fabs(double(data[0]));
        return std::hypot(double(data[j]), double(data[n / 2 + j]));
    };
    size_t best = 1;
    for (size_t j = 1; j < n / 2; ++j)
        if (magnitude(j) > magnitude(best)) best = j;
    double offset = 0.0;
    if (best > 1 && best + 1 < n / 2) {
        const double a = magnitude(best - 1), b = magnitude(best), c = magnitude(best + 1);
        const double d = a - 2.0 * b + c;
        if (d != 0.0) offset = 0.5 * (a - c) / d;
    }
    return (double(best) + offset) * sampleRate / double(n);
}

// Index of the first sample at or after `from` whose magnitude exceeds
// `threshold`; -1 when none does.
inline long firstEcho(const std::vector<float>& x, size_t from, float threshold) {
    for (size_t i = from; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return long(i);
    return -1;
}

inline bool allFinite(const std::vector<float>& x) {
    for (float v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace producttest
