#include "product/Velorin_ADSR.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "ObjectLibrary/OX_ModSourceKit.h"
#include "ObjectLibrary/OX_ModuleKit.h"

using namespace OX_ModuleKit;
using namespace OX_ModSourceKit;

namespace {

constexpr double kLnOneE8 = -18.420680743952364;  // ln 1e-8
constexpr uint64_t kPosted = 1ull << 33;
constexpr uint64_t kOn = 1ull << 32;

constexpr ParameterTable<Velorin_ADSR::kParameterCount> kParameters = [] {
    ParameterTable<Velorin_ADSR::kParameterCount> t{};
    t[Velorin_ADSR::kAttack] = floatParameter("Atk", "Attack", 0, 100, 1);
    t[Velorin_ADSR::kDecay] = floatParameter("Dec", "Decay", 0, 100, 50);
    t[Velorin_ADSR::kSustain] = floatParameter("Sus", "Sustain", 0, 100, 100);
    t[Velorin_ADSR::kFallRise] = floatParameter("FR", "Fall-Rise", -100, 100, 0);
    t[Velorin_ADSR::kRelease] = floatParameter("Rel", "Release", 0, 100, 20);
    t[Velorin_ADSR::kVelocity] = floatParameter("Vel", "Velocity", 0, 100, 0);
    t[Velorin_ADSR::kVelocitySource] = intParameter("VSrc", "VelocitySource", 0, 0, 0, 0x30110);
    t[Velorin_ADSR::kRateMod] = floatParameter("RMod", "RateMod", -100, 100, 0);
    t[Velorin_ADSR::kRateModSource] = intParameter("RMSrc", "RateModSource", 0, 0, 0, 0x14).withFlags2(8);
    t[Velorin_ADSR::kLevelMod] = floatParameter("LMod", "LevelMod", -100, 100, 0);
    t[Velorin_ADSR::kLevelModSource] = intParameter("LMSrc", "LevelModSource", 0, 0, 0, 0x14);
    t[Velorin_ADSR::kConstantRate] = intParameter("CRate", "ConstantRate", 0, 1, 0, kSwitch);
    t[Velorin_ADSR::kSnappy] = intParameter("Snappy", "SnappyMode", 0, 1, 0, kSwitch);
    t[Velorin_ADSR::kFallRiseRange] = floatParameter("FRRng", "FallRiseRange", 0, 100, 100);
    t[Velorin_ADSR::kLabel] = textParameter("Label", "Label", 32);
    t[Velorin_ADSR::kAttract] = floatParameter("Attr", "Attract", 0, 100, 0, 0xB);
    t[Velorin_ADSR::kLag] = floatParameter("Lag", "Lag", 0, 100, 0, 0xB);
    t[Velorin_ADSR::kTrigger] = intParameter("Trig", "Trigger", 0, 1, 0, kReportsChange | kSwitch);
    return t;
}();
static_assert(isCompleteTable(kParameters));

// Stage parameters: base time knob, target and the thresholds that end it.
struct StageSetting {
    double base;
    float target, low, high;
};

StageSetting stageSetting(const Velorin_ADSR::Parameters* P, int32_t stage) {
    const float sustain = limit(finiteOr(P->sustain, 0.0f), 0.0f, 100.0f);
    const float attract = limit(finiteOr(P->attract, 0.0f), 0.0f, 100.0f);
    const float fallRise = limit(finiteOr(P->fallRise, 0.0f), -100.0f, 100.0f);
    const float range = limit(finiteOr(P->fallRiseRange, 0.0f), 0.0f, 100.0f);
    switch (stage) {
        case Velorin_ADSR::kAttackStage:
            return {Velorin_ADSR::baseTime(P->attack), 115.0f, 0.0f, 100.0f};
        case Velorin_ADSR::kDecayStage:
            return {Velorin_ADSR::baseTime(P->decay), P->constantRate ? -1.0f - attract : sustain - 1.0f - attract,
                    sustain, 1.0e30f};
        case Velorin_ADSR::kSustainStage: {
            if (fallRise == 0.0f) return {Velorin_ADSR::baseTime(P->decay), sustain, 0.0f, 100.0f};
            const float a = std::fabs(fallRise);
            const float knob = a < 10.0f ? 300.0f - 2.1f * a * a : 100.0f - a;
            if (fallRise > 0.0f) {
                const float peak = range >= 100.0f ? 100.0f : sustain + (100.0f - sustain) * range * 0.01f;
                return {Velorin_ADSR::baseTime(knob), peak, 0.0f, peak - 1.0f};
            }
            const float floor = range >= 100.0f ? -1.0f : sustain + (-1.0f - sustain) * range * 0.01f;
            return {Velorin_ADSR::baseTime(knob), floor, floor + 1.0f, 100.0f};
        }
        default:  // release
            return {Velorin_ADSR::baseTime(P->release), -1.0f - attract, 0.0f, 1.0e30f};
    }
}

int32_t nextStage(int32_t stage, int32_t mode, const Velorin_ADSR::Parameters* P, bool gatedByKey, bool gateOn) {
    const bool loop = mode == Velorin_ADSR::kLoop;
    switch (stage) {
        case Velorin_ADSR::kAttackStage:
            return Velorin_ADSR::kDecayStage;
        case Velorin_ADSR::kDecayStage:
            return loop && P->fallRise == 0.0f ? Velorin_ADSR::kReleaseStage : Velorin_ADSR::kSustainStage;
        case Velorin_ADSR::kSustainStage:
            return loop ? Velorin_ADSR::kReleaseStage : Velorin_ADSR::kSustainStage;
        default:
            if (!loop || (gatedByKey && !gateOn)) return Velorin_ADSR::kIdle;
            return Velorin_ADSR::kAttackStage;
    }
}

// The value of a modulation input at `position`: another source's lane, or
// the envelope's own last output when the input names the envelope itself.
float inputValue(const OX_Globals* g, int32_t source, int32_t own, float lastOutput, int32_t position) {
    return source == own ? lastOutput : sourceValue(g, source, position);
}

// max(x, 0) as the C library's fmax(x, 0.0f) gives it here: x when above
// zero, else +0 (a NaN and a -0 included), without a library call.
inline float floorAtZero(float x) { return x > 0.0f ? x : 0.0f; }

}  // namespace

