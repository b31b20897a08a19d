#pragma once
// An offline rack for modulation sources: a few modules side by side over
// several voices, with render globals of their own (sample rate, tempo, song
// position, render step, modulation lanes, usage and polarity marks), the
// voices' module entries, gates, and an object host that carries the
// modules' engine messages to each other and to a recorder. Renders go span
// by span (64 samples), each span split into calls by a chunk pattern, voice
// after voice, the way the voice circuit calls its modules.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ModuleHarness.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/object/OX_Object.h"
#include "ObjectLibrary/OX_ModSourceKit.h"

namespace producttest {

// Records the trigger and key messages the rack's modules send. It listens
// as the engine's envelopes do: registered for gate events, which edges are
// sent to.
class MessageRecorder : public OX_Object {
public:
    MessageRecorder() { messageMask = OX_AudioObject::takesGateEvents; }
    struct Message {
        int32_t id;
        int32_t voice;
        uint64_t step;
    };
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message >= 81 && message <= 84) messages.push_back({message, argument, step ? uint64_t(*step) : 0u});
        return OX_Object::receive(sender, message, argument, data);
    }
    int32_t count(int32_t id) const {
        int32_t n = 0;
        for (const Message& m : messages) n += m.id == id;
        return n;
    }
    std::vector<Message> messages;
    const int64_t* step = nullptr;
};

class ModSourceRack {
public:
    static constexpr int32_t kLanes = 48;
    static constexpr int32_t kFirstModuleLane = 20;  // lanes 1..19 are free for test sources
    static constexpr int32_t kChannels = 4;

    struct Options {
        float sampleRate = 48000.0f;
        double tempo = 120.0;
        int32_t voices = 1;
    };

    ModSourceRack() : ModSourceRack(Options()) {}
    explicit ModSourceRack(const Options& o)
        : options(o),
          host(64),
          globalsBlock(sizeof(OX_Globals)),
          channelBlock(sizeof(float) * 64 * kChannels),
          laneBlock(sizeof(float) * 16 * kLanes),
          activityBlock(sizeof(int32_t) * kLanes),
          namesBlock(sizeof(OX_ModSourceName) * kLanes) {
        g = reinterpret_cast<OX_Globals*>(globalsBlock.data());
        g->channelWorkBuffers = reinterpret_cast<float*>(channelBlock.data());
        g->numChannelWorkBuffers = kChannels;
        g->numChannels = kChannels;
        g->secondOutputBuffers = reinterpret_cast<float*>(laneBlock.data());
        g->secondOutputValues = reinterpret_cast<int32_t*>(activityBlock.data());
        g->numSecondOutputs = kLanes;
        g->numModSources = kLanes;
        g->modSourceNames = reinterpret_cast<OX_ModSourceName*>(namesBlock.data());
        g->modUsageMask.words[0] = 0x7FFFFF;
        g->modUsageMask.words[1] = 0x7FFFFF;
        setSampleRate(o.sampleRate);
        setTempo(o.tempo);
        recorder.setHost(&host);
        recorder.step = &g->chunkCounter;
    }

    ~ModSourceRack() {
        for (Slot& s : slots) delete s.module;
        recorder.setHost(nullptr);
    }
    ModSourceRack(const ModSourceRack&) = delete;
    ModSourceRack& operator=(const ModSourceRack&) = delete;

    // Takes ownership; the module gets its lanes, its state for every voice
    // and its defaults, and is made ready, as engagement does.
    template <class T>
    T* add(T* module) {
        Slot s;
        s.module = module;
        module->setHost(&host);
        module->receive(nullptr, OX_AudioObject::kMsgClaimSecondOutputs, 0, &nextLane);
        int32_t claim = module->getFirstSecondOutput();
        module->receive(nullptr, OX_AudioObject::kMsgClaimModSources, 0, &claim);
        module->receive(nullptr, OX_AudioObject::kMsgModSourceNames, 0, g->modSourceNames);
        const int32_t instanceBytes = OX_AudioObject::instanceTreeSize(module);
        const int32_t recordBytes = OX_AudioObject::staticTreeSize(module);
        s.instance = std::make_shared<AlignedBytes>(size_t(instanceBytes));
        s.records = std::make_shared<AlignedBytes>(size_t(recordBytes) * size_t(options.voices));
        uint8_t* staticCursor = s.records->data();
        uint8_t* instanceCursor = s.instance->data();
        module->assignStateMemory(&staticCursor, &instanceCursor, g);
        module->replicateStaticState(options.voices, recordBytes);
        for (int32_t i = 0; i < module->getNumParameters(); ++i)
            if (const ParamInfo* info = module->getParameterInfo(i)) storeRaw(module, i, info->defaultValue);
        module->prepare();
        module->stateReady();
        for (int32_t v = 0; v < options.voices; ++v) {
            OX_ModuleEntry e{};
            e.staticRecord = OX_ModSourceKit::recordOfVoice(module, v);
            e.parameters = module->getInstanceState();
            e.module = module;
            e.modulationTag = uint8_t(v);
            e.state = OX_ModuleEntry::kRun;
            e.processFunction = module->getProcessFunction(g);
            s.entries.push_back(e);
        }
        slots.push_back(std::move(s));
        return module;
    }

