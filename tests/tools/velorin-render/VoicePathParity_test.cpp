// One sound whatever the voice path: the voices of a chord render in
// groups as a user's render takes them (module by module; the oscillator
// block's groupable voices share its filter vectors, its lean and routed
// group steps serve the common patch's voices, and a voice alone in its
// chunk range runs the group step as a group of one), and each plays the
// bits it plays when every voice renders alone through its own step, on
// both builds of the oscillator kernel. A walk moves every parameter of the
// modules the voices render, one at a time, and plays the same notes
// through every path; a parameter that one path reads and another skips
// shows up as the parameter whose notes differ.
//
// The walk runs twice: from the default patch (whose voices take the lean
// and routed group steps, so a parameter those steps skip is heard there)
// and from a patch in which every module of the voices is heard (so a
// parameter that acts only through a cord or a depth is heard too). Every
// parameter walked must be heard from one of them, with a companion
// setting where it acts only with one, or be listed with the reason no
// take can hear it: a new parameter that the walk cannot hear fails it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_MidiEvent.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/engine/OX_Transport.h"
#include "OrvexFrame/voice/OX_FastRandom.h"
#include "OrvexFrame/voice/OX_VoiceCircuit.h"
#include "RenderHost.h"
#include "TestEnv.h"
#include "product/Velorin_AudioMan.h"
#include "product/Velorin_DefaultPatch.h"
#include "product/Velorin_OscVoice.h"

namespace voice_path_parity {
namespace {

using KernelPath = Velorin_OscVoice::KernelPath;

constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 256;

// A voice path: the kernel build, the largest group the render pass forms
// and whether a voice alone runs its own step rather than the group step.
struct Path {
    const char* name;
    KernelPath build;
    int32_t groupLimit;
    bool aloneOwnStep;
    void select() const {
        Velorin_OscVoice::selectKernelPath(build);
        OX_VoiceCircuit::setVoiceGroupLimit(groupLimit);
        Velorin_OscVoice::setAloneRunsOwnStep(aloneOwnStep);
    }
};

// Back to the paths a user's render takes.
struct AutomaticPaths {
    ~AutomaticPaths() {
        Velorin_OscVoice::selectKernelPath(KernelPath::automatic);
        OX_VoiceCircuit::setVoiceGroupLimit(16);
        Velorin_OscVoice::setAloneRunsOwnStep(false);
    }
};

// The paths of each kernel build the processor runs: every voice alone
// through its own step (the single-voice path), and the voices in groups as
// a user's render takes them (a voice alone in its chunk range through the
// group step as a group of one).
std::vector<Path> pathsToCompare() {
    std::vector<Path> paths;
    for (KernelPath build : Velorin_OscVoice::availableKernelPaths()) {
        const bool v3 = build == KernelPath::x86_64_v3;
        paths.push_back({v3 ? "v3, one by one" : "baseline, one by one", build, 1, true});
        paths.push_back({v3 ? "v3, in groups" : "baseline, in groups", build, 16, false});
    }
    return paths;
}

// A MIDI message or the engine's mod-wheel event at a frame of a take.
struct Event {
    int32_t frame;
    uint8_t bytes[3];
};

// One take: four notes, four more while they sound and a ninth alone (in
// their first blocks groups of four and one, then one of eight, a multiple
// of four, and one of nine, which is none), a bend up and down, the wheel
// and channel pressure, the first four released, then the rest.
const std::vector<Event>& take() {
    static const std::vector<Event> events = [] {
        std::vector<Event> e;
        const uint8_t first[] = {48, 55, 60, 64}, second[] = {36, 67, 71, 74}, third = 79;
        for (int i = 0; i < 4; ++i) e.push_back({0, {0x90, first[i], uint8_t(40 + 25 * i)}});
        for (int i = 0; i < 4; ++i) e.push_back({240, {0x90, second[i], uint8_t(127 - 21 * i)}});
        e.push_back({300, {0xE0, 0, 96}});
        e.push_back({400, {0xB0, 1, 100}});
        e.push_back({450, {0xD0, 90, 0}});
        e.push_back({520, {0x90, third, 100}});
        e.push_back({600, {0xE0, 0, 24}});
        for (uint8_t key : first) e.push_back({700, {0x80, key, 0}});
        for (uint8_t key : second) e.push_back({860, {0x80, key, 0}});
        e.push_back({860, {0x80, third, 0}});
        return e;
    }();
    return events;
}
constexpr int32_t kTakeFrames = 4 * kBlock;
// A fast tempo brings what runs in beats (the sequencer, synced LFOs and
// ramps) into the take.
constexpr double kTempo = 1200.0;

// An engine driven by hand on this thread: parameters set as a host sets
// them, each take from a reset engine with the process-wide random
// generators at their first draws, so that engines that went through the
// same steps play the same take.
class Engine {
public:
    explicit Engine(bool busy) : engine(std::make_unique<Velorin_AudioMan>(Velorin_AudioMan::kPlugInID)) {
        engine->engage();
        g = engine->getGlobals();
        g->setSampleRate(kRate);
        set("VCC", "MuCore", 0.0f);
        engine->setRestAllowed(false);
        // The effects render once per block whatever the voices' path: off.
        set("FXGrid", "GByp", 1.0f);
        if (busy) hearEveryModule();
        engine->processIdleTick();
        left.resize(kBlock);
        right.resize(kBlock);
    }
    ~Engine() { engine->disengage(); }

