#pragma once
// The oscillator block with all its views, one voice, in the offline module
// harness, with the engine modulation sources laid out on fixed lanes: the
// block's own fixed sources (1-5, envelopes 13-16) and the ones its selector
// parameters name (key, velocity, LFOs, mappers, ramps). A held key is a
// constant key lane.
#include <cmath>
#include <memory>
#include <vector>

#include "ModuleHarness.h"
#include "product/Velorin_Filter.h"
#include "product/Velorin_Lag.h"
#include "product/Velorin_ModOsc.h"
#include "product/Velorin_Multiple.h"
#include "product/Velorin_Osc.h"
#include "product/Velorin_OscVoice.h"

namespace producttest {

// The block, recording the messages it sends.
class RecordingOsc : public Velorin_Osc {
public:
    using Velorin_Osc::Velorin_Osc;
    struct Message {
        int32_t id, voice, mask;
    };
    void send(uint32_t, int32_t message, int32_t argument, void* data) override {
        messages.push_back({message, argument, data ? *static_cast<int32_t*>(data) : -1});
    }
    std::vector<Message> messages;
};

class OscRig {
public:
    enum Lane : int32_t {
        kKeyLane = 6,
        kVelocityLane = 8,
        kRandomLane = 10,
        kAlternateLane = 11,
        kStackLane = 12,
        kModMapLane = 17,
        kRampLane = 19,
        kLfoLane = 24,  // LFO 1 triangle; +1 square, +2 random, +4 LFO 2 triangle ...
        kCvLane = 32,
        kSpareLane = 34,
        kLanes = 40
    };

    explicit OscRig(float rate = 48000.0f, int32_t quality = 1) {
        osc = new RecordingOsc(nullptr, "Cordx: Velorin");
        for (int32_t i = 0; i < 4; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Osc%d: Oscillator%d", int(i + 1), int(i + 1));
            oscs[i] = new Velorin_ModOsc(nullptr, name, osc, i);
            osc->add(oscs[i]);
        }
        for (int32_t i = 0; i < 4; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Multi%d: Multiple%d", int(i + 1), int(i + 1));
            multiples[i] = new Velorin_Multiple<Velorin_OscParams>(nullptr, name, osc, i);
            osc->add(multiples[i]);
        }
        for (int32_t i = 0; i < 4; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Filt%d: Filter%d", int(i + 1), int(i + 1));
            filters[i] = new Velorin_Filter<Velorin_OscParams>(nullptr, name, osc, i, i < 2 ? 256 : 1);
            osc->add(filters[i]);
        }
        for (int32_t i = 0; i < 2; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Lag%d: Lag%d", int(i + 1), int(i + 1));
            lags[i] = new Velorin_Lag(nullptr, name, osc, i);
            osc->add(lags[i]);
        }
        ModuleHarness::Options options;
        options.sampleRate = rate;
        options.modSources = kLanes;
        harness = std::make_unique<ModuleHarness>(osc, options);
        P = osc->params();
        P->keySource = kKeyLane;
        P->velocitySource = kVelocityLane;
        P->pressureSource = kVelocityLane + 1;
        P->randomSource = kRandomLane;
        P->alternateSource = kAlternateLane;
        P->stackSource = kStackLane;
        P->modMapSource[0] = kModMapLane;
        P->modMapSource[1] = kModMapLane + 1;
        P->rampSource[0] = kRampLane;
        P->rampSource[1] = kRampLane + 1;
        P->vibratoSource = kLfoLane;
        P->ownFirstOutput = kCvLane;
        setQuality(quality);
        harness->reset();
        osc->messages.clear();
    }

    Velorin_OscVoice* voice() const { return static_cast<Velorin_OscVoice*>(harness->entry()->staticRecord); }
    OX_Globals* globals() const { return harness->globals(); }
    float* lane(int32_t source) const { return globals()->secondOutputBuffers + 16 * source; }
    void setLane(int32_t source, float value) {
        for (int32_t i = 0; i < 16; ++i) lane(source)[i] = value;
    }
    // The key lane for a note (key * 64 + 64).
    void holdKey(float note) {
        setLane(kKeyLane, (note - 64.0f) / 64.0f);
        setLane(kKeyLane + 1, (note - 64.0f) / 64.0f);
    }

    void setQuality(int32_t quality) {
        P->quality = quality;
        harness->refreshProcessFunction();
    }
    void setSampleRate(float rate) {
        harness->setSampleRate(rate);
        harness->refreshProcessFunction();
        harness->reset();
    }