Velorin_ADSR::Velorin_ADSR(OX_EngineServices* owner, const char* text, bool gated)
    : OX_AudioObject(owner, text), gatedByKey(gated) {
    setLayout(modulationSourceOnly | takesGateEvents, kParameterCount, 0, 1, 1);
    formatLabel(label, "ADSR %d", lastDigitOf(text));
    triggerInfo = kParameters[kTrigger];
    for (auto& box : mailbox) box.store(0, std::memory_order_relaxed);
}

Velorin_ADSR::~Velorin_ADSR() = default;

const OX_String32* Velorin_ADSR::productTriggerNames() {
    static const OX_String32 names[kProductTriggerNames] = {"Gate", "Loop", "LFO1", "LFO2", "ModSeq1", "ModSeq2"};
    return names;
}

const ParamInfo* Velorin_ADSR::getParameterInfo(int32_t index) {
    if (index < 0 || index >= kParameterCount) return nullptr;
    if (index == kTrigger) {
        if (triggerNames && triggerNameCount > 0) triggerInfo.maxValue = float(triggerNameCount - 1);
        return &triggerInfo;
    }
    return &kParameters[index];
}

int32_t Velorin_ADSR::getValueNames(int32_t index, const OX_String32** names) {
    const bool listed = index == kTrigger && triggerNames && triggerNameCount > 0;
    if (names) *names = listed ? triggerNames : nullptr;
    return listed ? triggerNameCount : 0;
}

void* Velorin_ADSR::getParameterPointer(int32_t index) {
    if (index == kLabel) return label;
    if (!instanceState || index < 0 || index >= kParameterCount) return nullptr;
    auto* words = static_cast<uint8_t*>(instanceState);
    if (index <= kLevelModSource) return words + 4 * index;
    if (index <= kFallRiseRange) return words + 4 * (index + 1);  // words 12-14
    return words + 4 * index;                                     // words 15-17
}

void Velorin_ADSR::parameterChanged(int32_t* index, float* value, float*) {
    if (!index || *index != kTrigger || !triggerNames || triggerNameCount <= 0) return;
    const float v = value ? finiteOr(*value, 0.0f) : 0.0f;
    selectTriggerMode(int32_t(limit(v, 0.0f, float(triggerNameCount - 1))));
}

int32_t Velorin_ADSR::getTriggerMode() const {
    Parameters* P = params();
    return P ? std::atomic_ref<int32_t>(P->triggerMode).load(std::memory_order_relaxed) : kKeyGate;
}

void Velorin_ADSR::selectTriggerMode(int32_t index) {
    const char* name = triggerNames[index];
    if (std::strcmp(name, "Gate") == 0) {
        setTriggerSource(nullptr, kKeyGate, 0);
    } else if (std::strcmp(name, "Loop") == 0) {
        setTriggerSource(nullptr, kLoop, 0);
    } else if (std::strcmp(name, "ModSeq1") == 0 || std::strcmp(name, "ModSeq2") == 0) {
        // The oscillator block's sequencer rows 1 and 2 send with payloads 1
        // and 2; without the block the envelope waits for triggers that
        // never come.
        setTriggerSource(engine ? engine->findObjectByName("Velorin") : nullptr, kMaskedObjectTrigger,
                         name[6] == '1' ? 1 : 2);
    } else if (OX_AudioObject* found = engine ? engine->findObjectByName(name) : nullptr) {
        setTriggerSource(found, kObjectTrigger, 0);
    } else {
        // A name that matches no module leaves the mode as it was.
        setTriggerSource(nullptr, getTriggerMode(), getTriggerMask());
    }
}

void Velorin_ADSR::setTriggerSource(OX_AudioObject* source, int32_t mode, int32_t mask) {
    // Every voice forgets its trigger; the stages already running go on.
    triggerSource.store(nullptr, std::memory_order_release);
    postTrigger(-1, false, 0.0f);
    triggerMask.store(mask, std::memory_order_relaxed);
    if (Parameters* P = params()) std::atomic_ref<int32_t>(P->triggerMode).store(mode, std::memory_order_relaxed);
    triggerSource.store(source, std::memory_order_release);
}

