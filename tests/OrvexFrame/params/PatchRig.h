#pragma once
// An engine tree with every parameter kind the patch text knows, for the
// writer, reader, script and hostile-input tests: modulation sources (some
// via-capable), two oscillators (floats, a named integer, a plain integer,
// a source selector, a via selector, a lockable and an instance-only float),
// an envelope, a data module (a text, a blob of 22 bytes, raw bytes, a
// parameter reference) and a meter; and an environment that records the
// engine services the reader asks for.
#include <map>
#include <string>
#include <vector>

#include "OrvexFrame/engine/OX_PatchEnvironment.h"
#include "OrvexFrame/engine/OX_PresetAdapter.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "ParaManRig.h"

namespace params_test {

struct RecordingEnvironment : OX_PatchEnvironment {
    std::vector<std::pair<int32_t, int32_t>> commands;
    std::map<std::string, OX_PresetAdapter*> adapters;
    AutoTagMode autoTag = kAutoTagUnavailable;
    std::string features;
    float levels[16][2] = {};
    bool levelsSet = false;

    void debugCommand(int32_t code, int32_t value) override { commands.push_back({code, value}); }
    OX_PresetAdapter* findPresetAdapter(const char* name) override {
        auto it = adapters.find(name);
        return it == adapters.end() ? nullptr : it->second;
    }
    AutoTagMode getAutoTagMode() override { return autoTag; }
    char* getAutoTagFeatures() override {
        if (features.empty()) return nullptr;
        char* copy = static_cast<char*>(OX_ALLOCATE(features.size() + 1));
        std::memcpy(copy, features.c_str(), features.size() + 1);
        return copy;
    }
    void getChannelLevels(int32_t channel, float* first, float* second) override {
        if (!levelsSet) return OX_PatchEnvironment::getChannelLevels(channel, first, second);
        *first = levels[channel][0];
        *second = levels[channel][1];
    }
};

// Oscillator parameter numbers.
enum Osc : int32_t { kVol, kTune, kWave, kOct, kMod, kVia, kLock, kExcl, kOscCount };
// Data module parameter numbers.
enum Data : int32_t { kName, kBlob, kRaw, kRef };

inline std::vector<ParamInfo> oscParams() {
    return {floatParam("Vol", "Vol", 0, 1, 0.5f, 0x4),
            floatParam("Tune", "Tune", -24, 24, 0, 0x4),
            intParam("Wave", "Waveform", 0, 3, 0, 0x4000),
            intParam("Oct", "Octave", -2, 2, 0),
            intParam("Mod", "Mod Source", 0, 0, 0, 0x10),
            intParam("Via", "Via Source", 0, 0, 0, 0x10 | 0x400000),
            floatParam("Lock", "Lockable", 0, 10, 1),
            floatParam("Excl", "Instance Only", 0, 10, 2, 0x8000)};
}

struct PatchRig : Rig {
    PatchRig() {
        OX_ProcessDescription* d = engine.getProcessDescription();
        OX_STD::Strcpy32(d->productName, "Velorin");
        d->versionNumber = 0x10103;
        sources = add(new TestModule(&engine, "Src: Sources", {floatParam("Rate", "Rate", 0, 10, 1)},
                                     OX_AudioObject::modulationSourceOnly,
                                     {{"LFO1 Tri", 0x000A0000 | 0x400000},
                                      {"Env2", 0x000A0000 | 0x400000},
                                      {"Wheel", 0x000A0000}}));
        osc1 = add(new TestModule(&engine, "Osc1: Oscillator", oscParams()));
        osc2 = add(new TestModule(&engine, "Osc2: Oscillator", oscParams()));
        for (TestModule* osc : {osc1, osc2}) {
            osc->namedParameter = kWave;
            osc->setValueNames({"Sine", "Saw", "Square", "Noise Mix"});
        }
        env2 = add(new TestModule(&engine, "Env2: Envelope",
                                  {floatParam("Att", "Attack", 0, 10, 1), floatParam("Dec", "Decay", 0, 10, 2)}));
        data = add(new TestModule(&engine, "Dat: Data",
                                  {ParamInfo("Name", "Name", 0x604, 0, 0, 32, 0).withFlags(0x4000),
                                   ParamInfo("Blob", "Blob", 0x104, 0, 0, 22, 0),
                                   ParamInfo("Raw", "Raw", 0x104, 0, 0, 8, 0).withFlags(0x08000000),
                                   ParamInfo("Ref", "Reference", ParamInfo::kParamReference, 0, -1, 0, -1)}));
        meter = add(new TestModule(&engine, "Met: Meter",
                                   {ParamInfo("Lvl", "Level Meter", ParamInfo::kMeter, 0, -100, 6, 0)}));
        build();
        engine.getGlobals()->setSampleRate(44100.0);
        core->setPatchEnvironment(&environment);
    }

    // The state text with the size the writer reports.
    std::string save(const char* lead = nullptr) {
        int32_t size = 0;
        const char* text = core->getStateInfo(&size, false, lead);
        return std::string(text, static_cast<size_t>(size));
    }
    // A load through a zero-terminated copy, as the engine hands it over;
    // `mode` is the mode's number as hosts pass it.
    void load(const std::string& text, int32_t mode) {
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back(0);
        core->setStateInfo(copy.data(), static_cast<int32_t>(text.size()), static_cast<OX_StateLoadMode>(mode));
    }
    void setCore(Core::CoreParameter p, float v) {
        core->setParameterValue(coreIndex(p), true, v, OX_ParameterInterface::kFallbackSampleRate);
    }
    void set(TestModule* m, int32_t local, float v) {
        core->setParameterValue(m->global(local), true, v, OX_ParameterInterface::kFallbackSampleRate);
    }
    float get(TestModule* m, int32_t local) { return core->getParameterValue(m->global(local), false); }
    // A complex value's bytes.
    std::string bytes(TestModule* m, int32_t local) {
        const int32_t size = static_cast<int32_t>(m->infos[static_cast<size_t>(local)].maxValue);
        return std::string(m->textAt(local), static_cast<size_t>(size));
    }
    void setBytes(TestModule* m, int32_t local, const std::string& b) {
        core->setParameterValueComplex(m->global(local), b.data(), static_cast<int32_t>(b.size()));
    }
    int32_t sourceIndex(const char* name) {
        for (int32_t s = 0; s < core->getNumModSources(); ++s)
            if (std::strcmp(core->getModSourceNames()[s].name, name) == 0) return s;
        return -1;
    }

    RecordingEnvironment environment;
    TestModule* sources = nullptr;
    TestModule* osc1 = nullptr;
    TestModule* osc2 = nullptr;
    TestModule* env2 = nullptr;
    TestModule* data = nullptr;
    TestModule* meter = nullptr;
};

// Mutes the log (and the messages on standard output) while alive.
struct MutedLog {
    MutedLog() : saved(OX_STD::logMuted) { OX_STD::logMuted = 1; }
    ~MutedLog() { OX_STD::logMuted = saved; }
    uint8_t saved;
};

}  // namespace params_test