    // Stores a view's value as the parameter manager does (integers rounded).
    static void set(OX_AudioObject* module, int32_t index, float value) {
        const ParamInfo* info = module->getParameterInfo(index);
        void* address = module->getParameterPointer(index);
        if (!info || !address) return;
        if (info->baseKind() == ParamInfo::kInteger)
            *static_cast<int32_t*>(address) = int32_t(std::floor(value + 0.5f));
        else
            *static_cast<float*>(address) = value;
    }
    void setBlock(int32_t index, float value) { set(osc, index, value); }

    // Renders `samples` host samples (rounded up to whole spans) in calls of
    // `pattern`; appends the output pair.
    void render(size_t samples, const ChunkPattern& pattern = {4}) {
        const size_t spans = (samples + 63) / 64;
        for (size_t s = 0; s < spans; ++s) {
            int32_t first = 0;
            for (int32_t count : pattern) {
                harness->call(first, count);
                first += count;
            }
            for (int32_t i = 0; i < 64; ++i) {
                left.push_back(harness->channel(0)[i]);
                right.push_back(harness->channel(1)[i]);
            }
            globals()->chunkCounter += 4;
        }
    }
    double seconds(double s) const { return s * globals()->sampleRate; }

    std::unique_ptr<ModuleHarness> harness;
    RecordingOsc* osc = nullptr;
    Velorin_ModOsc* oscs[4] = {};
    Velorin_Multiple<Velorin_OscParams>* multiples[4] = {};
    Velorin_Filter<Velorin_OscParams>* filters[4] = {};
    Velorin_Lag* lags[2] = {};
    Velorin_OscParams* P = nullptr;
    std::vector<float> left, right;
};

// Renders `samples` host samples of several rigs' voices (rounded up to
// whole spans) as one group per call of `pattern`, through the block's
// group procedure; appends each rig's output pair.
inline void renderGroup(const std::vector<OscRig*>& rigs, size_t samples, const ChunkPattern& pattern = {4}) {
    std::vector<OX_ModuleEntry*> entries;
    std::vector<OX_Globals*> globals;
    for (OscRig* rig : rigs) {
        entries.push_back(rig->harness->entry());
        globals.push_back(rig->globals());
    }
    const OX_GroupProcessFunction group =
        rigs.empty() ? nullptr : rigs[0]->osc->getGroupProcessFunction(entries[0]->processFunction);
    if (!group) return;
    const size_t spans = (samples + 63) / 64;
    for (size_t s = 0; s < spans; ++s) {
        int32_t first = 0;
        for (int32_t count : pattern) {
            int32_t f = first, n = count;
            group(&f, &n, entries.data(), globals.data(), int32_t(rigs.size()));
            first += count;
        }
        for (OscRig* rig : rigs) {
            for (int32_t i = 0; i < 64; ++i) {
                rig->left.push_back(rig->harness->channel(0)[i]);
                rig->right.push_back(rig->harness->channel(1)[i]);
            }
            rig->globals()->chunkCounter += 4;
        }
    }
}

// The default patch's settings of the block: two oscillators (a phase-
// distorted one and a softer square six cents sharp) mixed by Multiple1 into
// filter 1, whose cutoff follows the key, envelope 2 and the mod wheel.
inline void defaultPatchBlock(Velorin_OscParams* p) {
    p->pdValue[0] = 55.0f;
    p->volume[0] = 70.0f;
    p->pdWave1[1] = 1;
    p->pdValue[1] = 40.0f;
    p->fine[1] = 6.0f;
    p->volume[1] = 45.0f;
    p->in1A[0] = Velorin_Osc::kOsc1;
    p->in1B[0] = Velorin_Osc::kOsc1 + 1;
    p->filterInput[0] = Velorin_Osc::kMultiple1;
    p->cutoff[0] = 35.0f;
    p->keyFollow[0] = 50.0f;
    p->filterFmSource1[0] = Velorin_Osc::kAdsr1 + 1;
    p->filterFmDepth1[0] = 40.0f;
    p->filterFmSource2[0] = Velorin_Osc::kModWheel;
    p->filterFmDepth2[0] = 40.0f;
    p->resonance[0] = 25.0f;
    p->outSource1 = Velorin_Osc::kLowpass1;
    p->outSource2 = Velorin_Osc::kLowpass1;
}

// The frequency of x[begin, end) from its interpolated upward zero crossings;
// 0 with fewer than two.
inline double zeroCrossingFrequency(const std::vector<float>& x, size_t begin, size_t end, double rate) {
    double first = -1.0, last = -1.0;
    long count = 0;
    for (size_t i = begin + 1; i < std::min(end, x.size()); ++i) {
        if (x[i - 1] <= 0.0f && x[i] > 0.0f) {
            const double t = double(i - 1) + double(x[i - 1]) / double(x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else {
                last = t;
                ++count;
            }
        }
    }
    return count >= 1 ? double(count) * rate / (last - first) : 0.0;
}

}  // namespace producttest