    Velorin_AudioMan& get() { return *engine; }
    void set(int32_t i, float value) { engine->setParameterValue(i, false, value); }
    // Back to `value` at once, without the ramp a host's change takes.
    void restore(int32_t i, float value) {
        engine->getParameterCore()->setParameterValue(i, true, value, static_cast<float>(kRate));
    }
    void set(const char* module, const char* name, float value) {
        const int32_t i = engine->findParameterIndex(module, name);
        ASSERT_GE(i, 0) << module << ":" << name;
        set(i, value);
    }
    // A selector set to the value named `source`.
    void set(const char* module, const char* name, const char* source) {
        const int32_t i = engine->findParameterIndex(module, name);
        ASSERT_GE(i, 0) << module << ":" << name;
        const ParamInfo* p = engine->getParamInfo(i, false);
        for (int32_t v = static_cast<int32_t>(p->minValue); v <= static_cast<int32_t>(p->maxValue); ++v)
            if (std::strcmp(engine->getValueTextFor(i, OX_ParamValue::fromFloat(float(v)), 0).value, source) == 0)
                return set(i, static_cast<float>(v));
        ADD_FAILURE() << module << ":" << name << " names no " << source;
    }

    // The take from a reset engine, both channels one after the other.
    std::vector<float> play() {
        engine->reset();
        OX_FastMath::setQuickRandomState(0, 0);
        setFastRandomState(0);
        std::vector<float> out;
        out.reserve(2 * kTakeFrames);
        size_t next = 0;
        for (int32_t at = 0; at < kTakeFrames; at += kBlock) {
            for (; next < take().size() && take()[next].frame < at + kBlock; ++next) {
                const Event& e = take()[next];
                const int32_t offset = e.frame - at;
                if (e.bytes[0] == 0xB0)
                    engine->queueEvent(OXET_ModWheel, 0, offset, 1.0f, static_cast<float>(e.bytes[2]) / 127.0f);
                else
                    engine->processMidiBytes(e.bytes, (e.bytes[0] & 0xF0) == 0xD0 ? 2 : 3, offset);
            }
            block(kBlock, at);
            out.insert(out.end(), left.begin(), left.end());
            out.insert(out.end(), right.begin(), right.end());
        }
        return out;
    }

private:
    // A block of the take from its frame `at`: the song plays from the
    // take's start.
    void block(int32_t n, int32_t at) {
        for (int32_t c = 0; c < 16; ++c) g->inputs[c] = g->outputs[c] = g->sideChain[c] = nullptr;
        g->outputs[0] = left.data();
        g->outputs[1] = right.data();
        g->blockLength = n;
        g->tempo = kTempo;
        const double quarter = double(at) / kRate * kTempo / 60.0;
        OX_Transport::setCurrentQuarter(g, true, quarter, std::floor(quarter / 4.0) * 4.0);
        engine->render();
    }