void Velorin_ADSR::setTriggerNames(const OX_String32* names, int32_t count) {
    triggerNames = names;
    triggerNameCount = names ? count : 0;
}

OX_ProcessFunction Velorin_ADSR::getProcessFunction(OX_Globals*) { return &Velorin_ADSR::processEnvelope; }

OX_GroupProcessFunction Velorin_ADSR::getGroupProcessFunction(OX_ProcessFunction single) {
    return single == &Velorin_ADSR::processEnvelope ? &Velorin_ADSR::processEnvelopeGroup : nullptr;
}

void Velorin_ADSR::stateReady() {
    for (int32_t v = 0; v < voiceRecordCount(this); ++v)
        if (auto* V = static_cast<Voice*>(recordOfVoice(this, v))) {
            V->untouched = 1;
            // A record as allocated (all zero) reads as an attack from 0 with
            // no gate: a voice never played would rise to its sustain with no
            // note. It rests until its first note instead.
            if (V->stage == kAttackStage && V->gate == 0 && V->level == 0.0f && V->output == 0.0f && V->fresh == 0 &&
                V->triggered == 0 && V->triggerState == 0)
                V->stage = kIdle;
        }
}

void Velorin_ADSR::getModSourceName(int32_t output, OX_ModSourceName* record) {
    OX_AudioObject::getModSourceName(output, record);
    if (!record) return;
    record->flags = gatedByKey ? 0x590000 : 0x90000;
    record->outputCount = 1;
}

void Velorin_ADSR::initState(OX_Globals*) {
    if (Parameters* P = params()) P->outputIndex = getFirstModSource();
}

intptr_t Velorin_ADSR::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if ((message == kMsgTriggerOn || message == kMsgTriggerOff) && sender &&
        sender == static_cast<OX_Object*>(getTriggerSource())) {
        const int32_t mask = getTriggerMask();
        const bool masked = data && (*static_cast<const int32_t*>(data) & mask) == 0;
        if (!masked) {
            if (message == kMsgTriggerOff) {
                postTrigger(argument, false, 0.0f);
            } else {
                float velocity = 0.0f;
                bool take = true;
                if (data) {
                    auto* from = static_cast<OX_AudioObject*>(getTriggerSource());
                    float answer = 0.0f;
                    if (from->gate("Velocity", &answer)) {
                        velocity = answer * 0.01f;
                    } else {
                        char query[48];
                        OX_STD::snprintf(query, sizeof query, "GateOn V:%d|M:%d", argument, mask);
                        if (from->gate(query, &answer)) velocity = answer;
                    }
                    velocity = finiteOr(velocity, 0.0f);
                    take = !(velocity > 0.0f && velocity < 0.007874016f);
                }
                if (take) postTrigger(argument, true, velocity);
            }
        }
    }
    return OX_AudioObject::receive(sender, message, argument, data);
}

void Velorin_ADSR::postTrigger(int32_t voice, bool on, float velocity) {
    const uint64_t word = kPosted | (on ? kOn : 0) | std::bit_cast<uint32_t>(velocity);
    if (voice == -1) {
        for (auto& box : mailbox) box.store(word, std::memory_order_release);
    } else if (voice >= 0 && voice < kMailboxes) {
        mailbox[voice].store(word, std::memory_order_release);
    }
}

inline void Velorin_ADSR::takeTrigger(int32_t voice, Voice* V) {
    if (voice < 0 || voice >= kMailboxes) return;
    // Most calls find the box empty: a plain load sees that without the
    // locked exchange, which stalls the renderer's pipeline. A post that
    // lands after the load is taken by the next call, as it would be after
    // an exchange at the same moment.
    if (mailbox[voice].load(std::memory_order_relaxed) == 0) return;
    const uint64_t word = mailbox[voice].exchange(0, std::memory_order_acquire);
    if (!(word & kPosted)) return;
    if (!(word & kOn)) {
        V->triggered = 0;
        return;
    }
    const float velocity = std::bit_cast<float>(uint32_t(word));
    V->triggered = 1;
    V->triggerVelocity = velocity;
    if (velocity != 0.0f) V->velocity = velocity;
}

OX_AudioObject::RestKind Velorin_ADSR::restKind(OX_ModuleEntry* entry, OX_Globals* g) {
    const auto* P = static_cast<const Parameters*>(entry->parameters);
    const auto* V = static_cast<const Voice*>(entry->staticRecord);
    if (!P || !V || P->outputIndex < 0 || P->outputIndex >= g->numSecondOutputs) return kAwake;
    const int32_t mode = std::atomic_ref<int32_t>(const_cast<int32_t&>(P->triggerMode)).load(std::memory_order_relaxed);
    const int32_t voice = voiceOf(entry);
    const bool idle = V->stage < kAttackStage || V->stage >= kIdle;
    const bool posted = voice >= 0 && voice < kMailboxes && mailbox[voice].load(std::memory_order_relaxed) != 0;
    // An idle envelope no trigger can reach writes silence and changes
    // nothing; one that runs, or takes another module's triggers, runs on.
    if (idle && !posted && mode != kObjectTrigger && mode != kMaskedObjectTrigger) return kStill;
    return kMoving;
}