    OX_Globals* globals() const { return g; }
    int32_t voices() const { return options.voices; }

    void setSampleRate(float rate) {
        g->setSampleRate(rate);
    }
    void setTempo(double tempo) {
        g->tempo = tempo;
        g->swingTempo = tempo;
    }
    // A source's bipolar mark (the low bit of its descriptor word).
    void setBipolar(int32_t lane, bool on) {
        g->modSourceNames[lane].flags = on ? (g->modSourceNames[lane].flags | 1) : (g->modSourceNames[lane].flags & ~1);
    }

    // Stores a value as the parameter manager does (clamped, integers
    // rounded), then reports it and re-selects procedures as its flags say.
    void set(OX_AudioObject* module, int32_t index, float value) {
        const ParamInfo* info = module->getParameterInfo(index);
        if (!info || !module->getParameterPointer(index)) return;
        value = std::fmin(std::fmax(value, info->minValue), info->maxValue);
        storeRaw(module, index, value);
        if (info->hasFlag(ParamInfo::kFlagReportsChange)) {
            float v = value, t = 0.0f;
            module->parameterChanged(&index, &v, &t);
        }
        if (info->hasFlag(ParamInfo::kFlagRefreshesProcess)) refreshProcess(module);
    }
    static void storeRaw(OX_AudioObject* module, int32_t index, float value) {
        const ParamInfo* info = module->getParameterInfo(index);
        void* address = module->getParameterPointer(index);
        if (!info || !address) return;
        if (info->baseKind() == ParamInfo::kInteger)
            *static_cast<int32_t*>(address) = int32_t(std::floor(value + 0.5f));
        else if (info->baseKind() == ParamInfo::kContinuous || info->baseKind() == 2)
            *static_cast<float*>(address) = value;
    }
    void refreshProcess(OX_AudioObject* module) {
        for (Slot& s : slots)
            if (s.module == module)
                for (OX_ModuleEntry& e : s.entries) e.processFunction = module->getProcessFunction(g);
    }

    // A gate event for one voice, through the module's gate handler.
    void gate(OX_AudioObject* module, int32_t voice, int32_t kind, float velocity = 1.0f, float pitch = 60.0f) {
        int32_t v = voice, k = kind;
        float vel = velocity, p = pitch;
        module->receiveGateFields(&v, &k, &vel, &p, g);
    }
    void gateAll(int32_t voice, int32_t kind, float velocity = 1.0f, float pitch = 60.0f) {
        for (Slot& s : slots)
            if (s.module->hasFlag(OX_AudioObject::takesGateEvents)) gate(s.module, voice, kind, velocity, pitch);
    }

    // One procedure call of a module for one voice.
    void call(OX_AudioObject* module, int32_t voice, int32_t first, int32_t count) {
        for (Slot& s : slots)
            if (s.module == module) {
                int32_t f = first, n = count;
                OX_ModuleEntry& e = s.entries[size_t(voice)];
                e.processFunction(&f, &n, &e, g);
            }
    }

    // One span of 64 samples: every module for every voice, in calls split
    // by `pattern`; then the render step and the song position move on.
    void span(const ChunkPattern& pattern = {4}) {
        for (int32_t v = 0; v < options.voices; ++v) {
            int32_t first = 0;
            for (int32_t count : pattern) {
                for (Slot& s : slots) call(s.module, v, first, count);
                first += count;
            }
        }
        g->chunkCounter += 4;
        g->currentQuarter += 64.0 / double(g->sampleRate) * g->tempo / 60.0;
    }