    // Every module of the voices in the sound: the outputs take the four
    // multiples, which sum the oscillators, the filters, the lags and the
    // helpers; every modulation input takes a source and every depth is up.
    void hearEveryModule() {
        const char* const cords[][3] = {
            {"Cordx", "OutSrc1", "Multiple1"}, {"Cordx", "Out1B", "Multiple2"}, {"Cordx", "OutSrc2", "Multiple3"},
            {"Cordx", "Out2B", "Multiple4"}, {"Cordx", "CVSrc1", "Lag1A"}, {"Cordx", "CVSrc2", "Seq4"},
            {"Cordx", "InvSrc1", "Osc3"}, {"Cordx", "InvSrc2", "ADSR1"}, {"Cordx", "RecSrc1", "Osc4"},
            {"Cordx", "RecSrc2", "LFO2 Tri"}, {"Cordx", "SHSrc1", "Osc2"}, {"Cordx", "SHTrg1", "LFO1 Sqr"},
            {"Cordx", "Qtz1S", "Osc1"}, {"Multi1", "In1A", "Osc1"}, {"Multi1", "In1B", "Osc2"},
            {"Multi1", "In2A", "Osc3"}, {"Multi1", "In2B", "Filter4 LP"}, {"Multi2", "In1A", "Lowpass1"},
            {"Multi2", "In1B", "Highpass2"}, {"Multi2", "InRM", "Inverter1"}, {"Multi2", "In2A", "Filter3 LP"},
            {"Multi2", "In2B", "Filter4 LP"}, {"Multi3", "In1A", "Lag1A"}, {"Multi3", "In1B", "Lag1B"},
            {"Multi3", "InRM", "Rectifier1"}, {"Multi3", "In2A", "Lag2A"}, {"Multi3", "In2B", "Lag2B"},
            {"Multi4", "In1A", "BP1"}, {"Multi4", "In1B", "LP12_2"}, {"Multi4", "InRM", "S&H1"},
            {"Multi4", "In2A", "Quantiser1"}, {"Multi4", "In2B", "Inverter2"}, {"Filt1", "FMSrc", "Osc1"},
            {"Filt1", "FBSrc", "Osc2"}, {"Filt1", "FMSrc1", "Osc3"}, {"Filt1", "FMSrc2", "ADSR2"},
            {"Filt1", "ResSrc", "LFO1 Tri"}, {"Filt2", "FMSrc", "Osc2"}, {"Filt2", "FBSrc", "Osc4"},
            {"Filt2", "FMSrc1", "Osc1"}, {"Filt2", "FMSrc2", "Ramp1"}, {"Filt2", "ResSrc", "LFO2 Tri"},
            {"Filt3", "FMSrc", "Osc3"}, {"Filt3", "FBSrc", "Osc1"}, {"Filt4", "FMSrc", "Osc4"},
            {"Filt4", "FBSrc", "Osc2"}, {"Lag1", "Input", "Osc1"}, {"Lag1", "Input2", "Rectifier2"},
            {"Lag2", "Input", "ADSR4"}, {"Lag2", "Input2", "Map2"}, {"Osc1", "PMSrc", "Osc2"},
            {"Osc1", "FMSrc", "Seq16"}, {"Osc1", "PDSrc", "LFO2 Tri"}, {"Osc1", "FSrc", "LFO1 Tri"},
            {"Osc1", "VMSc", "ADSR3"}, {"Osc2", "PMSrc", "Osc1"}, {"Osc2", "FMSrc", "Ramp2"},
            {"Osc2", "PDSrc", "Map1"}, {"Osc2", "FSrc", "Seq12"}, {"Osc2", "VMSc", "ADSR4"},
            {"Osc3", "PMSrc", "Lag2A"}, {"Osc3", "FMSrc", "LFO2 Sqr"}, {"Osc3", "PDSrc", "Seq8"},
            {"Osc3", "FSrc", "Key2"}, {"Osc3", "VMSc", "Velocity"}, {"Osc4", "PMSrc", "Osc3"},
            {"Osc4", "FMSrc", "LP6_1"}, {"Osc4", "PDSrc", "Gate"}, {"Osc4", "FSrc", "Key1"},
            {"Osc4", "VMSc", "LP18_1"}, {"Filt3", "FMSrc1", "LFO1 Sine"}, {"Filt3", "FMSrc2", "CV1"},
            {"Filt4", "FMSrc1", "CV1"}, {"Filt4", "FMSrc2", "CV2"}, {"VCA1", "VCA", "Env1"},
            {"VCA1", "PanSrc", "LFO1 Sine"}, {"VCA2", "VCA", "Env2"}, {"VCA2", "PanSrc", "LFO2 Sine"},
            {"LFO1", "FMS1", "Env1"}, {"LFO1", "DMS1", "Env2"}, {"LFO2", "FMS1", "Env3"},
            {"LFO2", "DMS1", "Env4"}, {"MMap1", "MSrc", "LFO1 Tri"}, {"MMap2", "MSrc", "LFO2 Tri"},
        };
        for (const auto& [module, name, source] : cords) set(module, name, source);
        for (int n = 1; n <= 4; ++n) {
            const std::string env = "ENV" + std::to_string(n), osc = "Osc" + std::to_string(n),
                              filter = "Filt" + std::to_string(n), multi = "Multi" + std::to_string(n);
            set(env.c_str(), "RMSrc", "LFO1 Tri");
            set(env.c_str(), "LMSrc", "LFO2 Tri");
            for (const char* depth : {"RMod", "LMod"}) set(env.c_str(), depth, 30.0f);
            set(env.c_str(), "Atk", 5.0f);
            // Short stages: the take reaches the sustain, which rises or falls.
            set(env.c_str(), "Dec", 4.0f);
            set(env.c_str(), "Sus", 60.0f);
            set(env.c_str(), "FR", n % 2 ? 40.0f : -40.0f);
            for (const char* depth : {"PMDpt", "FMDpt", "FDpt"}) set(osc.c_str(), depth, 20.0f);
            for (const char* depth : {"PDDpt", "PDVal", "VMDpt"}) set(osc.c_str(), depth, 30.0f);
            set(osc.c_str(), "FType", 1.0f);
            set(osc.c_str(), "FVal", 0.5f);
            set(osc.c_str(), "Vol", 80.0f);
            for (const char* depth : {"FMDpt1", "FMDpt2"}) set(filter.c_str(), depth, 20.0f);
            set(filter.c_str(), "Res", 40.0f);
            set(filter.c_str(), "KeyFol", 50.0f);
            // Half closed, so that what moves the cutoff is heard.
            set(filter.c_str(), "Cutoff", 50.0f);
            if (n <= 2) set(filter.c_str(), "ResDpt", 30.0f);
            for (const char* gain : {"Gain12", "Gain34"}) set(multi.c_str(), gain, 60.0f);
        }
        for (const char* lfo : {"LFO1", "LFO2"}) {
            set(lfo, "FMD1", 30.0f);
            set(lfo, "DMD1", 70.0f);
            set(lfo, "Rate", 4.0f);
        }
        for (const char* osc : {"Osc1", "Osc2", "Osc3", "Osc4"}) {
            set(osc, "Tune", 1.0f);
            set(osc, "Fine", 3.0f);
        }
        set("VCC", "Voicing", 2.0f);
        set("VCC", "Vc2", 0.1f);
        set("Cordx", "VtoD", 30.0f);
        set("Cordx", "Qtz1", 10.0f);
        set("Cordx", "Map3", 1.0f);
        set("Seq1", "Div", 8.0f);
        set("Seq1", "SnMS", "LFO2 Tri");
        set("Seq1", "SnMD", 3.0f);
        // Steps of every value, so that each row and snapshot is heard.
        for (int snapshot = 1; snapshot <= 8; ++snapshot)
            for (int step = 1; step <= 16; ++step) {
                const std::string key = "V" + std::to_string(snapshot) + "_" + std::to_string(step);
                set("Seq1", key.c_str(), static_cast<float>((snapshot * 37 + step * 23) % 160 - 80));
            }
        for (const char* map : {"MMap1", "MMap2"}) set(map, "Mode", 1.0f);
        for (const char* vca : {"VCA1", "VCA2"}) set(vca, "PanDpt", 30.0f);
        set("VCC", "Porta", 20.0f);
        // The other oversampling than the default patch's: both are walked.
        set("Cordx", "Qly", 0.0f);
    }