void Velorin_ADSR::rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    processEnvelope(&firstChunk, &chunkCount, entry, globals);
}

void Velorin_ADSR::receiveGateFields(int32_t* voice, int32_t* gateType, float* velocity, float*, OX_Globals*) {
    if (voice && gateType) handleGate(*voice, *gateType, velocity ? finiteOr(*velocity, 0.0f) : 0.0f);
}

void Velorin_ADSR::handleGate(int32_t voice, int32_t kind, float value) {
    auto* V = static_cast<Voice*>(recordOfVoice(this, voice));
    Parameters* P = params();
    if (!V || !P) return;
    const int32_t mode = getTriggerMode();
    if (mode == kObjectTrigger || mode == kMaskedObjectTrigger) {
        if (kind == kGateOff) {
            V->gate = 0;
        } else if (kind == kGateOn) {
            V->velocity = value;
            V->fresh = 1;
            V->stage = kIdle;
            V->level = 0.0f;
            V->output = 0.0f;
            V->gate = 1;
            V->triggerState = 0;
        } else if (kind == kGateTakeOver) {
            // A voice taken over while an external trigger drives it keeps
            // running as it was; counted, not logged (this is the audio thread).
            ignoredTakeovers.fetch_add(1, std::memory_order_relaxed);
        }
        return;
    }
    if (kind == kGateTakeOver && V->untouched) {
        V->output = 0.0f;
        V->untouched = 0;
        kind = kGateOn;
    }
    const float attack = finiteOr(P->attack, 0.0f), decay = finiteOr(P->decay, 0.0f);
    const float sustain = limit(finiteOr(P->sustain, 0.0f), 0.0f, 100.0f), fallRise = finiteOr(P->fallRise, 0.0f);
    if (kind == kGateOn) {
        // A played voice is no longer untouched: a later takeover continues it.
        V->untouched = 0;
        V->velocity = value;
        V->fresh = 1;
        V->gate = 1;
        V->triggerState = 0;
        if (attack > 0.0f) {
            V->stage = kAttackStage;
            V->level = 0.0f;
            V->output = 0.0f;
        } else if (decay > 0.0f) {
            V->stage = kDecayStage;
            V->level = 100.0f;
            V->output = 1.0f;
        } else if (sustain > 0.0f || fallRise > 0.0f) {
            V->stage = kSustainStage;
            V->level = sustain;
            V->output = sustain * 0.01f;
        } else {
            V->stage = kIdle;
            V->level = 0.0f;
            V->output = 0.0f;
        }
    } else if (kind == kGateTakeOver) {
        V->gate = 1;
        const float depth = limit(finiteOr(P->velocity, 0.0f), 0.0f, 100.0f) * 0.01f;
        if (depth > 0.0f && value != V->velocity) {
            const float gain = value * depth + (1.0f - depth);
            V->level = V->output * 100.0f / std::fmax(0.001f, gain);
        }
        if (attack > 0.0f) {
            V->stage = V->level > 100.0f ? kDecayStage : kAttackStage;
        } else {
            V->level = 100.0f;
            if (decay > 0.0f) {
                V->stage = kDecayStage;
            } else if (sustain > 0.0f || fallRise > 0.0f) {
                V->stage = kSustainStage;
                V->level = sustain;
            } else {
                V->stage = kIdle;
            }
        }
        V->velocity = value;
    } else if (kind == kGateOff) {
        V->gate = 0;
        if (V->stage <= kReleaseStage) V->stage = kReleaseStage;
    }
}

double Velorin_ADSR::baseTime(float knob) {
    const double k = limit(finiteOr(knob, 0.0f), 0.0f, 300.0f) * 0.01;
    return 2000.0 * k * k * k;
}

double Velorin_ADSR::coefficient(double time, float sampleRate) {
    if (!(time > 0.0)) return 0.0;
    return std::exp(kLnOneE8 / (time * 0.01 * double(sampleRate)));
}

// What a parameter block decodes to: the modulation depths and, made when
// first asked, each stage's setting. The voices of a group call read the
// same block, so they decode it once.
struct Velorin_ADSR::Shared {
    const Parameters* P = nullptr;
    float dR = 0.0f, dL = 0.0f, depth = 0.0f;
    uint32_t known = 0;  // bit per stage whose setting is made
    StageSetting stages[kIdle];

