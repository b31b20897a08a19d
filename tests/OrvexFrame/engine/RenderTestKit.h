#pragma once
// An engaged engine for the block-render tests: a tone module that filters
// its input and starts a sine at a note-on's exact sample, an event recorder,
// and host buffers that a test fills and collects block by block.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "EngagedEngineKit.h"

namespace rendertest {

using enginetest::EngagedEngine;
using enginetest::setSampleRate;

// Output per channel: the input through a one-pole lowpass, plus `dc`, plus
// a sine of amplitude 0.25 from the sample of the last note-on on. Bad
// values can be put in at a given sample of its own count.
class ToneModule : public OX_AudioObject {
public:
    ToneModule(OX_AudioMan* engine, const char* name) : OX_AudioObject(engine, name) {
        setLayout(takesMidiEvents, 0, 2, 0, 0);
    }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 4; }

    bool receiveEvent(OX_MidiEvent* event, int32_t time) override {
        if (event->type == OXET_Note && event->field2 > 0.0f) onset = time;
        return false;
    }
    void stateReady() override {
        ++resets;
        filtered[0] = filtered[1] = 0.0f;
        sounding = false;
        onset = -1;
    }
    void process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) override {
        ++calls;
        chunksProcessed += *chunkCount;
        for (int32_t i = 16 * *firstChunk; i < 16 * (*firstChunk + *chunkCount); ++i) {
            if (i == onset) {
                sounding = true;
                phase = 0.0;
                onset = -1;
            }
            const float tone = sounding ? 0.25f * static_cast<float>(std::sin(phase)) : 0.0f;
            if (sounding) phase += 0.05;
            for (int32_t c = 0; c < 2; ++c) {
                float* slot = g->channelWorkBuffers + 64 * (entry->outputChannel + c);
                filtered[c] += 0.25f * (slot[i] - filtered[c]);
                float value = filtered[c] + dc + tone;
                if (ownSamples == injectAt) value = injectValue;
                slot[i] = value;
            }
            ++ownSamples;
        }
    }

    // With mayRest the engine may rest while the tone is off and the filter
    // holds silence (its calls on silent input change nothing then).
    RestKind restKind(OX_ModuleEntry*, OX_Globals*) override {
        const bool quiet = !sounding && onset < 0 && dc == 0.0f && injectAt < ownSamples && filtered[0] == 0.0f &&
                           filtered[1] == 0.0f;
        return mayRest && quiet ? kStill : kAwake;
    }

    bool mayRest = false;
    float dc = 0.0f;
    int64_t injectAt = -1;
    float injectValue = 0.0f;
    int32_t resets = 0;
    int32_t calls = 0;
    int64_t chunksProcessed = 0;
    int64_t ownSamples = 0;

private:
    float filtered[2] = {0.0f, 0.0f};
    bool sounding = false;
    int32_t onset = -1;
    double phase = 0.0;
};

// Records every event that reaches it with its offset and the chunk count of
// the render globals at that moment.
class EventRecorder : public OX_AudioObject {
public:
    struct Seen {
        int32_t type;
        float field1;
        int32_t offset;
        int64_t chunk;
    };
    EventRecorder(OX_AudioMan* engine, const char* name) : OX_AudioObject(engine, name) {
        setLayout(takesMidiEvents, 0, 0, 0, 0);
        seen.reserve(256);
    }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 4; }
    bool receiveEvent(OX_MidiEvent* event, int32_t time) override {
        OX_Globals* g = getEngine()->getGlobals();
        seen.push_back({event->type, event->field1, time, g ? g->chunkCounter : -1});
        return true;
    }
    // Its calls do nothing: events wake a resting engine before they come.
    RestKind restKind(OX_ModuleEntry*, OX_Globals*) override { return kStill; }
    std::vector<Seen> seen;
};

// What a test writes into unused output samples, to see what render wrote.
inline constexpr float kUnwritten = 12345.0f;

struct RenderRig {
    explicit RenderRig(std::function<void(EngagedEngine&)> more = nullptr) {
        engine = std::make_unique<EngagedEngine>([this, more](EngagedEngine& e) {
            tone = e.add(new ToneModule(&e, "Tone: Tone"));
            recorder = e.add(new EventRecorder(&e, "Rec: Recorder"));
            if (more) more(e);
        });
        engine->engage();
        globals = engine->getGlobals();
        setSampleRate(globals, 48000.0f);
    }

    // One host block of n samples: the input (when set) at the rig's host
    // position; the host's outputs are appended to left and right.
    void block(int32_t n) {
        inL.assign(static_cast<size_t>(n), 0.0f);
        inR.assign(static_cast<size_t>(n), 0.0f);
        outL.assign(static_cast<size_t>(n), kUnwritten);
        outR.assign(static_cast<size_t>(n), kUnwritten);
        for (int32_t i = 0; i < n; ++i) {
            if (input) inL[static_cast<size_t>(i)] = input(position + i);
            if (input) inR[static_cast<size_t>(i)] = -input(position + i);
        }
        for (int32_t c = 0; c < 16; ++c) globals->inputs[c] = globals->outputs[c] = nullptr;
        if (input) {
            globals->inputs[0] = inL.data();
            globals->inputs[1] = inR.data();
        }
        if (inPlace && input) {
            std::copy(inL.begin(), inL.end(), outL.begin());
            std::copy(inR.begin(), inR.end(), outR.begin());
            globals->inputs[0] = outL.data();
            globals->inputs[1] = outR.data();
        }
        if (withOutput) {
            globals->outputs[0] = outL.data();
            globals->outputs[1] = monoOut ? nullptr : outR.data();
        }
        globals->blockLength = n;
        engine->render();
        left.insert(left.end(), outL.begin(), outL.end());
        right.insert(right.end(), outR.begin(), outR.end());
        position += n;
    }
    // Blocks of `size` until at least `total` samples.
    void run(int32_t size, int64_t total) {
        while (position < total) block(size);
    }

    std::unique_ptr<EngagedEngine> engine;
    OX_Globals* globals = nullptr;
    ToneModule* tone = nullptr;
    EventRecorder* recorder = nullptr;
    std::function<float(int64_t)> input;
    bool monoOut = false;
    bool inPlace = false;
    bool withOutput = true;
    std::vector<float> inL, inR, outL, outR;
    std::vector<float> left, right;
    int64_t position = 0;
};

// A deterministic host input signal.
inline float testSignal(int64_t i) {
    return 0.4f * static_cast<float>(std::sin(0.013 * static_cast<double>(i))) +
           0.1f * static_cast<float>(std::sin(0.37 * static_cast<double>(i)));
}

}  // namespace rendertest
