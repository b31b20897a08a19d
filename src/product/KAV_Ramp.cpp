#include "product/KAV_Ramp.h"

#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ObjectLibrary/OX_ModSourceKit.h"
#include "ObjectLibrary/OX_ModuleKit.h"
#include "OrvexFrame/dsp/OX_Vec4.h"

using namespace OX_ModuleKit;
using namespace OX_ModSourceKit;

namespace {

constexpr ParameterTable<KAV_Ramp::kParameterCount> kParameters = [] {
    ParameterTable<KAV_Ramp::kParameterCount> t{};
    t[KAV_Ramp::kUp] = floatParameter("Up", "Up", 0, 100, 0);
    t[KAV_Ramp::kHold] = floatParameter("Hold", "Hold", 0, 100, 0);
    t[KAV_Ramp::kDown] = floatParameter("Down", "Down", 0, 100, 50);
    t[KAV_Ramp::kRest] = floatParameter("Rest", "Rest", 0, 100, 100);
    t[KAV_Ramp::kClock] = intParameter("Clock", "ClockMode", 0, 3, 0, kProcessMode);
    return t;
}();
static_assert(isCompleteTable(kParameters));

const OX_String32 kClockNames[4] = {"0-20 sec", "1/4 sync", "1/1 sync", "4/1 sync"};

// Start level of each stage (each ends where the next starts).
constexpr float kStartLevel[4] = {0.0f, 1.0f, 1.0f, 0.0f};

int32_t firstStage(const KAV_Ramp::Parameters* P) {
    if (P->up > 0.0f) return KAV_Ramp::kUpStage;
    if (P->hold > 0.0f) return KAV_Ramp::kHoldStage;
    return KAV_Ramp::kDownStage;
}

KAV_Ramp::Voice restingVoice() { return KAV_Ramp::Voice{0.0f, 0.0f, 0.0, KAV_Ramp::kRestStage, 0, 0.0}; }

// The position's clamp to 0..1 as the C library's fmin(fmax(x, 0.0), 1.0)
// gives it here, without its two calls at every value: x above zero else +0
// (a NaN and a -0 included), then x below one else 1.
inline double unitClamp(double x) {
    const double above = x > 0.0 ? x : 0.0;
    return above < 1.0 ? above : 1.0;
}

// The clamp's upper half, x below one else 1, for an x that is no NaN:
// the scalar minimum's answer with the bound second.
[[gnu::always_inline]] inline double belowOne(double x) {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(x), _mm_set_sd(1.0)));
#else
    return x < 1.0 ? x : 1.0;
#endif
}

// A chunk's four values of `stage` from `position` on. Each value is
// start + (end - start) p for the stage's levels and a position p in +0..1,
// which comes down to p rising, 1 - p falling and the level itself held
// (1 p and 0 + p are p, 1 + -p is 1 - p, 0 p is +0): the same bits without
// a product and a sum per value. kFloor false: the position is at least
// -0 and the step +0..+inf, so that each sum is +0 or above and no NaN and
// the clamp's lower half keeps it as it is.
template <bool kFloor>
[[gnu::always_inline]] inline void chunkValues(float* values, double& position, double step, int32_t stage,
                                               float start) {
    auto next = [&position, step] {
        position = kFloor ? unitClamp(position + step) : belowOne(position + step);
        return position;
    };
    switch (stage) {
        case KAV_Ramp::kUpStage:
#pragma GCC unroll 4
            for (int32_t j = 0; j < 4; ++j) values[j] = float(next());
            break;
        case KAV_Ramp::kDownStage:
#pragma GCC unroll 4
            for (int32_t j = 0; j < 4; ++j) values[j] = float(1.0 - next());
            break;
        default:
#pragma GCC unroll 4
            for (int32_t j = 0; j < 4; ++j) {
                next();
                values[j] = start;
            }
            break;
    }
}

float knobOf(const KAV_Ramp::Parameters* P, int32_t stage) {
    const float knob = stage == 0 ? P->up : stage == 1 ? P->hold : stage == 2 ? P->down : P->rest;
    return limit(finiteOr(knob, 0.0f), 0.0f, 100.0f);
}

}  // namespace