    void decode(const Parameters* p) {
        P = p;
        dR = p->rateModSource != 0 ? limit(finiteOr(p->rateMod, 0.0f), -100.0f, 100.0f) * 0.05f : 0.0f;
        dL = p->levelModSource != 0 ? limit(finiteOr(p->levelMod, 0.0f), -100.0f, 100.0f) * 0.01f : 0.0f;
        depth = limit(finiteOr(p->velocity, 0.0f), 0.0f, 100.0f) * 0.01f;
        known = 0;
    }
    // `memo` (or null): the asking voice's, which answers while the stage
    // and the parameters a setting is made from keep their bits.
    const StageSetting& setting(int32_t stage, CoefficientMemo* memo) {
        if (!(known & (1u << stage))) {
            stages[stage] = memo ? remembered(stage, *memo) : stageSetting(P, stage);
            known |= 1u << stage;
        }
        return stages[stage];
    }
    StageSetting remembered(int32_t stage, CoefficientMemo& memo) const {
        // The words stageSetting reads, whatever the stage.
        const uint32_t inputs[8] = {std::bit_cast<uint32_t>(P->attack),     std::bit_cast<uint32_t>(P->decay),
                                    std::bit_cast<uint32_t>(P->sustain),    std::bit_cast<uint32_t>(P->fallRise),
                                    std::bit_cast<uint32_t>(P->release),    std::bit_cast<uint32_t>(P->constantRate),
                                    std::bit_cast<uint32_t>(P->fallRiseRange), std::bit_cast<uint32_t>(P->attract)};
        if (memo.settingStage == stage && std::memcmp(inputs, memo.settingInputs, sizeof inputs) == 0)
            return {memo.settingBase, memo.settingTarget, memo.settingLow, memo.settingHigh};
        const StageSetting s = stageSetting(P, stage);
        memo.settingStage = stage;
        std::memcpy(memo.settingInputs, inputs, sizeof inputs);
        memo.settingBase = s.base;
        memo.settingTarget = s.target;
        memo.settingLow = s.low;
        memo.settingHigh = s.high;
        return s;
    }
};

// One voice's procedure call, kept between its steps so that the calls of
// several voices can advance side by side.
struct Velorin_ADSR::Run {
    Velorin_ADSR* M;
    Parameters* P;
    Voice* V;
    OX_Globals* g;
    CoefficientMemo* memo;
    int32_t voice, own, mode, k0, n;
    float sampleRate, dR, dL, gain, unmodulatedLevel;
    float lastOutput, amplitude, level;
    int32_t stage, settingStage;
    Shared* shared;
    // Without rate modulation and snappy mode a stage's coefficient holds
    // for the call once made (`timed`).
    bool steadyTime, timed;
    // With rate modulation but no snappy mode the time is a function of the
    // stage's knob and the rate input alone: the input's bits at the last
    // chunk that made the coefficient (valid while `timed`).
    uint32_t rateInput;
    StageSetting s;
    // The chunk's coefficient and amplitude step, and the rest point.
    double c;
    float step;
    bool clampHigh;
    bool held;
    double heldCoefficient;
    int32_t heldStage;
    float* values;
    // The call's first value in the envelope's lane.
    float* firstValue;
    // How the call ended: through the idle stage (which leaves the record's
    // amplitude as it was) rather than through endRun.
    bool endedIdle;
    // What sameStart asks of this call's own set-up alone: no input read per
    // voice (no rate or level modulation) and no object trigger.
    bool startsTwins;

    float input(int32_t source, int32_t chunk) const { return inputValue(g, source, own, lastOutput, 4 * chunk); }
};

// What a call does before it reads the voice's running values: the checks,
// the trigger mailbox, the object trigger's stage and the activity word. An
// idle voice's call writes its silence here and ends. `velocity` is the
// velocity the call plays.
[[gnu::always_inline]] inline bool Velorin_ADSR::enterRun(Run& r, int32_t k0, int32_t n, OX_ModuleEntry* entry, OX_Globals* g,
                                                       float& velocity) {
    if (!validChunkRange(k0, n) || n == 0) return false;
    auto* M = static_cast<Velorin_ADSR*>(entry->module);
    auto* P = static_cast<Parameters*>(entry->parameters);
    auto* V = static_cast<Voice*>(entry->staticRecord);
    const int32_t own = P->outputIndex;
    if (own < 0 || own >= g->numSecondOutputs) return false;
    const int32_t voice = voiceOf(entry);
    M->takeTrigger(voice, V);

    velocity = V->velocity;
    const int32_t mode = std::atomic_ref<int32_t>(P->triggerMode).load(std::memory_order_relaxed);
    const bool objectMode = mode == kObjectTrigger || mode == kMaskedObjectTrigger;
    if (objectMode) {
        const int32_t allowed = V->triggered && (V->gate || !M->gatedByKey) ? 1 : 0;
        if (V->triggerVelocity != 0.0f) velocity = V->triggerVelocity;
        if (allowed != V->triggerState) {
            if (allowed)
                V->stage = kAttackStage;  // from the current level
            else if (V->stage <= kReleaseStage)
                V->stage = kReleaseStage;
        }
        V->triggerState = allowed;
    }
    activityWord(g, own) = 1;
    if (V->stage < kAttackStage || V->stage >= kIdle) {
        if (!(objectMode && V->gate)) activityWord(g, own) = 0;
        std::memset(modulationChunk(g, own, k0), 0, sizeof(float) * size_t(4 * n));
        return false;
    }
    r.firstValue = modulationChunk(g, own, k0);
    r.M = M;
    r.P = P;
    r.V = V;
    r.g = g;
    r.voice = voice;
    r.own = own;
    r.mode = mode;
    r.k0 = k0;
    r.n = n;
    return true;
}

