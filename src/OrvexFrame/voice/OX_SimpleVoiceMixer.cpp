#include "OrvexFrame/voice/OX_SimpleVoiceMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/dsp/OX_CpuFeatures.h"
#include "OrvexFrame/dsp/OX_Vec4.h"

namespace {

ParamInfo* mixerParameters() {
    static ParamInfo table[OX_SimpleVoiceMixer::kParameters] = {
        ParamInfo("Pan", "Pan", ParamInfo::kContinuous, kConvGeneric, -100, 100, 0).withFlags(0x0F),
        ParamInfo("Vol", "Volume", ParamInfo::kContinuous, kConvGeneric, 0, 100, 30).withFlags(0x0F),
        ParamInfo("Gate", "Gate", ParamInfo::kInteger, kConvGeneric, 0, 0, 0).withFlags(0x10110),
        ParamInfo("VCA", "VCA", ParamInfo::kInteger, kConvGeneric, 0, 0, 0).withFlags(0x500010),
        ParamInfo("ModSrc", "Modulation", ParamInfo::kInteger, kConvGeneric, 0, 0, 0).withFlags(0x10),
        ParamInfo("ModDpt", "ModDepth", ParamInfo::kContinuous, kConvGeneric, -100, 100, 0).withFlags(0x0F),
        ParamInfo("PanSrc", "PanModulation", ParamInfo::kInteger, kConvGeneric, 0, 0, 0).withFlags(0x10),
        ParamInfo("PanDpt", "PanModDepth", ParamInfo::kContinuous, kConvGeneric, -100, 100, 0).withFlags(0x0F),
        ParamInfo("AttS", "AttackSmooth", ParamInfo::kInteger, kConvGeneric, 0, 1, 1),
    };
    return table;
}

const OX_String32 kAttackNames[2] = {"off", "on"};

// The value of modulation buffer `source` at position `index`; 0 outside.
float modValue(const OX_Globals* g, int32_t source, int32_t index) {
    if (!g->secondOutputBuffers || source < 0 || source >= g->numSecondOutputs) return 0.0f;
    return g->secondOutputBuffers[16 * source + index];
}

// What a source outside the modulation lanes reads: zeros.
alignas(16) const float kSilentLane[16] = {};

// Whether adding `step` leaves `value` exactly as it is (bit for bit, so a
// -0 that would turn +0 does not count; nor does a NaN).
inline bool unchangedBy(float value, float step) {
    const float next = value + step;
    return std::memcmp(&next, &value, sizeof next) == 0 && next == next;
}

// left[s] = (gainLeft += stepLeft) and right[s] = (gainRight += stepRight)
// for s = 0 .. count - 1 (a whole number of fours), the sums carried in the
// gains. The two serial sums run side by side in two lanes of one vector:
// each lane adds as a lone float would, so every value keeps its bits, and
// four steps at a time are turned from lanes into the two rows.
inline void runningSums(float* left, float* right, float& gainLeft, float stepLeft, float& gainRight, float stepRight,
                        int32_t count) {
    using OX_Vec4::F4;
    const F4 step{stepLeft, stepRight, 0.0f, 0.0f};
    F4 sum{gainLeft, gainRight, 0.0f, 0.0f};
    for (int32_t s = 0; s < count; s += 4) {
        const F4 a = sum + step;
        const F4 b = a + step;
        const F4 c = b + step;
        const F4 d = c + step;
        const F4 ab = __builtin_shufflevector(a, b, 0, 4, 1, 5);
        const F4 cd = __builtin_shufflevector(c, d, 0, 4, 1, 5);
        OX_Vec4::store(left + s, __builtin_shufflevector(ab, cd, 0, 1, 4, 5));
        OX_Vec4::store(right + s, __builtin_shufflevector(ab, cd, 2, 3, 6, 7));
        sum = d;
    }
    gainLeft = sum[0];
    gainRight = sum[1];
}

// Rows become columns: a[i], b[i], c[i], d[i] end in row i.
inline void transpose(OX_Vec4::F4& a, OX_Vec4::F4& b, OX_Vec4::F4& c, OX_Vec4::F4& d) {
    const OX_Vec4::F4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const OX_Vec4::F4 ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const OX_Vec4::F4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const OX_Vec4::F4 cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

OX_SimpleVoiceMixer::VoiceRecord* voiceRecordOf(OX_AudioObject* mixer, int32_t voice) {
    auto* base = static_cast<uint8_t*>(mixer->getStaticState());
    if (!base || voice < 0 || voice >= mixer->getVoiceCount()) return nullptr;
    const int32_t step = mixer->getVoiceCount() > 1 ? (mixer->getVoiceStride() & ~3) : 0;
    return reinterpret_cast<OX_SimpleVoiceMixer::VoiceRecord*>(base + static_cast<ptrdiff_t>(voice) * step);
}

}  // namespace

OX_SimpleVoiceMixer::OX_SimpleVoiceMixer(OX_EngineServices* owner, const char* text, int32_t inputs, int32_t row)
    : OX_AudioObject(owner, text), numInputChannels(inputs == 2 ? 2 : 1), outputRow(row) {
    for (VoiceIdentity& identity : voiceIdentity) identity = {-1, -1, -1};
    setLayout(takesMidiEvents | takesGateEvents | perChannelInstances, kParameters, numInputChannels, 0, 0);
    inputRowOffset = 0;
    linkedMixer = nullptr;
    setPanDepthIsPan(false);
}

OX_SimpleVoiceMixer::~OX_SimpleVoiceMixer() = default;

const ParamInfo* OX_SimpleVoiceMixer::getParameterInfo(int32_t index) {
    return index >= 0 && index < kParameters ? &mixerParameters()[index] : nullptr;
}

int32_t OX_SimpleVoiceMixer::getValueNames(int32_t index, const OX_String32** names) {
    if (names) *names = index == 8 ? kAttackNames : nullptr;
    return index == 8 ? 2 : 0;
}

void* OX_SimpleVoiceMixer::getParameterPointer(int32_t index) {
    Parameters* p = getParameters();
    if (!p || index < 0 || index > 8) return nullptr;
    if (index == 8) return &p->attackSmooth;
    return reinterpret_cast<int32_t*>(p) + index;
}

void OX_SimpleVoiceMixer::parameterChanged(int32_t* index, float* value, float*) {
    Parameters* p = getParameters();
    if (!index || !value || !p || !std::isfinite(*value)) return;
    const int32_t rounded = static_cast<int32_t>(std::lround(*value));
    switch (*index) {
        case 2: p->gate = rounded; break;
        case 3: p->vca = rounded; break;
        case 4: p->modSource = rounded; break;
        default: break;
    }
}

OX_ProcessFunction OX_SimpleVoiceMixer::getProcessFunction(OX_Globals*) {
    return numInputChannels == 2 ? &process<2> : &process<1>;
}

OX_GroupProcessFunction OX_SimpleVoiceMixer::getGroupProcessFunction(OX_ProcessFunction single) {
    if (single == &process<1>) return &processGroup<1>;
    if (single == &process<2>) return &processGroup<2>;
    return nullptr;
}

void OX_SimpleVoiceMixer::stateReady() {
    for (int32_t v = 0; v < getVoiceCount(); ++v)
        if (VoiceRecord* record = voiceRecordOf(this, v)) {
            record->resetPending = 1;
            record->fadeChunks = 0;
        }
    panExpressions.clear();
    volumeExpressions.clear();
    panExpressions.setDefault(0.5);
    volumeExpressions.setDefault(1.0);
}

void OX_SimpleVoiceMixer::initState(OX_Globals*) {
    if (auto* record = static_cast<VoiceRecord*>(staticState)) record->resetPending = 1;
    Parameters* p = getParameters();
    if (!p) return;
    p->volume = mixerParameters()[1].defaultValue;
    p->attackSmooth = 1;
    p->outputRow = outputRow;
    p->numChannels = numChannels;
    p->inputRowOffset = inputRowOffset;
    p->panDepthIsPan = panDepthIsPan;
}

bool OX_SimpleVoiceMixer::receiveEvent(OX_MidiEvent* event, int32_t) {
    if (!event) return false;
    const OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    const uint64_t now = globals ? static_cast<uint64_t>(globals->chunkCounter) : 0;
    if (event->type == OXET_NoteExpression_Volume) {
        volumeExpressions.setValue(event->note, event->channel, event->noteId, now, event->preciseValue);
        return true;
    }
    if (event->type == OXET_NoteExpression_Pan) {
        panExpressions.setValue(event->note, event->channel, event->noteId, now, event->preciseValue);
        return true;
    }
    return false;
}

void OX_SimpleVoiceMixer::receiveGateFields(int32_t* voice, int32_t* gateType, float*, float*, OX_Globals*) {
    if (!voice || !gateType) return;
    VoiceRecord* record = voiceRecordOf(this, *voice);
    if (!record) return;
    if (*gateType == OX_GateEvent::kNoteOn) {
        record->resetPending = 1;
        record->fadeChunks = 0;
    } else if (*gateType == OX_GateEvent::kFastRelease) {
        record->fadeChunks = kFastReleaseChunks;
        record->fadeLevel = 1.0f;
    }
}

bool OX_SimpleVoiceMixer::receiveGate(OX_GateEvent* gate, OX_Globals* globals) {
    if (!gate) return false;
    if (gate->gateType == OX_GateEvent::kNoteOn || gate->gateType == OX_GateEvent::kNoteOnContinue ||
        gate->gateType == OX_GateEvent::kLegatoMove)
        voiceIdentity[gate->voice & (kMaxVoices - 1)] = {gate->key, gate->channel, gate->noteId};
    int32_t voice = gate->voice;
    int32_t type = gate->gateType;
    receiveGateFields(&voice, &type, nullptr, nullptr, globals);
    return true;
}

void OX_SimpleVoiceMixer::linkTo(int32_t rowOffset, OX_SimpleVoiceMixer* mixer) {
    inputRowOffset = rowOffset;
    linkedMixer = mixer;
    if (Parameters* p = getParameters()) p->inputRowOffset = rowOffset;
}

OX_SimpleVoiceMixer::Parameters* OX_SimpleVoiceMixer::getLinkedParameters() const {
    return linkedMixer ? linkedMixer->getParameters() : nullptr;
}

bool OX_SimpleVoiceMixer::isAttackSmoothingOn() const {
    const Parameters* p = linkedMixer ? getLinkedParameters() : getParameters();
    return p && p->attackSmooth != 0;
}

// One voice's call, kept between its steps so that the level chains of
// several voices can advance side by side.
struct OX_SimpleVoiceMixer::Call {
    VoiceRecord* record;
    float* in[2];
    float* outLeft;
    float* outRight;
    int32_t points;
    int32_t samples;
    bool fadeIn;
    float stepLeft, stepRight;
    float level;
    float depthNow;
    alignas(16) float target[16];
    alignas(16) float levelAt[64];
};

// Where a voice's call reads and writes, as places in its globals' rows and
// lanes, with the sizes of the globals it was made for: the same for every
// voice whose globals have those sizes. Left unset until layoutOf fills it
// (a voice that takes the group's never pays for setting its own).
struct OX_SimpleVoiceMixer::Layout {
    int32_t rows;
    int32_t secondOutputs;
    int32_t modSources;
    const int32_t* selectors;
    bool lanes;  // whether the globals have modulation lanes at all
    int32_t inputChannel;
    int32_t envelope;
    bool envelopeReports;  // a lane whose activity is reported
    int32_t envelopeAt;    // the call's first envelope value; -1: zeros
    int32_t modulationAt;
    bool rowsFit;
    int32_t in0At, in1At, outAt;  // the call's first sample in the rows