KAV_Ramp::KAV_Ramp(OX_EngineServices* owner, const char* text) : OX_AudioObject(owner, text) {
    setLayout(modulationSourceOnly | takesGateEvents, kParameterCount, 0, 1, 1);
    OX_STD::sprintf(label, "Ramp");
}

KAV_Ramp::~KAV_Ramp() = default;

const ParamInfo* KAV_Ramp::getParameterInfo(int32_t index) {
    return index >= 0 && index < kParameterCount ? &kParameters[index] : nullptr;
}

int32_t KAV_Ramp::getValueNames(int32_t index, const OX_String32** names) {
    if (names) *names = index == kClock ? kClockNames : nullptr;
    return index == kClock ? 4 : 0;
}

void* KAV_Ramp::getParameterPointer(int32_t index) { return parameterAddress(instanceState, index, kParameterCount); }

OX_ProcessFunction KAV_Ramp::getProcessFunction(OX_Globals*) {
    const Parameters* P = params();
    return P && P->clock != kSeconds ? &KAV_Ramp::processSynced : &KAV_Ramp::processFree;
}

void KAV_Ramp::stateReady() {
    // Every voice starts fresh: at rest and silent until its next note (a
    // record left as it was would replay a stale ramp, and a fresh zero
    // record would start rising without a note).
    for (int32_t v = 0; v < voiceRecordCount(this); ++v)
        if (auto* R = static_cast<Voice*>(recordOfVoice(this, v))) *R = restingVoice();
}

void KAV_Ramp::getModSourceName(int32_t output, OX_ModSourceName* record) {
    OX_AudioObject::getModSourceName(output, record);
    if (!record) return;
    record->flags = 0x90002;
    record->outputCount = 1;
}

void KAV_Ramp::initState(OX_Globals*) {
    if (Parameters* P = params()) P->outputIndex = getFirstModSource();
    // The first record (copied to every voice) rests silently until a note:
    // with the default "Rest" of 100 it reports itself inactive.
    if (auto* R = static_cast<Voice*>(recordOfVoice(this, 0))) *R = restingVoice();
}

void KAV_Ramp::receiveGateFields(int32_t* voice, int32_t* gateType, float*, float*, OX_Globals*) {
    if (voice && gateType) handleGate(*voice, *gateType);
}

void KAV_Ramp::handleGate(int32_t voice, int32_t gateState) {
    if (gateState != kGateOn) return;
    auto* R = static_cast<Voice*>(recordOfVoice(this, voice));
    const Parameters* P = params();
    if (!R || !P) return;
    R->stage = firstStage(P);
    R->position = 0.0;
    R->clock = 0.0;
}

double KAV_Ramp::stageStep(float knob, int32_t mode, double samplePeriod, double tempo) {
    if (mode == kSeconds) {
        const double t = std::exp2(0.11 * double(knob)) * 0.01 - 0.01;
        return t > 0.0 ? 4.0 * samplePeriod / t : double(0.275f);
    }
    // A stage of 0 gives an infinite step: it completes at its first value.
    const double beats = double(knob) * 60.0 * 0.01;
    const double scale = mode == kQuarterSync ? 4.0 : mode == kWholeSync ? 1.0 : 0.25;
    return beats > 0.0 ? scale * samplePeriod * tempo / beats : HUGE_VAL;
}

void KAV_Ramp::processFree(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    run(firstChunk, chunkCount, entry, g, false);
}

void KAV_Ramp::processSynced(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    run(firstChunk, chunkCount, entry, g, true);
}

OX_AudioObject::RestKind KAV_Ramp::restKind(OX_ModuleEntry* entry, OX_Globals* g) {
    const auto* P = static_cast<const Parameters*>(entry->parameters);
    const auto* R = static_cast<const Voice*>(entry->staticRecord);
    if (!P || !R || P->outputIndex < 0 || P->outputIndex >= g->numSecondOutputs) return kAwake;
    if (R->stage > kDownStage && P->rest == 100.0f) return kStill;
    const bool past = entry->processFunction == &processFree && (R->stage < kUpStage || R->stage > kRestStage) &&
                      std::isfinite(R->position);
    return past ? kStill : kMoving;
}

void KAV_Ramp::rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    entry->processFunction(&firstChunk, &chunkCount, entry, globals);
}