// The rest of the call's set-up: its running values and constants.
[[gnu::always_inline]] inline void Velorin_ADSR::fillRun(Run& r, float velocity, Shared& shared) {
    const Parameters* P = r.P;
    const Voice* V = r.V;
    r.memo = r.voice >= 0 && r.voice < kMailboxes ? &r.M->memo[r.voice] : nullptr;
    r.sampleRate = usableSampleRate(r.g->sampleRate) ? r.g->sampleRate : 48000.0f;
    if (shared.P != P) shared.decode(P);
    r.shared = &shared;
    r.dR = shared.dR;
    r.dL = shared.dL;
    const float depth = shared.depth;
    r.steadyTime = r.dR == 0.0f && !P->snappy;
    r.timed = false;
    r.rateInput = 0;
    r.c = 0.0;  // made at the first chunk
    r.gain = limit(finiteOr(velocity, 0.0f), 0.0f, 1.0f) * depth + (1.0f - depth);
    r.lastOutput = V->output;
    // The level target with no level input (source 0 reads as 0).
    r.unmodulatedLevel = 0.01f * (0.0f * r.dL + r.gain - r.dL);
    r.amplitude = V->fresh ? 0.01f * (r.input(P->levelModSource, r.k0) * r.dL + r.gain - r.dL) : V->amplitude;
    r.level = finiteOr(V->level, 0.0f);
    r.stage = V->stage;
    r.settingStage = -1;
    r.s = StageSetting{};
    r.held = false;
    r.heldCoefficient = 0.0;
    r.heldStage = -1;
    r.endedIdle = false;
    r.startsTwins = r.dR == 0.0f && P->levelModSource == 0 && r.mode != kObjectTrigger &&
                    r.mode != kMaskedObjectTrigger;
}

[[gnu::always_inline]] inline bool Velorin_ADSR::beginRun(Run& r, int32_t k0, int32_t n, OX_ModuleEntry* entry, OX_Globals* g, Shared& shared) {
    float velocity;
    if (!enterRun(r, k0, n, entry, g, velocity)) return false;
    fillRun(r, velocity, shared);
    return true;
}

// Whether entered call b starts from what a's call started from, so that
// sameRun(a, b) holds once b's set-up were made: the same module, parameter
// block and trigger mode (no object trigger, whose fields enterRun reads),
// the same words of the two voice records that the set-up reads and
// sameRun compares, and the same sample rate. Asked of the records
// themselves, before b's set-up, which a twin does without.
[[gnu::always_inline]] inline bool Velorin_ADSR::sameStart(const Run& a, const Run& b) {
    auto same = [](float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); };
    const Voice* A = a.V;
    const Voice* B = b.V;
    return a.startsTwins && same(A->level, B->level) && same(A->output, B->output) && A->stage == B->stage &&
           a.P == b.P && a.M == b.M && a.mode == b.mode && (A->gate != 0) == (B->gate != 0) &&
           same(A->velocity, B->velocity) && A->fresh == B->fresh && (A->fresh || same(A->amplitude, B->amplitude)) &&
           same(a.g->sampleRate, b.g->sampleRate);
}

// Whether voice b's call takes every step of voice a's call with the same
// bits: the same parameter block and module, no input read per voice (no
// rate or level modulation), the same gate (the loop's stage after the
// release reads it) and the same running values. The stacked voices of one
// key, and keys struck together, start so and stay so.
[[gnu::always_inline]] inline bool Velorin_ADSR::sameRun(const Run& a, const Run& b) {
    auto same = [](float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); };
    // The level first: voices that are not twins nearly always differ there.
    return same(a.level, b.level) && same(a.lastOutput, b.lastOutput) && a.stage == b.stage && a.P == b.P &&
           a.M == b.M && a.dR == 0.0f && a.P->levelModSource == 0 && a.mode == b.mode &&
           (a.V->gate != 0) == (b.V->gate != 0) && same(a.sampleRate, b.sampleRate) &&
           same(a.amplitude, b.amplitude) && same(a.unmodulatedLevel, b.unmodulatedLevel);
}

// What voice a's call left, given to its twin b: the values and the record's
// words the call wrote (the idle stage's end leaves the amplitude alone).
inline void Velorin_ADSR::copyRun(const Run& a, Run& b) {
    // A call's values come in whole groups of four: copied as vectors, not
    // through the library's copy, whose call costs more than the copy.
    float* const to = b.firstValue;
    const float* const from = a.firstValue;
    if (a.n == 4) {
        // A whole pass, the common case: no loop to run.
        OX_Vec4::store(to, OX_Vec4::load(from));
        OX_Vec4::store(to + 4, OX_Vec4::load(from + 4));
        OX_Vec4::store(to + 8, OX_Vec4::load(from + 8));
        OX_Vec4::store(to + 12, OX_Vec4::load(from + 12));
    } else {
        for (int32_t i = 0; i < 4 * a.n; i += 4) OX_Vec4::store(to + i, OX_Vec4::load(from + i));
    }
    Voice* V = b.V;
    const Voice* A = a.V;
    V->stage = A->stage;
    V->level = A->level;
    V->output = A->output;
    if (!a.endedIdle) V->amplitude = A->amplitude;
    V->fresh = 0;
}