    std::unique_ptr<Velorin_AudioMan> engine;
    OX_Globals* g = nullptr;
    std::vector<float> left, right;
};

// Whether a module renders in the voices (the voice circuit and what it
// holds) or feeds them from outside (the sequencer): the others render
// once per block, whatever path the voices take.
bool feedsTheVoices(Velorin_AudioMan& engine, int32_t moduleId) {
    OX_AudioObject* module = engine.getModuleObject(moduleId);
    if (module && std::strncmp(module->getName(), "Seq1:", 5) == 0) return true;
    for (OX_AudioObject* o = module; o; o = o->getParentObject())
        if (o == engine.getVoiceCircuit()) return true;
    return false;
}

// The sequencer's 128 step values ("V1_1" .. "V8_16") reach the voices only
// as the values of its rows, which the walk plays through every path with
// the sequencer's own settings and the rows' cords; it leaves them out.
bool isStepValue(const char* name, Velorin_AudioMan& engine, int32_t moduleId) {
    OX_AudioObject* module = engine.getModuleObject(moduleId);
    return module && std::strncmp(module->getName(), "Seq1:", 5) == 0 && name[0] == 'V' &&
           std::strchr(name, '_') != nullptr;
}

// The parameters the walk moves: every value of those modules that a patch
// or a host sets (not their displays, data blocks, commands and pinned
// selectors).
std::vector<int32_t> walkedParameters(Velorin_AudioMan& engine) {
    std::vector<int32_t> walked;
    for (int32_t i = 0; i < engine.getNumParameters(false); ++i) {
        const ParamInfo* p = engine.getParamInfo(i, false);
        if (!p || !feedsTheVoices(engine, p->moduleId) || !(p->maxValue > p->minValue)) continue;
        const int32_t kind = p->baseKind();
        if (kind != ParamInfo::kInteger && kind != ParamInfo::kContinuous && kind != ParamInfo::kParamReference)
            continue;
        if (p->flags & (ParamInfo::kFlagNotSaved | ParamInfo::kFlagAction | ParamInfo::kFlagCommand)) continue;
        if (p->flags2 & ParamInfo::kFlag2Display) continue;
        if (isStepValue(p->shortName, engine, p->moduleId)) continue;
        walked.push_back(i);
    }
    return walked;
}

// A value well away from `current`, a third of the way to the far end of
// the range; a whole number for integer kinds, never `current` itself.
float movedValue(const ParamInfo& p, float current) {
    const bool up = p.maxValue - current >= current - p.minValue;
    float v = up ? current + 0.37f * (p.maxValue - current) : current - 0.37f * (current - p.minValue);
    if (p.baseKind() != ParamInfo::kContinuous) {
        v = std::round(v);
        if (v == current) v = up ? current + 1.0f : current - 1.0f;
    }
    return std::clamp(v, p.minValue, p.maxValue);
}

std::string nameOf(Velorin_AudioMan& engine, int32_t i) {
    const ParamInfo* p = engine.getParamInfo(i, false);
    const OX_ModuleTableEntry* m = engine.getModuleTableEntry(p->moduleId);
    return std::string(m ? m->shortId : "?") + ":" + p->shortName;
}

// The largest difference between two takes, in dB of full scale (-inf
// printed as -999 when they are the same bits).
double differenceDB(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 999.0;
    double largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) == 0) continue;
        const double d = std::fabs(double(a[i]) - double(b[i]));
        largest = std::isfinite(d) ? std::max(largest, d) : 1e9;
    }
    return largest > 0.0 ? 20.0 * std::log10(largest) : -999.0;
}