void KAV_Ramp::run(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g, bool synced) {
    const int32_t k0 = *firstChunk, n = *chunkCount;
    if (!validChunkRange(k0, n)) return;
    auto* P = static_cast<Parameters*>(entry->parameters);
    auto* R = static_cast<Voice*>(entry->staticRecord);
    const int32_t o = P->outputIndex;
    if (o < 0 || o >= g->numSecondOutputs) return;
    float* out = modulationChunk(g, o, k0);

    // 1. At rest with "Rest" at its maximum the ramp is silent until a note.
    if (R->stage > kDownStage && P->rest == 100.0f) {
        // writeSilentModulation's silence, in the call's (at most four)
        // groups of four stored at once: most voices of most patches rest
        // so at every call, where a library call costs more than the stores.
        const OX_Vec4::F4 zero = OX_Vec4::splat(0.0f);
        for (int32_t i = 0; i < 4 * n; i += 4) OX_Vec4::store(out + i, zero);
        activityWord(g, o) = 0;
        return;
    }
    activityWord(g, o) = 1;
    const int32_t mode = synced ? (P->clock < 1 ? 1 : (P->clock > 3 ? 3 : P->clock)) : kSeconds;
    const double period = usableSampleRate(g->sampleRate) ? 1.0 / double(g->sampleRate) : 1.0 / 48000.0;
    const double tempo = std::isfinite(g->swingTempo) && g->swingTempo >= 1.0 ? g->swingTempo : 120.0;

    // The loop clock of the synced modes: G units per loop, 100 units per
    // beat in quarter mode. It steps by a fixed amount per chunk, so the
    // loop keeps time whatever the host's block splitting.
    double loop = 0.0, clockStep = 0.0;
    if (synced) {
        if (R->clock == 0.0) R->clock = 1e-14;
        loop = double(knobOf(P, 0) + knobOf(P, 1) + knobOf(P, 2) + knobOf(P, 3));
        if (mode == kWholeSync) loop *= 4.0;
        if (mode == kFourWholeSync) loop *= 16.0;
        clockStep = double(kMaxChunks) * 4.0 * 100.0 * period * tempo / 60.0;
        if (!std::isfinite(R->clock) || R->clock < 0.0) R->clock = 1e-14;
    }

    const int32_t voice = voiceOf(entry);
    auto* const module = static_cast<KAV_Ramp*>(entry->module);
    StepMemo* const memo = module && voice >= 0 && voice < kMemoVoices ? &module->memo[voice] : nullptr;
    int32_t settingStage = -1;
    double step = 0.0;
    float start = 0.0f;
    bool floorless = false;
    double position = finiteOr(R->position, 0.0);
    for (int32_t k = 0; k < n; ++k) {
        float* values = out + 4 * k;
        if (synced && loop > 0.0) {
            R->clock += clockStep;
            if (R->clock >= loop) {
                R->clock -= loop;
                if (R->clock >= loop) R->clock = std::fmod(R->clock, loop);
                R->stage = firstStage(P);
                position = 0.0;
                settingStage = -1;
            }
        }
        if (R->stage != settingStage) {
            if (R->stage < kUpStage || R->stage > kRestStage) {
                std::memset(values, 0, sizeof(float) * size_t(4 * (n - k)));
                R->position = position;
                return;
            }
            start = kStartLevel[R->stage];
            const float knob = knobOf(P, R->stage);
            if (memo && memo->knob == knob && memo->mode == mode && memo->period == period && memo->tempo == tempo) {
                step = memo->step;
            } else {
                step = stageStep(knob, mode, period, tempo);
                if (memo) *memo = {knob, mode, period, tempo, step};
            }
            settingStage = R->stage;
            // (Past a stage's values the position lies in 0..1.)
            floorless = position >= 0.0 && std::bit_cast<uint64_t>(step) <= std::bit_cast<uint64_t>(HUGE_VAL);
        }
        if (floorless)
            chunkValues<false>(values, position, step, settingStage, start);
        else
            chunkValues<true>(values, position, step, settingStage, start);
        R->value = values[3];
        if (position >= 1.0) {
            position = 0.0;
            R->stage = R->stage >= kRestStage ? kUpStage : R->stage + 1;
        }
    }
    R->position = position;
}