[[gnu::always_inline]] inline bool Velorin_ADSR::beginChunk(Run& r, int32_t k) {
    Voice* V = r.V;
    r.values = modulationChunk(r.g, r.own, k);
    if (r.stage == kIdle) {
        // The release ran out: the rest of the span is silent.
        // Storing the idle stage (and the level it ended at) keeps the
        // next call from replaying the end of the release.
        std::memset(r.values, 0, sizeof(float) * size_t(4 * (r.k0 + r.n - k)));
        r.endedIdle = true;
        V->stage = kIdle;
        V->level = r.level;
        V->output = 0.0f;
        V->fresh = 0;
        return false;
    }
    const Parameters* P = r.P;
    if (r.stage != r.settingStage) {
        r.s = r.shared->setting(r.stage, r.memo);
        r.settingStage = r.stage;
        r.timed = false;
    }
    // A steady time gives the same coefficient at every chunk of a stage
    // (the memo would answer it), so it is looked up once.
    if (!(r.steadyTime && r.timed)) {
        // Without rate modulation the factor is 2^0 = 1 exactly (a zero depth
        // makes any input 0 or NaN, which counts as 0).
        double t = r.s.base;
        bool again = false;
        if (r.dR != 0.0f) {
            // A rate input that holds its bits (a key or velocity source,
            // a resting modulator) gives the stage the same time as at the
            // last chunk, so the same coefficient: the memo holds it already.
            const float in = r.input(P->rateModSource, k);
            const uint32_t bits = std::bit_cast<uint32_t>(in);
            again = r.timed && !P->snappy && bits == r.rateInput;
            r.rateInput = bits;
            if (!again) t *= double(safeExp2(in * r.dR));
        }
        if (!again) {
            if (P->snappy) t *= 3.0 * double(safeExp2(-4.0f * r.lastOutput));
            CoefficientMemo* const memo = r.memo;
            if (memo && memo->time == t && memo->sampleRate == r.sampleRate) {
                r.c = memo->coefficient;
            } else {
                r.c = coefficient(t, r.sampleRate);
                if (memo) {
                    memo->time = t;
                    memo->coefficient = r.c;
                    memo->sampleRate = r.sampleRate;
                }
            }
            r.timed = true;
        }
    }
    const float levelTarget =
        P->levelModSource == 0 ? r.unmodulatedLevel : 0.01f * (r.input(P->levelModSource, k) * r.dL + r.gain - r.dL);
    r.step = (levelTarget - r.amplitude) * 0.25f;
    r.clampHigh = r.stage == kAttackStage || r.stage == kSustainStage;
    // A level that one step leaves with the same bits stays there while
    // the stage and its coefficient hold (a reached sustain): the rest of
    // its steps would give the same bits again, so they are skipped.
    if (r.held && (std::bit_cast<uint64_t>(r.c) != std::bit_cast<uint64_t>(r.heldCoefficient) || r.stage != r.heldStage))
        r.held = false;
    r.heldCoefficient = r.c;
    r.heldStage = r.stage;
    if (k == r.k0 && steadySustain(r)) {
        endRun(r);
        return false;
    }
    return true;
}

// A held sustain writes one value for the whole call: the level sits where
// one step leaves its bits, the amplitude on its target (a step of +0), the
// coefficient and target hold (no rate or level input, no snappy mode) and
// the stage follows itself (not the loop mode). Each of the call's steps
// would give the same bits, so the span is filled at once.
[[gnu::always_inline]] inline bool Velorin_ADSR::steadySustain(Run& r) {
    if (r.stage != kSustainStage || r.mode == kLoop || !r.steadyTime || r.P->levelModSource != 0) return false;
    // amplitude + (+0) keeps the amplitude's bits unless it is -0.
    if (std::bit_cast<uint32_t>(r.step) != 0u || std::bit_cast<uint32_t>(r.amplitude) == 0x80000000u) return false;
    const float target = r.s.target;
    const float next = limit(float((double(r.level) - target) * r.c + target), 0.0f, 100.0f);
    if (std::bit_cast<uint32_t>(next) != std::bit_cast<uint32_t>(r.level)) return false;
    const float value = r.amplitude * r.level;
    const OX_Vec4::F4 v = OX_Vec4::splat(value);
    for (int32_t i = 0; i < 4 * r.n; i += 4) OX_Vec4::store(r.values + i, v);
    r.lastOutput = value;
    return true;
}

// The chunk's four values of one voice, with its running values in
// registers.
inline void Velorin_ADSR::stepChunk(Run& r) {
    float level = r.level, amplitude = r.amplitude;
    bool held = r.held;
    const float step = r.step, target = r.s.target;
    const double c = r.c;
    const bool clampHigh = r.clampHigh;
    float* const values = r.values;
#pragma GCC unroll 4
    for (int32_t j = 0; j < 4; ++j) {
        if (!held) {
            const float before = level;
            level = float((double(level) - target) * c + target);
            level = clampHigh ? limit(level, 0.0f, 100.0f) : floorAtZero(level);
            held = std::bit_cast<uint32_t>(level) == std::bit_cast<uint32_t>(before);
        }
        amplitude += step;
        values[j] = amplitude * level;
    }
    r.level = level;
    r.amplitude = amplitude;
    r.held = held;
}