bool audible(const std::vector<float>& take) {
    double sum = 0.0;
    for (float v : take) sum += double(v) * v;
    return std::sqrt(sum / double(take.size())) > 1e-3;
}

// How far another path may stray: -120 dBFS.
constexpr double kParityDB = -120.0;

// Parameters that act only with another setting: the walk makes that
// setting first in every engine, then moves the parameter, and undoes both.
struct Companion {
    const char* key;
    const char* module;
    const char* name;
    float value;
};
const Companion kCompanions[] = {
    {"VCC:Prior", "VCC", "Mode", 1.0f},  // which held key a mono voice plays
    {"VCC:Vc3", "VCC", "Voicing", 8.0f}, {"VCC:Vc4", "VCC", "Voicing", 8.0f}, {"VCC:Vc5", "VCC", "Voicing", 8.0f},
    {"VCC:Vc6", "VCC", "Voicing", 8.0f}, {"VCC:Vc7", "VCC", "Voicing", 8.0f}, {"VCC:Vc8", "VCC", "Voicing", 8.0f},
    // The level modulation of the voice mixers: a source and a depth.
    {"VCA1:ModSrc", "VCA1", "ModDpt", 60.0f}, {"VCA2:ModSrc", "VCA2", "ModDpt", 60.0f},
    {"VCA1:ModDpt", "VCA1", "ModSrc", 14.0f}, {"VCA2:ModDpt", "VCA2", "ModSrc", 14.0f},  // Env2
    // LFO1's rate modulation, on the tempo-synced rate LFO2 runs at.
    {"LFO1:FMD1", "LFO1", "Sync", 6.0f},  // 1/8
};