    bool fits(const OX_ModuleEntry* entry, const OX_Globals* g) const {
        return g->numChannelWorkBuffers == rows && g->numSecondOutputs == secondOutputs &&
               g->numModSources == modSources && g->sourceSelectorTable == selectors &&
               (g->secondOutputBuffers != nullptr) == lanes && entry->inputChannel == inputChannel;
    }
};

// What the voices of a group share: the gains their pan and volume ask for
// when neither a modulation value nor a note's expression moves them (a
// fixed pan, empty expression tables), the depth, and the layout of globals
// like the first voice's. `mixer` null: nothing.
struct OX_SimpleVoiceMixer::Shared {
    const OX_SimpleVoiceMixer* mixer = nullptr;
    const Parameters* p = nullptr;
    bool gains = false;
    float targetLeft = 0.0f, targetRight = 0.0f;
    float depth = 0.0f;
    Layout layout;  // set with `mixer`
};

template <int Channels>
[[gnu::always_inline]] inline OX_SimpleVoiceMixer::Layout OX_SimpleVoiceMixer::layoutOf(const Parameters* p,
                                                                                        const OX_ModuleEntry* entry,
                                                                                        const OX_Globals* g, int32_t c) {
    Layout L;
    L.rows = g->numChannelWorkBuffers;
    L.secondOutputs = g->numSecondOutputs;
    L.modSources = g->numModSources;
    L.selectors = g->sourceSelectorTable;
    L.lanes = g->secondOutputBuffers != nullptr;
    L.inputChannel = entry->inputChannel;
    const int32_t i0 = 4 * c;
    int32_t envelope = p->vca;
    if (g->sourceSelectorTable) envelope = p->vca >= 0 && p->vca < g->numModSources ? g->sourceSelectorTable[p->vca] : -1;
    L.envelope = envelope;
    L.envelopeReports = envelope >= 0 && envelope < g->numSecondOutputs;
    // A source outside the lanes reads as zeros.
    const auto at = [&](int32_t source) {
        return L.lanes && source >= 0 && source < L.secondOutputs ? 16 * source + i0 : -1;
    };
    L.envelopeAt = at(envelope);
    L.modulationAt = at(p->modSource);
    const int32_t inputRow = p->inputRowOffset + entry->inputChannel;
    L.rowsFit = !(inputRow < 0 || inputRow + Channels > L.rows || p->outputRow < 0 || p->outputRow + 2 > L.rows);
    L.in0At = 64 * inputRow + 16 * c;
    L.in1At = 64 * (inputRow + Channels - 1) + 16 * c;
    L.outAt = 64 * p->outputRow + 16 * c;
    return L;
}

// Steps 1 to 4: the gains the voice's pan and volume ask for.
[[gnu::always_inline]] inline void OX_SimpleVoiceMixer::targetGains(OX_SimpleVoiceMixer* mixer, const Parameters* p,
                                                                    const OX_ModuleEntry* entry, const OX_Globals* g,
                                                                    int32_t i0, float& targetLeft, float& targetRight) {
    // 1.
    const VoiceIdentity& id = mixer->voiceIdentity[entry->modulationTag & (kMaxVoices - 1)];
    const uint64_t now = static_cast<uint64_t>(g->chunkCounter);
    // An empty table answers its default (what a lookup would).
    ExpressionHandler& pans = mixer->panExpressions;
    ExpressionHandler& volumes = mixer->volumeExpressions;
    const double panExpr = pans.getCount() == 0 ? pans.getDefault() : pans.getValue(id.key, id.channel, id.noteId, now);
    const double volExpr =
        volumes.getCount() == 0 ? volumes.getDefault() : volumes.getValue(id.key, id.channel, id.noteId, now);

    // 2. Pan position.
    float position = p->panDepthIsPan && p->panSource == 0 ? p->panDepth
                                                           : p->pan + p->panDepth * modValue(g, p->panSource, i0);
    position = std::clamp(position, -100.0f, 100.0f);
    float q = 0.5f + position / 200.0f;
    // 3. Pan expression: 0 hard left, 0.5 unchanged, 1 hard right.
    if (panExpr < 0.5) q = std::clamp(q * 2.0f * static_cast<float>(panExpr), 0.0f, 1.0f);
    float r = 1.0f - q;
    if (panExpr > 0.5) {
        r = std::clamp(r * 2.0f * (1.0f - static_cast<float>(panExpr)), 0.0f, 1.0f);
        q = 1.0f - r;
    }
    // 4.
    const float gain = static_cast<float>(volExpr) * p->volume / 100.0f;
    targetLeft = std::sqrt(r) * gain;
    targetRight = std::sqrt(q) * gain;
}

template <int Channels>
OX_SimpleVoiceMixer::Shared OX_SimpleVoiceMixer::sharedOf(const OX_ModuleEntry* entry, const OX_Globals* g, int32_t c) {
    Shared shared;
    auto* mixer = entry ? static_cast<OX_SimpleVoiceMixer*>(entry->module) : nullptr;
    const auto* p = entry ? static_cast<const Parameters*>(entry->parameters) : nullptr;
    if (!mixer || !p || !g) return shared;
    shared.mixer = mixer;
    shared.p = p;
    shared.depth = p->modDepth / 100.0f;
    shared.layout = layoutOf<Channels>(p, entry, g, c);
    // Neither a voice's modulation value nor its note's expression reaches
    // the gains: what the first voice gets, every voice gets.
    shared.gains = p->panDepthIsPan && p->panSource == 0 && mixer->panExpressions.getCount() == 0 &&
                   mixer->volumeExpressions.getCount() == 0;
    if (shared.gains) targetGains(mixer, p, entry, g, 4 * c, shared.targetLeft, shared.targetRight);
    return shared;
}

template <int Channels>
[[gnu::always_inline]] inline bool OX_SimpleVoiceMixer::beginCall(Call& k, int32_t c, int32_t n, OX_ModuleEntry* entry,
                                                                  OX_Globals* g, const Shared* shared) {
    auto* mixer = static_cast<OX_SimpleVoiceMixer*>(entry->module);
    auto* p = static_cast<Parameters*>(entry->parameters);
    auto* record = static_cast<VoiceRecord*>(entry->staticRecord);
    if (!mixer || !p || !record || !g || !g->channelWorkBuffers || n < 1 || c < 0 || c + n > 4) return false;
    const int32_t points = 4 * n;
    const int32_t samples = 16 * n;
    const int32_t i0 = 4 * c;

    // 1. to 4., and where the call reads and writes, or what the group
    // worked out once for its voices.
    const bool sharing = shared && shared->mixer == mixer && shared->p == p;
    float targetLeft;
    float targetRight;
    if (sharing && shared->gains) {
        targetLeft = shared->targetLeft;
        targetRight = shared->targetRight;
    } else {
        targetGains(mixer, p, entry, g, i0, targetLeft, targetRight);
    }
    const float depth = sharing ? shared->depth : p->modDepth / 100.0f;
    Layout own;
    const bool fits = sharing && shared->layout.fits(entry, g);
    if (!fits) own = layoutOf<Channels>(p, entry, g, c);
    const Layout& L = fits ? shared->layout : own;
    const int32_t envelope = L.envelope;
    const int32_t incoming = entry->state & OX_ModuleEntry::kEndOfSound;

    // 5.
    float stepLeft;
    float stepRight;
    float stepDepth = 0.0f;
    if (record->resetPending) {
        entry->state &= ~OX_ModuleEntry::kEndOfSound;
        record->gainLeft = record->gainRight = record->level = 0.0f;
        record->fadeChunks = 0;
        record->attackRamp = 0.0f;
        record->modDepthNow = depth;
        if (!mixer->isAttackSmoothingOn()) {
            record->gainLeft = targetLeft;
            record->gainRight = targetRight;
            record->level = (depth * modValue(g, p->modSource, i0) + 1.0f) * modValue(g, envelope, i0);
            record->attackRamp = 1.0f;
            stepLeft = stepRight = 0.0f;
        } else {
            stepLeft = targetLeft / static_cast<float>(samples);
            stepRight = targetRight / static_cast<float>(samples);
        }
    } else {
        stepLeft = (targetLeft - record->gainLeft) / static_cast<float>(samples);
        stepRight = (targetRight - record->gainRight) / static_cast<float>(samples);
        stepDepth = (depth - record->modDepthNow) / static_cast<float>(samples);
    }

    // 6. A linked mixer reports a voice finished only when the first did.
    bool check = true;
    if (p->inputRowOffset != 0) {
        check = incoming != 0;
        entry->state &= ~OX_ModuleEntry::kEndOfSound;
    }

    // 7. The envelope, faded out after a fast release. A source outside the
    // lanes reads as zeros.
    using OX_Vec4::F4;
    float* env = record->fadeBuffer;
    const float* envelopeLane = L.envelopeAt < 0 ? kSilentLane : g->secondOutputBuffers + L.envelopeAt;
    for (int32_t j = 0; j < points; j += 4) OX_Vec4::store(env + j, OX_Vec4::load(envelopeLane + j));
    if (record->fadeChunks > 0) {
        record->fadeChunks -= n;
        if (record->fadeChunks <= 0) {
            record->fadeChunks = 0;
            entry->state |= OX_ModuleEntry::kEndOfSound;
        }
        const float from = record->fadeLevel;
        const float to = std::max(0.0f, from - static_cast<float>(n) / static_cast<float>(kFastReleaseChunks));
        for (int32_t j = 0; j < points; ++j) {
            const float fade = from + (to - from) * static_cast<float>(j + 1) / static_cast<float>(points);
            env[j] *= fade * fade;
        }
        record->fadeLevel = to;
    }

    // 8. The amplitude source reports itself inactive.
    if (check && g->secondOutputValues && L.envelopeReports && g->secondOutputValues[envelope] == 0)
        entry->state |= OX_ModuleEntry::kEndOfSound;

    // 9.
    if (!L.rowsFit) {
        record->resetPending = 0;
        return false;
    }
    k.record = record;
    float* const rows = g->channelWorkBuffers;
    k.in[0] = rows + L.in0At;
    k.in[1] = rows + L.in1At;
    k.outLeft = rows + L.outAt;
    k.outRight = rows + L.outAt + 64;
    k.points = points;
    k.samples = samples;
    k.fadeIn = record->attackRamp < 1.0f;
    k.stepLeft = stepLeft;
    k.stepRight = stepRight;
    k.level = record->level;

    // The level's target at each point: (depth * modulation + 1) * envelope,
    // with the depth a running sum. A depth that its step leaves as it is
    // stays so for the call, and the targets are formed four at a time.
    const float* modulation = L.modulationAt < 0 ? kSilentLane : g->secondOutputBuffers + L.modulationAt;
    float depthNow = record->modDepthNow;
    const float depthStep = 4.0f * stepDepth;
    if (unchangedBy(depthNow, depthStep)) {
        const F4 d = OX_Vec4::splat(depthNow);
        const F4 one = OX_Vec4::splat(1.0f);
        for (int32_t j = 0; j < points; j += 4)
            OX_Vec4::store(k.target + j, (d * OX_Vec4::load(modulation + j) + one) * OX_Vec4::load(env + j));
    } else {
        for (int32_t j = 0; j < points; ++j) {
            depthNow += depthStep;
            k.target[j] = (depthNow * modulation[j] + 1.0f) * env[j];
        }
    }
    k.depthNow = depthNow;
    return true;
}

// The level's four samples at `point`, each a serial sum. A sum whose
// step leaves it as it is stays so for the point (the same addition each
// time), so it is filled in instead of added up: a held level costs no
// serial chain.
inline void OX_SimpleVoiceMixer::levelPoint(Call& k, int32_t j) {
    float level = k.level;
    const float levelStep = (k.target[j] - level) * 0.25f;
    float* at = k.levelAt + 4 * j;
    if (unchangedBy(level, levelStep)) {
        at[0] = at[1] = at[2] = at[3] = level;
    } else {
        at[0] = level += levelStep;
        at[1] = level += levelStep;
        at[2] = level += levelStep;
        at[3] = level += levelStep;
    }
    k.level = level;
}

void OX_SimpleVoiceMixer::levelPointsOfFour(Call* k, int32_t points) {
    using OX_Vec4::F4;
    const F4 quarter = OX_Vec4::splat(0.25f);
    F4 level = {k[0].level, k[1].level, k[2].level, k[3].level};
    for (int32_t j = 0; j < points; j += 4) {
        // The targets of points j .. j + 3, each point's four voices in a vector.
        F4 t[4] = {OX_Vec4::load(k[0].target + j), OX_Vec4::load(k[1].target + j), OX_Vec4::load(k[2].target + j),
                   OX_Vec4::load(k[3].target + j)};
        transpose(t[0], t[1], t[2], t[3]);
        for (int32_t p = 0; p < 4; ++p) {
            const F4 step = (t[p] - level) * quarter;
            F4 a0 = level + step;
            F4 a1 = a0 + step;
            F4 a2 = a1 + step;
            F4 a3 = a2 + step;
            level = a3;
            // Back to each voice's four samples of the point.
            transpose(a0, a1, a2, a3);
            const int32_t at = 4 * (j + p);
            OX_Vec4::store(k[0].levelAt + at, a0);
            OX_Vec4::store(k[1].levelAt + at, a1);
            OX_Vec4::store(k[2].levelAt + at, a2);
            OX_Vec4::store(k[3].levelAt + at, a3);
        }
    }
    for (int32_t v = 0; v < 4; ++v) k[v].level = level[v];
}

namespace {

// What one call's products read and write.
struct Rows {
    float* outLeft;
    float* outRight;
    float* in0;
    float* in1;
    const float* levelAt;
    const float* leftAt;
    const float* rightAt;
    const float* rampAt;
    float steadyLeft, steadyRight;
};

// gain * level (* ramp) * x added into the output rows, four samples at a
// time; the input rows are cleared. Steady gains come as one value, not rows.
template <int Channels, bool Steady, bool FadeIn>
inline void mixProducts(const Rows& w, int32_t samples) {
    using OX_Vec4::F4;
    float* const outLeft = w.outLeft;
    float* const outRight = w.outRight;
    float* const in0 = w.in0;
    float* const in1 = w.in1;
    const F4 steadyLeft = OX_Vec4::splat(w.steadyLeft);
    const F4 steadyRight = OX_Vec4::splat(w.steadyRight);
    const F4 zero = OX_Vec4::splat(0.0f);
    for (int32_t s = 0; s < samples; s += 4) {
        const F4 lv = OX_Vec4::load(w.levelAt + s);
        F4 productLeft = (Steady ? steadyLeft : OX_Vec4::load(w.leftAt + s)) * lv;
        F4 productRight = (Steady ? steadyRight : OX_Vec4::load(w.rightAt + s)) * lv;
        if (FadeIn) {
            const F4 a = OX_Vec4::load(w.rampAt + s);
            productLeft *= a;
            productRight *= a;
        }
        if (Channels == 1) {
            const F4 x = OX_Vec4::load(in0 + s);
            OX_Vec4::store(outLeft + s, OX_Vec4::load(outLeft + s) + productLeft * x);
            OX_Vec4::store(outRight + s, OX_Vec4::load(outRight + s) + productRight * x);
            OX_Vec4::store(in0 + s, zero);
        } else {
            OX_Vec4::store(outLeft + s, OX_Vec4::load(outLeft + s) + productLeft * OX_Vec4::load(in0 + s));
            OX_Vec4::store(outRight + s, OX_Vec4::load(outRight + s) + productRight * OX_Vec4::load(in1 + s));
            OX_Vec4::store(in0 + s, zero);
            OX_Vec4::store(in1 + s, zero);
        }
    }
}

#if defined(__x86_64__)
const bool kHasAvx = OX_CpuFeatures::hasAvx();

// mixProducts eight samples at a time. AVX alone (no FMA): every lane takes
// the multiplications and the addition of the four-sample loop in their
// order, so the same bits; rows that coincide do so sample for sample (whole
// rows of one buffer), so each sample still reads before it writes.
template <int Channels, bool Steady, bool FadeIn>
__attribute__((target("avx"))) void mixProductsAvx(const Rows& w, int32_t samples) {
    float* const outLeft = w.outLeft;
    float* const outRight = w.outRight;
    float* const in0 = w.in0;
    float* const in1 = w.in1;
    const __m256 steadyLeft = _mm256_set1_ps(w.steadyLeft);
    const __m256 steadyRight = _mm256_set1_ps(w.steadyRight);
    const __m256 zero = _mm256_setzero_ps();
    // A call's samples come in whole chunks of sixteen.
    for (int32_t s = 0; s < samples; s += 8) {
        const __m256 lv = _mm256_loadu_ps(w.levelAt + s);
        __m256 productLeft = _mm256_mul_ps(Steady ? steadyLeft : _mm256_loadu_ps(w.leftAt + s), lv);
        __m256 productRight = _mm256_mul_ps(Steady ? steadyRight : _mm256_loadu_ps(w.rightAt + s), lv);
        if (FadeIn) {
            const __m256 a = _mm256_loadu_ps(w.rampAt + s);
            productLeft = _mm256_mul_ps(productLeft, a);
            productRight = _mm256_mul_ps(productRight, a);
        }
        if (Channels == 1) {
            const __m256 x = _mm256_loadu_ps(in0 + s);
            const __m256 left = _mm256_add_ps(_mm256_loadu_ps(outLeft + s), _mm256_mul_ps(productLeft, x));
            const __m256 right = _mm256_add_ps(_mm256_loadu_ps(outRight + s), _mm256_mul_ps(productRight, x));
            _mm256_storeu_ps(outLeft + s, left);
            _mm256_storeu_ps(outRight + s, right);
            _mm256_storeu_ps(in0 + s, zero);
        } else {
            const __m256 left =
                _mm256_add_ps(_mm256_loadu_ps(outLeft + s), _mm256_mul_ps(productLeft, _mm256_loadu_ps(in0 + s)));
            _mm256_storeu_ps(outLeft + s, left);
            const __m256 right =
                _mm256_add_ps(_mm256_loadu_ps(outRight + s), _mm256_mul_ps(productRight, _mm256_loadu_ps(in1 + s)));
            _mm256_storeu_ps(outRight + s, right);
            _mm256_storeu_ps(in0 + s, zero);
            _mm256_storeu_ps(in1 + s, zero);
        }
    }
}
#endif

// The products with the loop this processor runs best.
template <int Channels, bool Steady, bool FadeIn>
inline void mixProductsHere(const Rows& w, int32_t samples) {
#if defined(__x86_64__)
    if (kHasAvx) {
        mixProductsAvx<Channels, Steady, FadeIn>(w, samples);
        return;
    }
#endif
    mixProducts<Channels, Steady, FadeIn>(w, samples);
}

}  // namespace

template <int Channels>
void OX_SimpleVoiceMixer::finishCall(Call& k) {
    VoiceRecord* record = k.record;
    const int32_t samples = k.samples;
    const bool fadeIn = k.fadeIn;
    float gainLeft = record->gainLeft;
    float gainRight = record->gainRight;
    float ramp = record->attackRamp;

    // The gains and the fade-in sample by sample, each a serial sum as
    // before, then the products four samples at a time.
    // Gains that their steps leave as they are (between pan and volume
    // changes) are the same value at every sample and need no rows.
    alignas(16) float leftAt[64];
    alignas(16) float rightAt[64];
    alignas(16) float rampAt[64];
    const bool steady = unchangedBy(gainLeft, k.stepLeft) && unchangedBy(gainRight, k.stepRight);
    if (!steady) {
        runningSums(leftAt, rightAt, gainLeft, k.stepLeft, gainRight, k.stepRight, samples);
    }
    if (fadeIn)
        for (int32_t s = 0; s < samples; ++s) rampAt[s] = ramp = std::min(1.0f, ramp + 1.0f / kAttackSamples);

    // gain * level * ramp * x, in that order (without the ramp, which is 1,
    // once the fade-in is over); per sample the reads and writes keep their
    // order, so rows that coincide end as they did. The loop is chosen once
    // per call.
    const Rows rows{k.outLeft, k.outRight, k.in[0], k.in[1], k.levelAt, leftAt, rightAt, rampAt, gainLeft, gainRight};
    if (steady)
        fadeIn ? mixProductsHere<Channels, true, true>(rows, samples)
               : mixProductsHere<Channels, true, false>(rows, samples);
    else
        fadeIn ? mixProductsHere<Channels, false, true>(rows, samples)
               : mixProductsHere<Channels, false, false>(rows, samples);
    record->gainLeft = gainLeft;
    record->gainRight = gainRight;
    record->level = k.level;
    record->modDepthNow = k.depthNow;
    record->attackRamp = ramp;
    // 10.
    record->resetPending = 0;
}

template <int Channels>
void OX_SimpleVoiceMixer::process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    Call k;
    if (!beginCall<Channels>(k, *firstChunk, *chunkCount, entry, g, nullptr)) return;
    for (int32_t j = 0; j < k.points; ++j) levelPoint(k, j);
    finishCall<Channels>(k);
}