[[gnu::always_inline]] inline void Velorin_ADSR::endChunk(Run& r) {
    r.lastOutput = r.values[3];
    if (r.level <= r.s.low || (r.clampHigh && r.level >= r.s.high)) {
        const int32_t next = nextStage(r.stage, r.mode, r.P, r.M->gatedByKey, r.V->gate != 0);
        // A stage that follows itself (sustain outside loop mode) keeps
        // its knob and target; only its thresholds open. A new stage
        // takes its setting at the next chunk.
        r.s.low = 0.0f;
        r.s.high = 100.0f;
        r.stage = next;
    }
}

inline void Velorin_ADSR::endRun(Run& r) {
    Voice* V = r.V;
    V->stage = r.stage;
    V->level = r.level;
    V->output = r.lastOutput;
    V->amplitude = r.amplitude;
    V->fresh = 0;
}

void Velorin_ADSR::processEnvelope(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    Run r;
    Shared shared;
    const int32_t k0 = *firstChunk, n = *chunkCount;
    if (!beginRun(r, k0, n, entry, g, shared)) return;
    for (int32_t k = k0; k < k0 + n; ++k) {
        if (!beginChunk(r, k)) return;
        stepChunk(r);
        endChunk(r);
    }
    endRun(r);
}

void Velorin_ADSR::processEnvelopeGroup(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                                        OX_Globals* const* globals, int32_t count) {
    // Each voice takes the same steps in the same order as alone; the
    // voices' steps only alternate, so that their dependent chains overlap.
    // A batch takes a whole group of the voice circuit (up to 16 voices), so
    // that a twin finds its first voice whatever batch it would fall in.
    constexpr int32_t kBatch = 16;
    const int32_t k0 = *firstChunk, n = *chunkCount;
    // The range every voice's call would turn away, turned away once.
    if (!validChunkRange(k0, n) || n == 0) return;
    Shared shared;
    for (int32_t base = 0; base < count; base += kBatch) {
        Run runs[kBatch];
        int32_t started = 0;
        // A voice whose call would repeat an earlier voice's steps bit for
        // bit (a twin) takes that voice's values and end instead. The others
        // step, listed once so that the chunk loop passes over twins and
        // ended voices without asking. A twin is known by its record before
        // its set-up is made (sameStart), which it then needs no more; a
        // voice that is not known so is set up and compared in full.
        // (Two stepping voices are never twins of each other, so a voice is
        // the twin of one of them at most: the newest is asked first, as a
        // key's stacked voices come one after the other.)
        int32_t twinOf[kBatch];
        int32_t stepping[kBatch];
        int32_t steppingCount = 0;
        for (int32_t i = base; i < count && i < base + kBatch; ++i) {
            if (!entries[i] || !globals[i]) continue;
            Run& r = runs[started];
            float velocity;
            if (!enterRun(r, k0, n, entries[i], globals[i], velocity)) continue;
            int32_t twin = -1;
            for (int32_t s = steppingCount - 1; s >= 0 && twin < 0; --s)
                if (sameStart(runs[stepping[s]], r)) twin = stepping[s];
            if (twin < 0) {
                fillRun(r, velocity, shared);
                for (int32_t s = steppingCount - 1; s >= 0 && twin < 0; --s)
                    if (sameRun(runs[stepping[s]], r)) twin = stepping[s];
            }
            twinOf[started] = twin;
            if (twin < 0) stepping[steppingCount++] = started;
            ++started;
        }
        bool ended[kBatch] = {};
        if (steppingCount == 1) {
            // One voice steps (the others, if any, are its twins): its
            // chunks one after the other, with no list to keep.
            const int32_t only = stepping[0];
            Run& r = runs[only];
            for (int32_t k = k0; k < k0 + n; ++k) {
                if (!beginChunk(r, k)) {
                    ended[only] = true;
                    break;
                }
                stepChunk(r);
                endChunk(r);
            }
            steppingCount = 0;
        }
        for (int32_t k = k0; k < k0 + n && steppingCount > 0; ++k) {
            int32_t kept = 0;
            for (int32_t s = 0; s < steppingCount; ++s) {
                Run& r = runs[stepping[s]];
                if (!beginChunk(r, k)) {
                    ended[stepping[s]] = true;
                    continue;
                }
                stepChunk(r);
                endChunk(r);
                stepping[kept++] = stepping[s];
            }
            steppingCount = kept;
        }
        // A twin's voice comes before it, so its end is made by the time
        // the twin takes it.
        for (int32_t i = 0; i < started; ++i) {
            if (twinOf[i] >= 0)
                copyRun(runs[twinOf[i]], runs[i]);
            else if (!ended[i])
                endRun(runs[i]);
        }
    }
}