// Parameters that no take can hear, and why.
const std::map<std::string, std::string>& notHeard() {
    static const std::map<std::string, std::string> list = {
        {"Cordx:FiltSat", "the filter section does not read it"},
        {"Cordx:FiltPr", "the filter section does not read it"},
        {"Cordx:FTTmp", "the filter section does not read it"},
        {"ENV1:Lag", "the envelope does not read it"}, {"ENV2:Lag", "the envelope does not read it"},
        {"ENV3:Lag", "the envelope does not read it"}, {"ENV4:Lag", "the envelope does not read it"},
        {"ENV1:VSrc", "the envelope does not read it"}, {"ENV2:VSrc", "the envelope does not read it"},
        {"ENV3:VSrc", "the envelope does not read it"}, {"ENV4:VSrc", "the envelope does not read it"},
        {"VCA1:Gate", "the voice mixer does not read it"}, {"VCA2:Gate", "the voice mixer does not read it"},
        {"VCA2:AttS", "VCA2 follows the attack smoothing of VCA1, to which it is linked"},
        {"Filt1:DCBlk", "the voice does not read it (its outputs are always DC-blocked)"},
        {"Filt2:DCBlk", "the voice does not read it (its outputs are always DC-blocked)"},
        {"Filt3:DCBlk", "the voice does not read it (its outputs are always DC-blocked)"},
        {"Filt4:DCBlk", "the voice does not read it (its outputs are always DC-blocked)"},
        {"Filt3:ResSrc", "filters 3 and 4 have no resonance modulation"},
        {"Filt4:ResSrc", "filters 3 and 4 have no resonance modulation"},
        {"Ramp1:Rest", "the rest after a ramp's fall lies beyond the take"},
        {"Ramp2:Rest", "the rest after a ramp's fall lies beyond the take"},
        {"VCC:MTunS", "the tuning table it switches to is the patch's, key for key the keys"},
        {"VCC:MuCore", "the voices' worker threads play the same bits"},
        {"VCC:RNote", "the note the editor's keyboard plays"},
        {"VCC:RVel", "the velocity of the editor's keyboard"},
    };
    return list;
}