    // Voice `voice`'s entry of `module`, as `call` hands it on (null for a
    // module the rack does not hold).
    OX_ModuleEntry* entry(const OX_AudioObject* module, int32_t voice) {
        for (Slot& s : slots)
            if (s.module == module) return &s.entries[size_t(voice)];
        return nullptr;
    }

    // The 16 values of lane `lane` in the last span.
    float* lane(int32_t l) const { return g->secondOutputBuffers + 16 * l; }
    int32_t activity(int32_t l) const { return g->secondOutputValues[l]; }
    void fillLane(int32_t l, float value) {
        for (int32_t i = 0; i < 16; ++i) lane(l)[i] = value;
    }

    // Renders `spans` spans and collects lane `l` (one value per 4 samples).
    std::vector<float> collect(int32_t l, int32_t spans, const ChunkPattern& pattern = {4}) {
        std::vector<float> values;
        values.reserve(size_t(spans) * 16);
        for (int32_t s = 0; s < spans; ++s) {
            span(pattern);
            values.insert(values.end(), lane(l), lane(l) + 16);
        }
        return values;
    }

    MessageRecorder recorder;

private:
    struct Slot {
        OX_AudioObject* module = nullptr;
        std::shared_ptr<AlignedBytes> instance, records;
        std::vector<OX_ModuleEntry> entries;
    };

    Options options;
    OX_ObjectHost host;
    AlignedBytes globalsBlock, channelBlock, laneBlock, activityBlock, namesBlock;
    OX_Globals* g = nullptr;
    int32_t nextLane = kFirstModuleLane;
    std::vector<Slot> slots;
};

// The voices of one module of a rack called as one group through the
// module's group procedure, each with render globals of its own (a copy of
// the rack's, with its own lanes and activity words), as on the voice
// circuit.
class VoiceGroup {
public:
    struct VoiceGlobals {
        OX_Globals g;
        std::vector<float> lanes;
        std::vector<int32_t> activity;
    };
    VoiceGroup(const ModSourceRack& rack, OX_AudioObject* module, int32_t voices)
        : voices(voices), entries(size_t(voices)), entryList(size_t(voices)), voiceGlobals(size_t(voices)),
          globalsList(size_t(voices)) {
        const OX_Globals* shared = rack.globals();
        for (int32_t v = 0; v < voices; ++v) {
            OX_ModuleEntry& entry = entries[size_t(v)];
            entry = OX_ModuleEntry{};
            entry.staticRecord = OX_ModSourceKit::recordOfVoice(module, v);
            entry.parameters = module->getInstanceState();
            entry.module = module;
            entry.modulationTag = uint8_t(v);
            entry.state = OX_ModuleEntry::kRun;
            entry.processFunction = module->getProcessFunction(rack.globals());
            entryList[size_t(v)] = &entry;
            VoiceGlobals& vg = voiceGlobals[size_t(v)];
            std::memcpy(static_cast<void*>(&vg.g), shared, sizeof(OX_Globals));
            vg.lanes.assign(size_t(16 * shared->numSecondOutputs), 0.0f);
            vg.activity.assign(size_t(shared->numSecondOutputs), 0);
            vg.g.secondOutputBuffers = vg.lanes.data();
            vg.g.secondOutputValues = vg.activity.data();
            globalsList[size_t(v)] = &vg.g;
        }
        group = module->getGroupProcessFunction(entries[0].processFunction);
    }
    void call(int32_t first, int32_t count) {
        if (group) group(&first, &count, entryList.data(), globalsList.data(), voices);
    }
    float* lane(int32_t voice, int32_t l) { return &voiceGlobals[size_t(voice)].lanes[size_t(16 * l)]; }
    int32_t activity(int32_t voice, int32_t l) const { return voiceGlobals[size_t(voice)].activity[size_t(l)]; }
    OX_Globals& globals(int32_t voice) { return voiceGlobals[size_t(voice)].g; }

    int32_t voices;
    std::vector<OX_ModuleEntry> entries;
    std::vector<OX_ModuleEntry*> entryList;
    std::vector<VoiceGlobals> voiceGlobals;
    std::vector<OX_Globals*> globalsList;
    OX_GroupProcessFunction group = nullptr;
};

// Seconds to samples at the rack's rate, and the index of the first value
// (one per 4 samples) that satisfies `test`, or -1.
template <class Test>
long firstValue(const std::vector<float>& values, Test test) {
    for (size_t i = 0; i < values.size(); ++i)
        if (test(values[i])) return long(i);
    return -1;
}

}  // namespace producttest