template <int Channels>
void OX_SimpleVoiceMixer::processGroup(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                                       OX_Globals* const* globals, int32_t count) {
    // Each voice takes the same steps in the same order as alone; only the
    // points of the voices' level chains alternate, so that they overlap.
    // Every voice mixes into its own rows, one voice after the other.
    constexpr int32_t kBatch = 8;
    const int32_t c = *firstChunk;
    const int32_t n = *chunkCount;
    // The voices mostly share their module and its parameters: what these
    // alone decide is worked out once for the group.
    const Shared shared = count > 0 && globals[0] ? sharedOf<Channels>(entries[0], globals[0], c) : Shared{};
    for (int32_t base = 0; base < count; base += kBatch) {
        Call calls[kBatch];
        int32_t started = 0;
        for (int32_t i = base; i < count && i < base + kBatch; ++i)
            if (entries[i] && globals[i] && beginCall<Channels>(calls[started], c, n, entries[i], globals[i], &shared))
                ++started;
        if (started == 0) continue;
        const int32_t points = calls[0].points;
        // Side by side the chains hide each other's latency, so a level
        // that its step leaves as it is is added up too (the same bits).
        // Four voices' chains run in the lanes of one vector: each lane
        // takes its voice's operations in its order.
        int32_t lanes = 0;
        for (; lanes + 4 <= started; lanes += 4) levelPointsOfFour(calls + lanes, points);
        if (lanes < started)
            for (int32_t j = 0; j < points; ++j)
            for (int32_t i = lanes; i < started; ++i) {
                Call& k = calls[i];
                float level = k.level;
                const float levelStep = (k.target[j] - level) * 0.25f;
                float* at = k.levelAt + 4 * j;
                at[0] = level += levelStep;
                at[1] = level += levelStep;
                at[2] = level += levelStep;
                at[3] = level += levelStep;
                k.level = level;
            }
        for (int32_t i = 0; i < started; ++i) finishCall<Channels>(calls[i]);
    }
}