const Companion* companionOf(const std::string& key) {
    for (const Companion& c : kCompanions)
        if (key == c.key) return &c;
    return nullptr;
}

struct WalkResult {
    std::set<std::string> walked, heard;
    std::vector<std::string> differing;
};

// Walks the parameters from the default patch (busy: from the patch that
// hears every module) through every path; in the sanitizer trees every
// `stride`-th parameter.
WalkResult walk(bool busy, int32_t stride) {
    const AutomaticPaths restore;
    const std::vector<Path> paths = pathsToCompare();
    std::vector<std::unique_ptr<Engine>> engines;
    // The take as the patch plays it (the first take after the engagement
    // starts differently): a parameter whose take differs from it is heard.
    // Every engine plays as many takes, so that all go the same way.
    std::vector<float> unmoved;
    for (size_t k = 0; k < paths.size(); ++k) {
        engines.push_back(std::make_unique<Engine>(busy));
        paths[k].select();
        engines[k]->play();
        const std::vector<float> first = engines[k]->play(), second = engines[k]->play();
        if (k > 0) continue;
        unmoved = first;
        EXPECT_TRUE(audible(unmoved)) << "the take is silent";
        EXPECT_EQ(second, unmoved) << "two takes of one patch differ: nothing can be told apart";
    }
    Engine& reference = *engines[0];

    WalkResult result;
    const std::vector<int32_t> parameters = walkedParameters(reference.get());
    for (size_t n = 0; n < parameters.size(); n += static_cast<size_t>(stride)) {
        const int32_t i = parameters[n];
        const std::string key = nameOf(reference.get(), i);
        const float was = reference.get().getParameterValue(i, false);
        const float moved = movedValue(*reference.get().getParamInfo(i, false), was);
        const Companion* companion = companionOf(key);
        const int32_t c = companion ? reference.get().findParameterIndex(companion->module, companion->name) : -1;
        const float companionWas = c >= 0 ? reference.get().getParameterValue(c, false) : 0.0f;
        // What the parameter is heard against: the take as the patch plays
        // it, with the companion setting where there is one.
        // Every engine plays it, so that all go the same way.
        std::vector<float> against = unmoved;
        if (c >= 0)
            for (size_t k = 0; k < engines.size(); ++k) {
                paths[k].select();
                engines[k]->restore(c, companion->value);
                std::vector<float> take = engines[k]->play();
                if (k == 0) against = std::move(take);
            }
        std::vector<std::vector<float>> takes(engines.size());
        for (size_t k = 0; k < engines.size(); ++k) {
            Engine& e = *engines[k];
            paths[k].select();
            // Moved as a host moves it (the take hears its ramp), put back
            // at once.
            if (c >= 0) e.restore(c, companion->value);
            e.set(i, moved);
            e.get().processIdleTick();
            takes[k] = e.play();
            e.restore(i, was);
            if (c >= 0) e.restore(c, companionWas);
            e.get().processIdleTick();
        }
        result.walked.insert(key);
        if (takes[0] != against) result.heard.insert(key);
        // Each build's paths play what its first plays.
        for (size_t k = 1; k < engines.size(); k += 2) {
            const double d = differenceDB(takes[k], takes[k - 1]);
            if (d > kParityDB) {
                char line[200];
                std::snprintf(line, sizeof line, "%s moved to %g: \"%s\" is %.1f dBFS off \"%s\"", key.c_str(),
                              double(moved), paths[k].name, d, paths[k - 1].name);
                result.differing.push_back(line);
            }
        }
    }
    return result;
}

TEST(VoicePathParity, EveryParameterPlaysTheSameOnEveryVoicePath) {
    // The sanitizer trees walk every fourteenth parameter of each patch.
    const int32_t stride = velorin::test::kSanitizerTree ? 14 : 1;
    std::set<std::string> walked, heard;
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "from the patch that hears every module" : "from the default patch");
        const WalkResult r = walk(busy, stride);
        std::printf("%s: %zu parameters walked, %zu of them heard, through %zu paths\n",
                    busy ? "every module heard" : "default patch", r.walked.size(), r.heard.size(),
                    pathsToCompare().size());
        for (const std::string& d : r.differing) ADD_FAILURE() << d;
        walked.insert(r.walked.begin(), r.walked.end());
        heard.insert(r.heard.begin(), r.heard.end());
    }
    EXPECT_GT(walked.size(), 350u / stride);
    // Every parameter walked is heard from one patch or the other (so the
    // walk would hear a path that skipped it), but those listed.
    for (const std::string& key : walked) {
        const bool listed = notHeard().count(key) != 0;
        if (!heard.count(key) && !listed) ADD_FAILURE() << key << " is heard in neither patch: give it a companion";
        if (heard.count(key) && listed)
            ADD_FAILURE() << key << " is heard now: take it off the list (" << notHeard().at(key) << ")";
    }
}


// Patches whose voices share a single-mode LFO (one state for every voice,
// so each voice calls it in turn) and whose oscillator block hears filter 1
// alone or two of its filters (each voice's pair in two lanes of the group's
// ladders: filters 1 and 2 in Warm Pad, 1 and 3 in Evolving Drift), or
// whose oscillators an input modulates in the software-pipelined group step
// (Noise Riser: FM on both, seven voices' oscillators in a quad, a pair and
// alone on the v3 build, in pairs and alone on the other), or whose
// oscillator 1 a phase modulation moves (Electric Keys, from a multiple's
// output of the step before): their voices render in groups and play the
// bits they play one by one, on both kernel builds, as the phrase takes
// voices on and lets them go.
TEST(VoicePathParity, SharedLfoAndTwoFilterVoicesPlayTheSameInGroups) {
    AutomaticPaths restore;
    auto preset = [](const char* name) {
        std::ifstream in(std::string(VELORIN_FACTORY_DATA) + "/Presets/" + name + ".vxp", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The default patch with its first LFO in single mode: filter 1 alone.
    std::string singleLfo(Velorin_DefaultPatch::text(), static_cast<size_t>(Velorin_DefaultPatch::length()));
    const std::string restart = "#cm=LFO1\nSync=2\nTrig=1\n";
    const size_t at = singleLfo.find(restart);
    ASSERT_NE(at, std::string::npos);
    singleLfo.replace(at, restart.size(), "#cm=LFO1\nSync=2\nTrig=2\n");
    const std::pair<const char*, std::string> patches[] = {
        {"default patch, single LFO", singleLfo},
        {"Warm Pad", preset("Warm Pad")},
        {"Glass Pad", preset("Glass Pad")},
        {"Evolving Drift", preset("Evolving Drift")},
        {"Noise Riser", preset("Noise Riser")},
        {"Electric Keys", preset("Electric Keys")}};
    const std::vector<Path> paths = pathsToCompare();
    const double seconds = velorin::test::kSanitizerTree ? 0.25 : 0.6;
    for (const auto& [name, patch] : patches) {
        ASSERT_FALSE(patch.empty()) << name;
        std::vector<velorin_render::Result> takes;
        for (const Path& path : paths) {
            path.select();
            velorin_render::Settings s;
            s.sampleRate = kRate;
            s.blockSize = kBlock;
            s.patchText = patch;
            // Seven keys: a group of four voices' pairs and one of three.
            takes.push_back(velorin_render::render(s, velorin_render::heldNotesPhrase(kRate, 7, seconds)));
            ASSERT_TRUE(takes.back().ok) << name << ": " << takes.back().error;
        }
        // The pads rise slowly: heard, not yet loud, in the shorter take.
        EXPECT_GT(velorin_render::measure(takes[0]).rms, 1e-4) << name << " is silent";
        for (size_t k = 1; k < paths.size(); k += 2) {
            EXPECT_EQ(takes[k].left, takes[k - 1].left) << name << ": \"" << paths[k].name << "\"";
            EXPECT_EQ(takes[k].right, takes[k - 1].right) << name << ": \"" << paths[k].name << "\"";
        }
    }
}

}  // namespace
}  // namespace voice_path_parity
