#include "ObjectLibrary/OX_Lfo.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_ImmediateConstant.h"
#include "OrvexFrame/params/OX_ValueToString.h"
#include "ObjectLibrary/OX_ModSourceKit.h"
#include "ObjectLibrary/OX_ModuleKit.h"
#include "OrvexFrame/std/OX_HotPath.h"

using namespace OX_ModuleKit;
using namespace OX_ModSourceKit;

namespace {

constexpr int32_t kSyncMin = -3, kSyncMax = 23;
// Cycles per quarter note of "Sync" 0..23 ("1/64" .. "8/1").
constexpr double kCyclesPerQuarter[24] = {16.0,      8.0,        4.0,         2.0,         1.0,   0.5,
                                          0.25,      16.0 / 3.0, 8.0 / 3.0,   4.0 / 3.0,   2.0 / 3.0, 1.0 / 3.0,
                                          6.0,       3.0,        1.5,         0.75,        0.375, 0.125,
                                          1.0 / 12.0, 0.0625,    0.05,        1.0 / 24.0,  1.0 / 28.0, 0.03125};

const OX_String32 kSyncNames[27] = {"0.1s",     "1s",       "10s",       "1/64",     "1/32",     "1/16",    "1/8",
                                    "1/4",      "1/2",      "1/1",       "1/32 dot", "1/16 dot", "1/8 dot", "1/4 dot",
                                    "1/2 dot",  "1/16 trip", "1/8 trip", "1/4 trip", "1/2 trip", "1/1 trip", "2/1",
                                    "3/1",      "4/1",      "5/1",       "6/1",      "7/1",      "8/1"};
const OX_String32 kFreeGateNames[2] = {"free", "gate"};
const OX_String32 kTrigNames[4] = {"sync", "gate", "single", "random"};
const OX_String32 kWaveNames[8] = {"sine",      "triangle",  "saw up",    "saw down",
                                   "sqr hi-lo", "sqr lo-hi", "rand hold", "rand glide"};
const OX_String32 kPolarityNames[2] = {"bipolar", "positive"};

const OX_String32* barNames() {
    static OX_String32 names[33];
    static const bool built = [] {
        OX_STD::Strcpy32(names[0], "off");
        OX_STD::Strcpy32(names[1], "each bar");
        for (int32_t b = 2; b <= 32; ++b) OX_STD::snprintf(names[b], sizeof(OX_String32), "%d bars", b);
        return true;
    }();
    (void)built;
    return names;
}

constexpr ParamInfo meter() { return ParamInfo("VMet", "ValueMeter", ParamInfo::kMeter, kConvGeneric, -1, 1, 0); }
constexpr ParamInfo syncRow() { return intParameter("Sync", "Sync", kSyncMin, kSyncMax, 2, kSwitch); }
constexpr ParamInfo waveRow() {
    return intParameter("Wave", "Waveform", 0, 7, 1, kProcessMode).withFlags2(0x400).withAutomationOrder(3500);
}
constexpr ParamInfo swingRow() { return floatParameter("Swing", "Swing", 0, 100, 0).withAutomationOrder(8800); }

using Table = ParameterTable<OX_Lfo::kExtendedCount>;

// The table of one configuration: all rows when extended, else the first
// kBasicCount (the rest stay unnamed and unpublished).
constexpr Table makeTable(bool extended, bool symmetry) {
    Table t{};
    if (!extended) {
        t[OX_Lfo::kSync] = syncRow();
        if (symmetry) {
            t[OX_Lfo::kTrig] = intParameter("Trig", "Restart", 0, 3, 1, kSwitch);
            t[OX_Lfo::kShape] = floatParameter("Sym", "Symmetry", 0, 100, 50);
            t[OX_Lfo::kPolarity] = intParameter("Polar", "Polarity", 0, 1, 0, 0);
        } else {
            t[OX_Lfo::kTrig] = intParameter("Trig", "Restart", 0, 32, 0, 0);
            t[OX_Lfo::kShape] = waveRow();
            t[OX_Lfo::kPolarity] = intParameter("Polar", "Polarity", 0, 1, 0, kSwitch).withAutomationOrder(3500);
        }
        t[OX_Lfo::kPhase] = floatParameter("Phse", "Phase", 0, 100, 0);
        t[OX_Lfo::kValueMeter] = meter();
        t[OX_Lfo::kSwing] = swingRow();
        return t;
    }
    const uint32_t order = symmetry ? 0 : 3500;
    t[OX_Lfo::kSync] = syncRow();
    t[OX_Lfo::kTrig] = intParameter("Trig", "Restart", 0, 3, 1, kSwitch).withAutomationOrder(order);
    t[OX_Lfo::kShape] = symmetry ? floatParameter("Sym", "Symmetry", 0, 100, 50) : waveRow();
    t[OX_Lfo::kPhase] = floatParameter("Phse", "Phase", 0, 100, 0).withAutomationOrder(order);
    t[OX_Lfo::kValueMeter] = meter();
    t[OX_Lfo::kPolarity] = symmetry ? intParameter("Polar", "Polarity", 0, 1, 0, 0)
                                    : intParameter("Polar", "Polarity", 0, 1, 0, kSwitch).withAutomationOrder(3500);
    t[OX_Lfo::kSwing] = swingRow();
    t[OX_Lfo::kDelay] = floatParameter("Dly", "Delay", 0, 100, 0);
    t[OX_Lfo::kDepthSource] = symmetry
                                  ? intParameter("DMS1", "DepthMod Src1", 0, 0, 0, 0x60014).withAutomationOrder(9000)
                                  : intParameter("DMS1", "DepthMod Src1", 0, 0, 0, 0x60010);
    t[OX_Lfo::kDepthAmount] = floatParameter("DMD1", "DepthMod Dpt1", 0, 100, 0).withAutomationOrder(order);
    t[OX_Lfo::kRate] = floatParameter("Rate", "Rate", -5, 5, 0).withAltUnit(kConvHertz).withAutomationOrder(order);
    t[OX_Lfo::kRateSource] =
        intParameter("FMS1", "FreqMod Src1", 0, 0, 0, 0x14).withAutomationOrder(symmetry ? 0 : 11238);
    t[OX_Lfo::kRateAmount] = floatParameter("FMD1", "FreqMod Dpt", -5, 5, 0).withAutomationOrder(order);
    return t;
}

// Indexed [extended][symmetry].
constexpr Table kTables[2][2] = {{makeTable(false, false), makeTable(false, true)},
                                 {makeTable(true, false), makeTable(true, true)}};
static_assert(isCompleteTable(kTables[0][0], OX_Lfo::kBasicCount) &&
              isCompleteTable(kTables[0][1], OX_Lfo::kBasicCount) && isCompleteTable(kTables[1][0]) &&
              isCompleteTable(kTables[1][1]));

// A phase step limited to 0..0.1 cycles: an extreme rate or modulation can
// neither run the phase backwards nor skip more than a tenth of a cycle.
double clampStep(double inc) { return inc > 0.0 ? (inc < 0.1 ? inc : 0.1) : 0.0; }

// The fractional part, for values that may be negative; 0 for NaN.
double fraction(double x) {
    if (!std::isfinite(x)) return 0.0;
    return x - std::floor(x);
}

// The parabolic sine of the symmetry and block procedures at cycle
// position y (y = p - 0.5 gives -sin(2 pi p)).
float parabolicSine(float y) {
    float s = (8.0f - 16.0f * std::fabs(y)) * y;
    return s + 0.225f * (s * std::fabs(s) - s);
}

// fmin(1, x) and the falling part's length fmax(1 - E, 1e-9) without the
// library calls: a NaN gives the constant, as the library's answer does.
float minOne(float x) { return x < 1.0f ? x : 1.0f; }
float fallLength(float E) {
    const float v = 1.0f - E;
    return v > 1.0e-9f ? v : 1.0e-9f;
}

}  // namespace

// What a resting call reads and writes of a voice's record lies on its first
// line (the records start on lines of their own).
static_assert(offsetof(OX_Lfo::Voice, triggerState) < 64 &&
              offsetof(OX_Lfo::Voice, outputs) + sizeof(OX_Lfo::Voice::outputs) <= 64);

// What a procedure call works with, gathered once.
struct OX_Lfo::Call {
    int32_t k0, n;
    OX_Lfo* M;
    Parameters* P;
    Voice* R;
    OX_Globals* g;
    int32_t voice;
    bool single;
    bool restarted;
    int32_t trig;
    uint64_t step;
    float fs;
    double period;  // 1/fs
    double tempo;
    double cyclesPerSecond;  // the rate with its modulation
    float phaseOffset;
    int32_t firstOutput;
    float* out[4];
    float depthTerm;
    uint32_t holdChunks;
    float fadeLength;  // L
};

// --- construction and configuration ---------------------------------------------------

OX_Lfo::OX_Lfo(OX_EngineServices* owner, const char* text, bool ext, bool sym, bool freeGateMode)
    : OX_AudioObject(owner, text), extended(ext), symmetry(sym) {
    setLayout(modulationSourceOnly | takesGateEvents | switchable, ext ? kExtendedCount : kBasicCount, 0,
              3 * (sym ? 1 : 0) + 1, 3 * (sym ? 1 : 0) + 1);
    if (freeGateMode) setFreeGateMode(1);
    const Table& table = kTables[extended ? 1 : 0][symmetry ? 1 : 0];
    std::copy(table.begin(), table.end(), infos);
    // The first LFO ("1" after the first character of the name) syncs to
    // 1/16 with full depth by default, the others to 1/1 without depth.
    const bool firstLfo = text && std::strlen(text) > 1 && std::strchr(text + 1, '1') != nullptr;
    if (extended) {
        infos[kSync].defaultValue = firstLfo ? 2.0f : 6.0f;
        infos[kDepthAmount].defaultValue = firstLfo ? 100.0f : 0.0f;
    }
    if (freeGate) {
        infos[kTrig].minValue = 0.0f;
        infos[kTrig].maxValue = 1.0f;
        infos[kTrig].defaultValue = 0.0f;
    }
}

OX_Lfo::~OX_Lfo() = default;

void OX_Lfo::setFreeGateMode(int32_t on) {
    if (on && !symmetry) {
        // The waveform procedures have no free/gate cycle.
        OX_STD::print("ERROR: OX_Lfo %s: free/gate mode needs the symmetry configuration", getName());
        return;
    }
    freeGate = on != 0;
    infos[kTrig].minValue = 0.0f;
    infos[kTrig].maxValue = freeGate ? 1.0f : float(extended || symmetry ? 3 : 32);
    infos[kTrig].defaultValue = freeGate ? 0.0f : float(extended || symmetry ? 1 : 0);
}

// --- OX_AudioObject ---------------------------------------------------------------------

intptr_t OX_Lfo::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgFirstKeyDown) {
        restartArmed.store(1, std::memory_order_relaxed);
        return 0;
    }
    if (message == kMsgLastKeyUp) return 0;
    return OX_AudioObject::receive(sender, message, argument, data);
}

const ParamInfo* OX_Lfo::getParameterInfo(int32_t index) {
    return index >= 0 && index < numParameters ? &infos[index] : nullptr;
}

double OX_Lfo::cyclesPerQuarter(int32_t sync) { return sync >= 0 && sync <= kSyncMax ? kCyclesPerQuarter[sync] : 0.0; }

double OX_Lfo::freeRate(int32_t sync) {
    switch (sync) {
        case -3: return 10.0;
        case -2: return 1.0;
        case -1: return double(0.1f);
        default: return 0.0;
    }
}

double OX_Lfo::frequency(int32_t sync, float value, double tempo) {
    const double r = safeExp2(value);
    return sync >= 0 ? r * cyclesPerQuarter(sync) * tempo / 60.0 : r * freeRate(sync);
}

OX_ValueString OX_Lfo::getValueTextInUnit(int32_t index, OX_ParamValue value, int32_t unit, int32_t style) {
    const ParamInfo* info = getParameterInfo(index);
    if (!info || std::strcmp(info->shortName, "Rate") != 0)
        return OX_AudioObject::getValueTextInUnit(index, value, unit, style);
    const OX_Globals* g = engine && engine->getGlobals() ? engine->getGlobals() : globalsSeen;
    const double tempo = g && std::isfinite(g->tempo) && g->tempo > 0.0 ? g->tempo : 120.0;
    const int32_t sync = params() ? params()->sync : int32_t(info->defaultValue);
    const float v = value.tag == OX_ParamValue::kInt ? float(value.intValue) : value.floatValue;
    static const OX_ValueToString::HertzConverter hertz;
    return hertz.formatFloat(float(frequency(sync, v, tempo)), style);
}

int32_t OX_Lfo::getValueNames(int32_t index, const OX_String32** names) {
    const OX_String32* list = nullptr;
    int32_t count = 0;
    switch (index) {
        case kSync:
            list = kSyncNames, count = 27;
            break;
        case kTrig:
            if (freeGate)
                list = kFreeGateNames, count = 2;
            else if (extended || symmetry)
                list = kTrigNames, count = 4;
            else
                list = barNames(), count = 33;
            break;
        case kShape:
            if (!symmetry) list = kWaveNames, count = 8;
            break;
        case kPolarity:
            list = kPolarityNames, count = 2;
            break;
        default:
            break;
    }
    if (names) *names = list;
    return count;
}

void* OX_Lfo::getParameterPointer(int32_t index) {
    if (index == kValueMeter) return &valueMeter;
    Parameters* P = params();
    if (!P || index < 0 || index >= numParameters) return nullptr;
    switch (index) {
        case kSync: return &P->sync;
        case kTrig: return &P->trig;
        case kShape: return symmetry ? static_cast<void*>(&P->symmetry) : static_cast<void*>(&P->wave);
        case kPhase: return &P->phase;
        case kPolarity: return &P->polarity;
        case kSwing: return &P->swing;
        case kDelay: return &P->delay;
        case kDepthSource: return &P->depthSource;
        case kDepthAmount: return &P->depthAmount;
        case kRate: return &P->rate;
        case kRateSource: return &P->rateSource;
        case kRateAmount: return &P->rateAmount;
        default: return nullptr;
    }
}

std::vector<std::string> OX_Lfo::getParameterNameList() { return {"Sync", "Rate", "Wave", "Phse", "Polar", "Swing"}; }

std::map<std::string, std::string> OX_Lfo::getParameterNameMap() {
    return {{"Trig", "Trigger"},   {"Sym", "Symmetry"},  {"Phse", "Phase"},   {"VMet", "ValMeter"},
            {"Polar", "Polarity"}, {"Swing", "Swing"},   {"Dly", "Delay"},    {"DMS1", "Amp Mod"},
            {"DMD1", "Amp MDpt"},  {"FMS1", "Rate Mod"}, {"FMD1", "RateMDpt"}};
}

OX_ProcessFunction OX_Lfo::getProcessFunction(OX_Globals*) {
    if (symmetry) return &OX_Lfo::processSymmetry;
    if (processVariant == 1) return &OX_Lfo::processWave;
    if (processVariant == 2) return &OX_Lfo::processWaveBlock;
    return &OX_Lfo::processWaveSmoothed;
}

[[gnu::always_inline]] inline bool OX_Lfo::singleMode() const {
    const Parameters* P = params();
    return extended && !freeGate && P && P->trig == kTrigSingle;
}

bool OX_Lfo::runsAsSingleInstance() { return singleMode(); }

OX_AudioObject::RestKind OX_Lfo::restKind(OX_ModuleEntry* entry, OX_Globals*) {
    // A rest starts (or goes on after its answer was asked again): its
    // first call compares the kept set-up.
    restSetUp.checked.store(0, std::memory_order_relaxed);
    return entry->parameters && entry->staticRecord && entry->processFunction ? kMoving : kAwake;
}

[[gnu::always_inline]] inline OX_Lfo::Voice* OX_Lfo::record(int32_t voice) const {
    // One instance per voice (the usual layout): the record is the voice's
    // stride from the start, found without the general lookup's divisions.
    if (getInstanceCount() <= 1) {
        void* const state = getStaticState();
        const int32_t voices = getVoiceCount() > 0 ? getVoiceCount() : 1;
        if (!state || voice < 0 || voice >= voices) return nullptr;
        return reinterpret_cast<Voice*>(static_cast<uint8_t*>(state) + int64_t(voice) * (getVoiceStride() & ~3));
    }
    return static_cast<Voice*>(recordOfVoice(this, voice));
}

float OX_Lfo::drawFor(Voice* R) { return 2.0f * OX_FastMath::quickRandomStep(R->randomX, R->randomY) - 1.0f; }

float OX_Lfo::draw(float low, float high) {
    if (engine) return engine->randomInRange(low, high);
    return low + OX_FastMath::quickRandom() * (high - low);
}

void OX_Lfo::stateReady() {
    for (int32_t v = 0; v < voiceRecordCount(this); ++v) {
        Voice* R = record(v);
        if (!R) continue;
        // Everything the voice carries between calls starts as in a new
        // engine (the random values still to come, the fade, the filters,
        // the held values): a reset LFO runs as a new one does.
        std::memset(static_cast<void*>(R), 0, sizeof *R);
        R->phase = 0.0;
        R->barCounter = 0;
        R->randomStart = draw(-1.0f, 1.0f);
        R->randomTarget = draw(-1.0f, 1.0f);
        R->triggerState = 0;
        // Each voice's generator starts elsewhere.
        R->randomX = std::bit_cast<uint32_t>(draw(1.0f, 2.0f)) ^ (uint32_t(v) * 0x9E3779B9u);
        R->randomY = uint32_t(v) * 0x85EBCA6Bu;
        // No symmetry or swing split is latched at a fresh start.
        R->latchedSymmetry = -1.0f;
        R->latchedSwing = -1.0;
    }
}

void OX_Lfo::getModSourceName(int32_t output, OX_ModSourceName* record) {
    if (!record) return;
    if (symmetry) {
        static const char* const kFormats[4] = {"%s Tri", "%s Sqr", "%s Rnd", "%s Sine"};
        record->flags = 0xA0000;
        record->outputCount = 1;
        OX_STD::snprintf(record->name, sizeof record->name, kFormats[output >= 1 && output <= 3 ? output : 0],
                         getDisplayName());
    } else {
        OX_AudioObject::getModSourceName(output, record);
    }
    record->flags |= extended && output == 0 ? 0x880003 : 0x80003;
    record->outputCount = 1;
}

void OX_Lfo::initState(OX_Globals* globals) {
    globalsSeen = globals;
    Parameters* P = params();
    if (!P) return;
    P->outputIndex = getFirstModSource();
    P->extended = extended ? 1 : 0;
    P->symmetryFlag = symmetry ? 1 : 0;
    P->fadeCurve = fadeCurve;
    P->delayTimeScale = delayTimeScale;
    P->delayHoldScale = delayHoldScale;
    P->delayCurve = int32_t(delayCurve);
    // Nothing is latched in a fresh record (copied to every voice).
    if (Voice* R = record(0)) {
        R->latchedSwing = -1.0;
        R->latchedSymmetry = -1.0f;
    }
}

// --- edges and gates ----------------------------------------------------------------------

// An edge goes to the objects that take gate events (the envelopes it may
// trigger are among them), not to every object of the engine: each
// receiver's record and code are met cold by a resting block, for the few
// that listen.
void OX_Lfo::sendEdge(int32_t message, int32_t voice) { send(takesGateEvents, message, voice, nullptr); }

OX_RESTING_PATH void OX_Lfo::setTriggerState(bool high, int32_t voice, bool forced, const OX_Globals* globals) {
    const bool single = singleMode();
    Voice* R = record(single ? 0 : voice);
    if (!R) return;
    if (uint8_t(high) == R->triggerState && !forced) return;
    const int32_t reported = !extended || single ? -1 : voice;
    if (high) {
        sendEdge(kMsgTriggerOn, reported);
        const OX_Globals* g = globals ? globals : (engine ? engine->getGlobals() : globalsSeen);
        if (!forced && g) lastRisingEdge.store(renderStep(g), std::memory_order_relaxed);
    } else {
        sendEdge(kMsgTriggerOff, reported);
    }
    R->triggerState = high ? 1 : 0;
}

[[gnu::always_inline]] inline void OX_Lfo::reportPart(bool high, int32_t voice, const OX_Globals* g) {
    const Voice* R = record(singleMode() ? 0 : voice);
    if (R && uint8_t(high) == R->triggerState) return;
    setTriggerState(high, voice, false, g);
}

void OX_Lfo::restart(Voice* R) {
    R->phase = 0.0;
    R->lastValue = 0.0f;
    R->filter1 = R->filter2 = 0.0f;
    R->latchedSymmetry = -1.0f;
    R->randomStart = draw(-1.0f, 1.0f);
    R->randomTarget = draw(-1.0f, 1.0f);
    R->halfFlag = 0;
}

void OX_Lfo::clearFade(Voice* R) {
    R->fade = 0.0f;
    R->chunkCounter = 0;
}

double OX_Lfo::gateStep(const OX_Globals* g) const {
    const Parameters* P = params();
    const double period = g->samplePeriodD > 0.0 && std::isfinite(g->samplePeriodD) ? g->samplePeriodD : 1.0 / 48000.0;
    const double tempo = std::isfinite(g->tempo) && g->tempo > 0.0 ? g->tempo : 120.0;
    const double inc = frequency(P->sync, P->rate, tempo) * 4.0 * period;
    return clampStep(inc);
}

void OX_Lfo::receiveGateFields(int32_t* voice, int32_t* gateType, float*, float*, OX_Globals* globals) {
    if (voice && gateType) handleGate(*voice, *gateType, globals);
}

void OX_Lfo::handleGate(int32_t voice, int32_t gateState, const OX_Globals* g) {
    if (gateState != kGateOn && gateState != kGateTakeOver) return;
    Voice* R = record(voice);
    Parameters* P = params();
    if (!R || !P) return;
    if (!g) g = engine && engine->getGlobals() ? engine->getGlobals() : globalsSeen;
    const float symmetry01 = limit(finiteOr(P->symmetry, 50.0f), 0.0f, 100.0f);
    const float phase01 = limit(finiteOr(P->phase, 0.0f), 0.0f, 100.0f);
    const bool initial = symmetry01 > phase01;
    if (freeGate) {
        if (P->trig == 1) {
            restart(R);
            clearFade(R);
            setTriggerState(initial, voice, true, g);
        }
        return;
    }
    if (!extended) {
        clearFade(R);
        return;
    }
    const uint64_t now = g ? renderStep(g) : 0;
    const uint64_t edge = lastRisingEdge.load(std::memory_order_relaxed);
    switch (P->trig) {
        case kTrigSync: {
            R->resyncRequest = 1;
            R->randomStart = draw(-1.0f, 1.0f);
            R->randomTarget = draw(-1.0f, 1.0f);
            R->halfFlag = 0;
            double x = 0.0;
            if (g) {
                const double period = g->samplePeriodD > 0.0 ? g->samplePeriodD : 1.0 / 48000.0;
                const double tempo = std::isfinite(g->tempo) && g->tempo > 0.0 ? g->tempo : 120.0;
                x = fraction(phase01 * 0.01 + g->currentQuarter * gateStep(g) / (4.0 * period * tempo / 60.0));
            }
            R->latchedSymmetry = -1.0f;
            // High when the position lies in the first part, or when the
            // cycle rose a moment ago (within 60 chunks).
            const bool high = symmetry01 * 0.01 > x || (now - edge) < 60u;
            setTriggerState(high, voice, true, g);
            clearFade(R);
            break;
        }
        case kTrigGate:
        case kTrigRandom:
            restart(R);
            setTriggerState(initial, voice, true, g);
            if (P->trig == kTrigRandom) R->phase = draw(0.0f, 1.0f);
            clearFade(R);
            break;
        case kTrigSingle:
            if (restartArmed.exchange(0, std::memory_order_relaxed)) {
                restartVoice.store(voice, std::memory_order_relaxed);
                restart(R);
                setTriggerState(initial, voice, true, g);
                clearFade(R);
            } else if (edge != 0 && (now - edge) <= 7u) {
                // The new voice joins a shared cycle that has just risen.
                setTriggerState(true, voice, true, g);
            }
            break;
        default:
            clearFade(R);
            break;
    }
}

// --- the shared steps of the procedures ---------------------------------------------------

OX_RESTING_PATH bool OX_Lfo::prepareCall(Call& c, int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g,
                         int32_t outputs) {
    c.k0 = *firstChunk;
    c.n = *chunkCount;
    if (!validChunkRange(c.k0, c.n) || c.n == 0) return false;
    c.M = static_cast<OX_Lfo*>(entry->module);
    // A rest's next call compares the set-up it kept again (see RestSetUp).
    // Written only when set: every voice's call passes here, on the pool's
    // threads when the host lends them.
    std::atomic<uint8_t>& checked = c.M->restSetUp.checked;
    if (checked.load(std::memory_order_relaxed)) checked.store(0, std::memory_order_relaxed);
    c.P = static_cast<Parameters*>(entry->parameters);
    c.R = static_cast<Voice*>(entry->staticRecord);
    c.g = g;
    c.voice = voiceOf(entry);
    c.firstOutput = c.P->outputIndex;
    if (c.firstOutput < 0 || c.firstOutput + outputs > g->numSecondOutputs) return false;
    // The outputs' lanes lie one after the other, as do their activity words.
    float* const firstLane = modulationChunk(g, c.firstOutput, c.k0);
    int32_t* const activity = &activityWord(g, c.firstOutput);
    for (int32_t j = 0; j < outputs; ++j) {
        c.out[j] = firstLane + kModValuesPerSpan * j;
        activity[j] = 1;
    }
    c.step = renderStep(g);
    c.trig = c.M->freeGate ? 0 : c.P->trig;
    c.single = c.P->extended && c.trig == kTrigSingle;
    c.restarted = false;

    // A. Single mode: every voice follows voice 0's record; the first voice
    // of a render step computes the cycle, the others copy it.
    if (c.single) {
        Voice* shared = c.M->record(0);
        if (shared) c.R = shared;
        c.restarted = c.M->restartVoice.load(std::memory_order_relaxed) == c.voice;
        if (c.step + uint64_t(c.k0) < c.M->computedUntil.load(std::memory_order_relaxed) && !c.restarted) {
            for (int32_t j = 0; j < outputs; ++j)
                std::memcpy(c.out[j], &c.R->history[j][4 * c.k0], sizeof(float) * size_t(4 * c.n));
            return false;
        }
        if (c.restarted) {
            Voice* R = c.R;
            R->phase = 0.0;
            R->lastValue = R->filter1 = R->filter2 = 0.0f;
            R->randomStart = drawFor(R);
            R->randomTarget = drawFor(R);
            R->halfFlag = 0;
            R->fade = 0.0f;
            R->chunkCounter = 0;
            if (c.M->symmetry) {
                R->randomNext = drawFor(R);
                R->triggerState = 0;
            }
        }
        c.M->lastSingleVoice.store(c.voice, std::memory_order_relaxed);
        c.M->restartVoice.store(-1, std::memory_order_relaxed);
    }

    // B. Bar restart of the basic configurations: every "Trig" bars.
    if (!c.P->extended && c.trig != 0 && g->barRestarted && c.step - uint64_t(c.R->lastBarStep) >= 4u) {
        c.R->lastBarStep = int64_t(c.step);
        const int32_t b = c.R->barCounter + 1;
        if (b < c.trig) {
            c.R->barCounter = b;
        } else {
            c.R->barCounter = 0;
            c.R->phase = 0.0;
        }
    }

    // C. Rate (cycles per second here; each procedure turns it into its step).
    c.fs = usableSampleRate(g->sampleRate) ? g->sampleRate : 48000.0f;
    c.period = g->samplePeriodD > 0.0 && std::isfinite(g->samplePeriodD) && usableSampleRate(g->sampleRate)
                   ? g->samplePeriodD
                   : 1.0 / double(c.fs);
    c.tempo = std::isfinite(g->tempo) && g->tempo > 0.0 ? g->tempo : 120.0;
    const int32_t last = 4 * (c.k0 + c.n) - 1;
    const float x = limit(finiteOr(c.P->rateAmount, 0.0f), -5.0f, 5.0f) * sourceValue(g, c.P->rateSource, last) +
                    limit(finiteOr(c.P->rate, 0.0f), -5.0f, 5.0f);
    const int32_t sync = c.P->sync < kSyncMin ? kSyncMin : (c.P->sync > kSyncMax ? kSyncMax : c.P->sync);
    Voice* const memo = c.R;
    const uint32_t rateBits = std::bit_cast<uint32_t>(x);
    if (memo->memoSync == sync && memo->memoRateBits == rateBits && memo->memoTempo == c.tempo) {
        c.cyclesPerSecond = memo->memoCyclesPerSecond;
    } else {
        c.cyclesPerSecond = frequency(sync, x, c.tempo);
        memo->memoSync = sync;
        memo->memoRateBits = rateBits;
        memo->memoTempo = c.tempo;
        memo->memoCyclesPerSecond = c.cyclesPerSecond;
    }
    c.phaseOffset = limit(finiteOr(c.P->phase, 0.0f), 0.0f, 100.0f) * 0.01f;

    // D. Depth and the delay fade-in (extended configurations).
    c.depthTerm = 1.0f;
    c.holdChunks = 0;
    c.fadeLength = 1.0f;
    if (c.P->extended) {
        const float d = limit(finiteOr(c.P->depthAmount, 0.0f), 0.0f, 100.0f) * 0.01f;
        const float m = sourceValue(g, c.P->depthSource, last);
        c.depthTerm = 1.0f - d + m * d;
        // The hold and the fade's length are read only while the fade grows
        // (a grown fade stays as it is for the call): most calls, and every
        // call of a resting engine, skip them.
        if (c.R->fade < 1.0f) {
            const float delay = limit(finiteOr(c.P->delay, 0.0f), 0.0f, 100.0f);
            const float hold = finiteOr(c.P->delayHoldScale, 0.0f) * c.fs * delay * 0.01f / 16.0f;
            c.holdChunks = hold > 0.0f ? uint32_t(hold < 4.0e9f ? hold : 4.0e9f) : 0u;
            const float v = limit(delay * finiteOr(c.P->delayTimeScale, 1.0f) * 0.01f, 0.0f, 1000.0f);
            const bool linear = !c.M->symmetry && c.P->delayCurve != 0;
            const float shaped = linear ? v : v * v * v;
            c.fadeLength = (4.0f * shaped + float(c.period)) * c.fs;
        }
    }
    return true;
}

[[gnu::always_inline]] inline float OX_Lfo::fadeGain(Call& c, float growth) {
    if (!c.P->extended) return 1.0f;
    Voice* R = c.R;
    float a = R->fade;
    if (a < 1.0f) {
        if (uint32_t(R->chunkCounter) < c.holdChunks)
            a = 0.0f;
        else
            a = minOne(a + growth);
        R->fade = a;
    }
    const float w = c.P->fadeCurve == 0 ? a : (c.P->fadeCurve == 1 ? a * a : 1.0f);
    return c.depthTerm * w;
}

void OX_Lfo::finishCall(Call& c, int32_t outputs) {
    if (c.single)
        for (int32_t j = 0; j < outputs; ++j)
            std::memcpy(&c.R->history[j][4 * c.k0], c.out[j], sizeof(float) * size_t(4 * c.n));
    c.M->computedUntil.store(c.step + uint64_t(c.k0 + c.n), std::memory_order_relaxed);
    c.M->lastStep.store(c.step, std::memory_order_relaxed);
}

// The phase step per value: the fade grows by the same amount per value
// whatever the call's chunk count, so its timing does not depend on how the
// host splits its blocks (16 values make a full render call).
namespace {
float fadeGrowthPerValue(float fadeLength) { return 16.0f / fadeLength; }
}  // namespace

// --- the symmetry procedure ---------------------------------------------------------------

namespace {

// Bit j set where lane j of a comparison's answer is true.
[[gnu::always_inline]] inline int32_t laneMask(int32_t __attribute__((vector_size(16))) answer) {
#if defined(__SSE2__)
    return _mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(answer)));
#else
    return (answer[0] ? 1 : 0) | (answer[1] ? 2 : 0) | (answer[2] ? 4 : 0) | (answer[3] ? 8 : 0);
#endif
}

// The triangle, square and random shapes of four positions pf, `rising`
// where they lie in the rising part (of length E; the falling part's is
// `fall`). A group within one part (all but the group a part ends in) takes
// that part's operations alone: the other part's, discarded by the
// selection, would cost their divisions.
[[gnu::always_inline]] inline void symmetryShapes(OX_Vec4::F4 pf, int32_t __attribute__((vector_size(16))) rising,
                                                  OX_Vec4::F4 E, OX_Vec4::F4 fall, OX_Vec4::F4 start,
                                                  OX_Vec4::F4 span, OX_Vec4::F4 target, OX_Vec4::F4 high,
                                                  OX_Vec4::F4 low, OX_Vec4::F4& triangle, OX_Vec4::F4& square,
                                                  OX_Vec4::F4& random) {
    const int32_t risingLanes = laneMask(rising);
    if (risingLanes == 15) {
        triangle = 2.0f * pf / E - 1.0f;
        square = high;
        random = start + span * pf / E;
    } else if (risingLanes == 0) {
        triangle = 1.0f - 2.0f * (pf - E) / fall;
        square = low;
        random = target;
    } else {
        triangle = rising ? 2.0f * pf / E - 1.0f : 1.0f - 2.0f * (pf - E) / fall;
        square = rising ? high : low;
        random = rising ? start + span * pf / E : target;
    }
}

// What the shapes of a stretch of values between two cycle starts share.
struct SymmetryStretch {
    float E;     // the rising part's length
    float fall;  // the falling part's length
    float randomStart, randomTarget;
    float s1;  // the square's rising-part value
};

// The triangle, square and random shapes of values [first, last) from
// their positions, four at a time (whole groups of four; the values outside
// the stretch keep what they hold). Each lane computes what the value's
// part asks for with the same operations as one value at a time: the
// other part's lanes are discarded. Answers whether a value lies in the
// falling part.
[[gnu::always_inline]] inline bool shapeStretch(const SymmetryStretch& st, const float* positions, float (*shape)[16], int32_t first,
                  int32_t last) {
    using namespace OX_Vec4;
    using I4 = int32_t __attribute__((vector_size(16)));
    if (first >= last) return false;
    const F4 E = splat(st.E), fall = splat(st.fall), start = splat(st.randomStart);
    const F4 span = splat(st.randomTarget - st.randomStart), target = splat(st.randomTarget);
    const F4 high = splat(st.s1), low = splat(-st.s1);
    I4 falling = I4{0, 0, 0, 0};
    for (int32_t q = first & ~3; q < last; q += 4) {
        const F4 pf = load(positions + q);
        const I4 rising = pf < E;
        F4 triangle, square, random;
        symmetryShapes(pf, rising, E, fall, start, span, target, high, low, triangle, square, random);
        float* const triangleOut = shape[OX_Lfo::kTriangleOut] + q;
        float* const squareOut = shape[OX_Lfo::kSquareOut] + q;
        float* const randomOut = shape[OX_Lfo::kRandomOut] + q;
        if (q >= first && q + 4 <= last) {
            store(triangleOut, triangle);
            store(squareOut, square);
            store(randomOut, random);
            falling |= ~rising;
        } else {
            // A group the stretch shares with its neighbour (a cycle start
            // inside the call).
            const I4 index = I4{q, q + 1, q + 2, q + 3};
            const I4 inside = (index >= first) & (index < last);
            store(triangleOut, inside ? triangle : load(triangleOut));
            store(squareOut, inside ? square : load(squareOut));
            store(randomOut, inside ? random : load(randomOut));
            falling |= inside & ~rising;
        }
    }
    return (falling[0] | falling[1] | falling[2] | falling[3]) != 0;
}

// The four outputs of values [0, count) of one stretch at one gain, four
// values at a time: each group's shapes as shapeStretch gives them, its sine
// as the sine pass gives it, then the polarity and the gain as the emit pass
// gives them. `last` takes each output's last value before the gain.
// Answers whether a value lies in the falling part. kCount: a count fixed
// at compile time (0: `count`).
template <int32_t kCount, bool kUnipolar>
[[gnu::always_inline]] inline bool shapeAndEmit(const SymmetryStretch& st, const float* positions, int32_t count,
                                                float gainValue, float* const* lanes, float* last) {
    using namespace OX_Vec4;
    using I4 = int32_t __attribute__((vector_size(16)));
    const int32_t values = kCount ? kCount : count;
    const F4 E = splat(st.E), fall = splat(st.fall), start = splat(st.randomStart);
    const F4 span = splat(st.randomTarget - st.randomStart), target = splat(st.randomTarget);
    const F4 high = splat(st.s1), low = splat(-st.s1);
    const F4 gain = splat(gainValue);
    I4 falling = I4{0, 0, 0, 0};
    F4 shapes[4];
#pragma GCC unroll 4
    for (int32_t q = 0; q < values; q += 4) {
        const F4 pf = load(positions + q);
        const I4 rising = pf < E;
        symmetryShapes(pf, rising, E, fall, start, span, target, high, low, shapes[OX_Lfo::kTriangleOut],
                       shapes[OX_Lfo::kSquareOut], shapes[OX_Lfo::kRandomOut]);
        falling |= ~rising;
        const F4 y = pf - 0.5f;
        const F4 t = (8.0f - 16.0f * abs(y)) * y;
        shapes[OX_Lfo::kSineOut] = -(t + 0.225f * (t * abs(t) - t));
#pragma GCC unroll 4
        for (int32_t j = 0; j < 4; ++j) {
            F4 v = shapes[j];
            if constexpr (kUnipolar) v = (v + 1.0f) * 0.5f;
            store(lanes[j] + q, v * gain);
            shapes[j] = v;
        }
    }
    for (int32_t j = 0; j < 4; ++j) last[j] = shapes[j][3];
    return (falling[0] | falling[1] | falling[2] | falling[3]) != 0;
}

// The positions of `count` values in the part the first lies in, where
// every position is written: the first from `firstO`, then two a turn, their
// sums one after the other, then the offset, the part's operation and the
// conversion side by side in a pair of lanes (each lane the scalar
// operations in their order). `sum` ends on the last value's sum.
// (`one` and `two` are 1 and 2, from wherever the caller keeps them.)
[[gnu::always_inline]] inline void fillPositions(float* positions, int32_t count, double& sum, double inc,
                                                 double offset, double firstO, bool firstPart, bool swung, double N,
                                                 double one = 1.0, double two = 2.0) {
    using D2 = double __attribute__((vector_size(16)));
    using F2 = float __attribute__((vector_size(8)));
    const auto fill = [&](auto part) {
        positions[0] = float(part(firstO));
        int32_t i = 1;
        for (; i + 2 <= count; i += 2) {
            const double a = sum + inc;
            sum = a + inc;
            const F2 pair = __builtin_convertvector(part(D2{a, sum} + offset), F2);
            std::memcpy(positions + i, &pair, sizeof pair);
        }
        for (; i < count; ++i) {
            sum += inc;
            positions[i] = float(part(sum + offset));
        }
    };
    if (firstPart) {
        if (swung)
            fill([N](auto O) { return O / N; });
        else
            fill([](auto O) { return O; });
    } else {
        if (swung)
            fill([N, two](auto O) { return (O - N) / (two - N); });
        else
            fill([one](auto O) { return O - one; });
    }
}

}  // namespace

// What a voice's usual call of the symmetry procedure (one stretch, no
// fade growing, no resync, not single mode) started from after prepareCall,
// and what it left. A voice of the same module and parameter block whose
// call starts from the same words (the phase, the swing pair and symmetry
// latches, the fade, the rate and depth) takes the same steps: the same
// positions, so the same triangle, square and sine values and the same end.
// Only its random values, from its own random stretch, are its own.
struct OX_Lfo::SymmetryLead {
    bool valid = false;
    const OX_Lfo* M = nullptr;
    const Parameters* P = nullptr;
    int32_t k0 = 0, n = 0;
    uint64_t cyclesPerSecond = 0, period = 0, phase = 0, previousPosition = 0, latchedSwing = 0;
    uint32_t depthTerm = 0, phaseOffset = 0, latchedSymmetry = 0, fade = 0;
    double endPhase = 0.0, endPrevious = 0.0, endLatchedSwing = 0.0;
    float endLatchedSymmetry = 0.0f;
    float E = 0.0f, gain = 0.0f;
    bool positive = false, high = false;
    float outputs[4] = {};
    const float* lanes[4] = {};
    alignas(16) float positions[16];
    // What the lead's set-up read besides its parameter block and inputs
    // (twinSetUp): the globals' rate and tempo words, whether a bar restarts
    // it; and what it made of them.
    uint32_t sampleRate = 0;
    uint64_t samplePeriod = 0, tempoWord = 0;
    bool barRestarts = false;
    int32_t memoSync = 0;
    int32_t trig = 0;
    float fs = 0.0f;
    double tempo = 0.0;
};

[[gnu::always_inline]] inline bool OX_Lfo::followsLead(const Call& c, const SymmetryLead& lead) {
    const Voice* R = c.R;
    return lead.valid && !c.single && c.M == lead.M && c.P == lead.P && c.k0 == lead.k0 && c.n == lead.n &&
           std::bit_cast<uint64_t>(R->phase) == lead.phase &&
           std::bit_cast<uint64_t>(R->previousPosition) == lead.previousPosition &&
           std::bit_cast<uint64_t>(R->latchedSwing) == lead.latchedSwing &&
           std::bit_cast<uint32_t>(R->latchedSymmetry) == lead.latchedSymmetry &&
           std::bit_cast<uint32_t>(R->fade) == lead.fade && R->resyncRequest == 0 &&
           std::bit_cast<uint64_t>(c.cyclesPerSecond) == lead.cyclesPerSecond &&
           std::bit_cast<uint64_t>(c.period) == lead.period && std::bit_cast<uint32_t>(c.depthTerm) == lead.depthTerm &&
           std::bit_cast<uint32_t>(c.phaseOffset) == lead.phaseOffset;
}

// A twin's set-up without the steps of prepareCall that give the lead's
// values again. The parameter block is the lead's, so what prepareCall
// works out from it alone is the lead's (as followsLead and symmetryTwin
// take it to be); where the range, the record's start words and the
// globals' rate and tempo words are the lead's too, the record's frequency
// memo holds this voice's rate with the lead's frequency and its depth is the
// lead's, prepareCall would make the call followsLead takes, its only writes
// the lanes' activity and the rest's check mark. A call with a bar restart
// due or a memo to renew takes prepareCall. (A lead's fade has ended or is
// not read: neither set-up reads the fade's hold or length.)
bool OX_Lfo::twinSetUp(Call& c, const int32_t* firstChunk, const int32_t* chunkCount, OX_ModuleEntry* entry,
                       OX_Globals* g, const SymmetryLead& lead) {
    auto* M = static_cast<OX_Lfo*>(entry->module);
    auto* P = static_cast<Parameters*>(entry->parameters);
    Voice* R = static_cast<Voice*>(entry->staticRecord);
    const int32_t k0 = *firstChunk, n = *chunkCount;
    if (!lead.valid || M != lead.M || P != lead.P || k0 != lead.k0 || n != lead.n) return false;
    if (std::bit_cast<uint64_t>(R->phase) != lead.phase ||
        std::bit_cast<uint64_t>(R->previousPosition) != lead.previousPosition ||
        std::bit_cast<uint64_t>(R->latchedSwing) != lead.latchedSwing ||
        std::bit_cast<uint32_t>(R->latchedSymmetry) != lead.latchedSymmetry ||
        std::bit_cast<uint32_t>(R->fade) != lead.fade || R->resyncRequest != 0)
        return false;
    if (std::bit_cast<uint32_t>(g->sampleRate) != lead.sampleRate ||
        std::bit_cast<uint64_t>(g->samplePeriodD) != lead.samplePeriod ||
        std::bit_cast<uint64_t>(g->tempo) != lead.tempoWord || (lead.barRestarts && g->barRestarted))
        return false;
    const int32_t firstOutput = P->outputIndex;
    if (firstOutput < 0 || firstOutput + 4 > g->numSecondOutputs) return false;
    // The rate and depth as prepareCall works them out from this voice's
    // inputs (its own lanes: a module may modulate itself).
    const int32_t last = 4 * (k0 + n) - 1;
    const float x = limit(finiteOr(P->rateAmount, 0.0f), -5.0f, 5.0f) * sourceValue(g, P->rateSource, last) +
                    limit(finiteOr(P->rate, 0.0f), -5.0f, 5.0f);
    if (R->memoSync != lead.memoSync || R->memoRateBits != std::bit_cast<uint32_t>(x) || R->memoTempo != lead.tempo ||
        std::bit_cast<uint64_t>(R->memoCyclesPerSecond) != lead.cyclesPerSecond)
        return false;
    float depthTerm = 1.0f;
    if (P->extended) {
        const float d = limit(finiteOr(P->depthAmount, 0.0f), 0.0f, 100.0f) * 0.01f;
        const float m = sourceValue(g, P->depthSource, last);
        depthTerm = 1.0f - d + m * d;
    }
    if (std::bit_cast<uint32_t>(depthTerm) != lead.depthTerm) return false;

    std::atomic<uint8_t>& checked = M->restSetUp.checked;
    if (checked.load(std::memory_order_relaxed)) checked.store(0, std::memory_order_relaxed);
    c.k0 = k0;
    c.n = n;
    c.M = M;
    c.P = P;
    c.R = R;
    c.g = g;
    c.voice = voiceOf(entry);
    c.firstOutput = firstOutput;
    float* const firstLane = modulationChunk(g, firstOutput, k0);
    int32_t* const activity = &activityWord(g, firstOutput);
    for (int32_t j = 0; j < 4; ++j) {
        c.out[j] = firstLane + kModValuesPerSpan * j;
        activity[j] = 1;
    }
    c.step = renderStep(g);
    c.trig = lead.trig;
    c.single = false;
    c.restarted = false;
    c.fs = lead.fs;
    c.period = std::bit_cast<double>(lead.period);
    c.tempo = lead.tempo;
    c.cyclesPerSecond = R->memoCyclesPerSecond;
    c.phaseOffset = std::bit_cast<float>(lead.phaseOffset);
    c.depthTerm = depthTerm;
    c.holdChunks = 0;
    c.fadeLength = 1.0f;
    return true;
}

void OX_Lfo::symmetryTwin(Call& c, const SymmetryLead& lead) {
    using namespace OX_Vec4;
    Voice* R = c.R;
    R->chunkCounter += c.n;
    R->phase = lead.endPhase;
    R->previousPosition = lead.endPrevious;
    R->latchedSwing = lead.endLatchedSwing;
    R->latchedSymmetry = lead.endLatchedSymmetry;
    const int32_t count = 4 * c.n;
    // The random shape of the lead's positions from this voice's stretch,
    // by symmetryShapes' operations (the selection keeps each lane's own
    // part), then the polarity and the gain as shapeAndEmit gives them; the
    // other outputs are the lead's. A full call's sixteen values unrolled.
    const F4 E = splat(lead.E), start = splat(R->randomStart);
    const F4 span = splat(R->randomTarget - R->randomStart), target = splat(R->randomTarget);
    const F4 gain = splat(lead.gain);
    const bool positive = lead.positive;
    float* const randomLane = c.out[kRandomOut];
    float* const triangle = c.out[kTriangleOut];
    float* const square = c.out[kSquareOut];
    float* const sine = c.out[kSineOut];
    const float* const triangleFrom = lead.lanes[kTriangleOut];
    const float* const squareFrom = lead.lanes[kSquareOut];
    const float* const sineFrom = lead.lanes[kSineOut];
    auto lanes = [&](auto values) {
        F4 v = splat(0.0f);
        for (int32_t q = 0; q < int32_t(values); q += 4) {
            const F4 pf = load(lead.positions + q);
            const int32_t __attribute__((vector_size(16))) rising = pf < E;
            v = rising ? start + span * pf / E : target;
            if (positive) v = (v + 1.0f) * 0.5f;
            store(randomLane + q, v * gain);
            store(triangle + q, load(triangleFrom + q));
            store(square + q, load(squareFrom + q));
            store(sine + q, load(sineFrom + q));
        }
        return v[3];
    };
    R->outputs[kRandomOut] = count == 16 ? lanes(std::integral_constant<int32_t, 16>{}) : lanes(count);
    R->outputs[kTriangleOut] = lead.outputs[kTriangleOut];
    R->outputs[kSquareOut] = lead.outputs[kSquareOut];
    R->outputs[kSineOut] = lead.outputs[kSineOut];
    c.M->reportPart(lead.high, c.voice, c.g);
    std::atomic_ref<float>(c.M->valueMeter).store(R->outputs[kTriangleOut], std::memory_order_relaxed);
    finishCall(c, 4);
}

[[gnu::always_inline]] inline void OX_Lfo::symmetryBody(Call& c, SymmetryLead* lead) {
    OX_Lfo* M = c.M;
    Voice* R = c.R;
    OX_Globals* const g = c.g;
    if (lead) {
        lead->valid = false;
        lead->M = M;
        lead->P = c.P;
        lead->k0 = c.k0;
        lead->n = c.n;
        lead->cyclesPerSecond = std::bit_cast<uint64_t>(c.cyclesPerSecond);
        lead->period = std::bit_cast<uint64_t>(c.period);
        lead->depthTerm = std::bit_cast<uint32_t>(c.depthTerm);
        lead->phaseOffset = std::bit_cast<uint32_t>(c.phaseOffset);
        lead->phase = std::bit_cast<uint64_t>(R->phase);
        lead->previousPosition = std::bit_cast<uint64_t>(R->previousPosition);
        lead->latchedSwing = std::bit_cast<uint64_t>(R->latchedSwing);
        lead->latchedSymmetry = std::bit_cast<uint32_t>(R->latchedSymmetry);
        lead->fade = std::bit_cast<uint32_t>(R->fade);
    }
    const bool resynced = R->resyncRequest != 0;
    const float symmetry01 = limit(finiteOr(c.P->symmetry, 50.0f), 0.0f, 100.0f) * 0.01f;
    float E = R->latchedSymmetry >= 0.0f ? R->latchedSymmetry : symmetry01;
    const double valueSeconds = 4.0 * c.period;
    const double inc = clampStep(c.cyclesPerSecond * valueSeconds);
    double F = finiteOr(R->phase, 0.0);
    if (F < 0.0 || F > 2.0) F = 0.0;
    if (R->resyncRequest) {
        R->resyncRequest = 0;
        F = float(fraction(g->currentQuarter * inc / (valueSeconds * c.tempo / 60.0)));
    }
    R->chunkCounter += c.n;
    R->phase = F;

    const float s1 = M->squareSign ? 1.0f : -1.0f;
    const double swingSplit = 1.0 + limit(finiteOr(c.P->swing, 0.0f), 0.0f, 100.0f) * 0.005;
    double N = R->latchedSwing > 0.0 ? R->latchedSwing : swingSplit;
    const bool positive = c.P->polarity == 1;
    const double offset = double(c.phaseOffset);
    // A fade that has ended (or none) gives the same gain for every value,
    // and no growth is read.
    const bool fading = c.P->extended && R->fade < 1.0f;
    const float growth = fading ? fadeGrowthPerValue(c.fadeLength) : 0.0f;
    const float heldGain = fading ? 0.0f : fadeGain(c, growth);
    const bool holding = uint32_t(R->chunkCounter) < c.holdChunks;
    const int32_t fadeCurve = c.P->fadeCurve;
    const int32_t count = 4 * c.n;
    alignas(16) float positions[16] = {};
    alignas(16) float shape[4][16];
    // The position pass: the phase, the swing pair and the cycle starts,
    // value by value. The shapes of a stretch of values between cycle starts
    // share their symmetry and random values; each stretch is shaped four
    // values at a time when it ends.
    SymmetryStretch st{E, fallLength(E), R->randomStart, R->randomTarget, s1};
    int32_t stretchStart = 0;
    double previous = R->previousPosition;
    double latchedSwing = R->latchedSwing;
    // `swung`: false when the pair's split is 1 (no swing), where dividing
    // by N = 1 and by 2 - N = 1 leaves the position as it is.
    auto positionPass = [&](auto swung) {
        for (int32_t i = 0; i < count; ++i) {
            F += inc;
            double O = F + offset;
            // The offset is not negative: F passes 2 only where O does.
            if (O > 2.0) {
                latchedSwing = -1.0;
                N = swingSplit;
                if (F > 2.0) {
                    // A swing pair of two cycles is complete.
                    F -= 2.0;
                    R->randomNext = 2.0f * OX_FastMath::quickRandomStep(R->randomX, R->randomY) - 1.0f;
                    R->randomNext2 = 2.0f * OX_FastMath::quickRandomStep(R->randomX, R->randomY) - 1.0f;
                    O = F + offset;
                }
            }
            double p = O > 2.0 ? O - 2.0 : O;
            if (N > p) {
                if constexpr (decltype(swung)::value) p = p / N;
            } else {
                p = decltype(swung)::value ? (p - N) / (2.0 - N) : p - 1.0;
                if (latchedSwing <= 0.0) latchedSwing = N;
            }
            if (previous >= p) {
                // A cycle has begun: the stretch before it is shaped with the
                // values it had. (Its latch of the symmetry would be undone
                // at once: the new cycle latches afresh.)
                shapeStretch(st, positions, shape, stretchStart, i);
                stretchStart = i;
                R->randomStart = R->randomTarget;
                R->randomTarget = R->randomNext;
                R->randomNext = R->randomNext2;
                R->latchedSymmetry = -1.0f;
                st = SymmetryStretch{symmetry01, fallLength(symmetry01), R->randomStart, R->randomTarget, s1};
            }
            previous = p;
            positions[i] = float(p);
        }
    };
    const bool swung = !(N == 1.0 && swingSplit == 1.0);
    // The usual call (all but one in some hundreds at the usual rates): no
    // swing pair ends within it and no cycle starts. Its steps this far
    // apart keep the positions strictly rising within one part (positions
    // below 2, steps above some 1e-15 of rounding), so the loop's questions
    // have one answer for the call, and its positions go two a turn: their
    // sums one after the other, then the offset, the part's operation and
    // the conversion side by side in a pair of lanes (each lane the scalar
    // operations in their order). A call that turns out otherwise runs the
    // loop from its start.
    auto withinOneStretch = [&]() __attribute__((always_inline)) {
        if (!(inc >= 1.0e-9)) return false;
        double G = F + inc;
        const double firstO = G + offset;
        const bool firstPart = N > firstO;
        fillPositions(positions, count, G, inc, offset, firstO, firstPart, swung, N);
        const double lastO = G + offset;
        if (lastO > 2.0 || firstPart != (N > lastO)) return false;
        auto position = [&](double O) {
            if (firstPart) return swung ? O / N : O;
            return swung ? (O - N) / (2.0 - N) : O - 1.0;
        };
        if (previous >= position(firstO)) return false;
        F = G;
        previous = position(lastO);
        if (!firstPart && latchedSwing <= 0.0) latchedSwing = N;
        return true;
    };
    const bool oneStretch = withinOneStretch();
    if (!oneStretch) {
        if (swung)
            positionPass(std::true_type{});
        else
            positionPass(std::false_type{});
    }
    R->latchedSwing = latchedSwing;
    R->phase = F;
    R->previousPosition = previous;
    const bool high = positions[count - 1] < st.E;
    float* const lanes[4] = {c.out[0], c.out[1], c.out[2], c.out[3]};
    // The usual call, one stretch and no fade growing: each group of four
    // goes from its positions through the shapes, the polarity and the gain
    // to the lanes at once (the operations below, without the shapes'
    // stores and loads in between).
    if (stretchStart == 0 && !fading) {
        float* const last = R->outputs;
        const bool falling =
            count == 16 ? (positive ? shapeAndEmit<16, true>(st, positions, 16, heldGain, lanes, last)
                                    : shapeAndEmit<16, false>(st, positions, 16, heldGain, lanes, last))
                        : (positive ? shapeAndEmit<0, true>(st, positions, count, heldGain, lanes, last)
                                    : shapeAndEmit<0, false>(st, positions, count, heldGain, lanes, last));
        if (falling && R->latchedSymmetry < 0.0f) R->latchedSymmetry = st.E;
        // (A call that went value by value may have begun a cycle at its
        // first value, drawing this voice's random values.)
        if (lead && oneStretch && !c.single && !resynced) {
            lead->endPhase = R->phase;
            lead->endPrevious = R->previousPosition;
            lead->endLatchedSwing = R->latchedSwing;
            lead->endLatchedSymmetry = R->latchedSymmetry;
            lead->E = st.E;
            lead->gain = heldGain;
            lead->positive = positive;
            lead->high = high;
            for (int32_t j = 0; j < 4; ++j) {
                lead->outputs[j] = R->outputs[j];
                lead->lanes[j] = lanes[j];
            }
            std::memcpy(lead->positions, positions, sizeof(float) * size_t(count));
            lead->valid = true;
        }
        M->reportPart(high, c.voice, g);
        std::atomic_ref<float>(M->valueMeter).store(R->outputs[kTriangleOut], std::memory_order_relaxed);
        finishCall(c, 4);
        return;
    }
    if (shapeStretch(st, positions, shape, stretchStart, count) && R->latchedSymmetry < 0.0f) R->latchedSymmetry = st.E;

    // The gains: the fade's steps value by value while it grows.
    alignas(16) float gains[16];
    if (fading) {
        for (int32_t i = 0; i < count; ++i) {
            float f = R->fade;
            if (f < 1.0f) {
                f = holding ? 0.0f : minOne(f + growth);
                R->fade = f;
            }
            gains[i] = c.depthTerm * (fadeCurve == 0 ? f : (fadeCurve == 1 ? f * f : 1.0f));
        }
    }
    // The sine depends on the position alone; polarity and gain follow for
    // every output.
    using namespace OX_Vec4;
    for (int32_t i = 0; i < count; i += 4) {
        const F4 y = load(positions + i) - 0.5f;
        const F4 t = (8.0f - 16.0f * abs(y)) * y;
        store(shape[kSineOut] + i, -(t + 0.225f * (t * abs(t) - t)));
    }
    // Polarity and gain in one pass from the shapes to the lanes (the same
    // operations, with no store of the shifted shapes in between); each
    // output keeps its last value before the gain.
    const F4 gain = splat(heldGain);
    auto emit = [&](auto values, auto unipolar, auto faded) {
        for (int32_t j = 0; j < 4; ++j) {
            for (int32_t i = 0; i < int32_t(values); i += 4) {
                F4 v = load(shape[j] + i);
                if constexpr (decltype(unipolar)::value) v = (v + 1.0f) * 0.5f;
                if constexpr (decltype(faded)::value)
                    store(lanes[j] + i, v * load(gains + i));
                else
                    store(lanes[j] + i, v * gain);
            }
            // The last value by the same operations on its own: taking it
            // out of the loop's vector kept that vector in memory, a store
            // and a load at every turn.
            float last = shape[j][int32_t(values) - 1];
            if constexpr (decltype(unipolar)::value) last = (last + 1.0f) * 0.5f;
            R->outputs[j] = last;
        }
    };
    auto emitAll = [&](auto values) {
        using Yes = std::true_type;
        using No = std::false_type;
        if (positive)
            fading ? emit(values, Yes{}, Yes{}) : emit(values, Yes{}, No{});
        else
            fading ? emit(values, No{}, Yes{}) : emit(values, No{}, No{});
    };
    // A full call's sixteen values unrolled.
    if (count == 16)
        emitAll(std::integral_constant<int32_t, 16>{});
    else
        emitAll(count);
    M->reportPart(high, c.voice, g);
    std::atomic_ref<float>(M->valueMeter).store(R->outputs[kTriangleOut], std::memory_order_relaxed);
    finishCall(c, 4);
}

OX_RESTING_PATH void OX_Lfo::processSymmetry(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    Call c;
    if (!prepareCall(c, firstChunk, chunkCount, entry, g, 4)) return;
    symmetryBody(c, nullptr);
}

OX_GroupProcessFunction OX_Lfo::getGroupProcessFunction(OX_ProcessFunction single) {
    // Only voices that may share one cycle can take each other's calls:
    // where each voice draws its own phase at its note ("Trig" random) or
    // every voice follows one record (single mode), they run on their own,
    // without the group's questions. (Either way each voice gets its bits:
    // a setting changed meanwhile only picks the other way.)
    const Parameters* P = params();
    const int32_t trig = P ? (freeGate ? 0 : P->trig) : kTrigRandom;
    const bool mayShare = trig != kTrigRandom && !(P->extended && trig == kTrigSingle);
    return single == &OX_Lfo::processSymmetry && mayShare ? &OX_Lfo::processSymmetryGroup : nullptr;
}

void OX_Lfo::processSymmetryGroup(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                                  OX_Globals* const* globals, int32_t count) {
    // Each voice's call in voice order, as alone; a voice that starts where
    // the last voice to run its own call started takes that call's steps.
    // A twin known by what its set-up reads takes the lead's call without
    // the set-up (twinSetUp).
    SymmetryLead lead;
    for (int32_t i = 0; i < count; ++i) {
        Call c;
        if (twinSetUp(c, firstChunk, chunkCount, entries[i], globals[i], lead)) {
            symmetryTwin(c, lead);
            continue;
        }
        if (!prepareCall(c, firstChunk, chunkCount, entries[i], globals[i], 4)) continue;
        if (followsLead(c, lead)) {
            symmetryTwin(c, lead);
            continue;
        }
        symmetryBody(c, &lead);
        if (!lead.valid) continue;
        const OX_Globals* const g = globals[i];
        lead.sampleRate = std::bit_cast<uint32_t>(g->sampleRate);
        lead.samplePeriod = std::bit_cast<uint64_t>(g->samplePeriodD);
        lead.tempoWord = std::bit_cast<uint64_t>(g->tempo);
        lead.barRestarts = !c.P->extended && c.trig != 0;
        lead.memoSync = c.R->memoSync;  // its set-up's sync (the body leaves the memo)
        lead.trig = c.trig;
        lead.fs = c.fs;
        lead.tempo = c.tempo;
    }
}


namespace {

// Whether two parameter blocks hold the same bytes, sixteen at a time (a
// resting call asks it of every call; the library's compare costs more).
[[gnu::always_inline]] inline bool sameParameters(const OX_Lfo::Parameters& a, const OX_Lfo::Parameters& b) {
    static_assert(sizeof a % 16 == 0);
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
#if defined(__SSE2__)
    __m128i differ = _mm_setzero_si128();
#pragma GCC unroll 8
    for (size_t i = 0; i < sizeof a; i += 16)
        differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i))));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
#else
    return std::memcmp(x, y, sizeof a) == 0;
#endif
}

}  // namespace

namespace {

// The constants a resting call of the symmetry procedure reads, on one line
// of their own: the compiler's own copies lie on a dozen lines of read-only
// data, each met cold by a resting block. The values are the procedure's.
struct alignas(64) RestConstants {
    double two = 2.0, one = 1.0, minStep = 1.0e-9;
    float oneF = 1.0f, half = 0.5f, eight = 8.0f, sixteen = 16.0f, curve = 0.225f, minFall = 1.0e-9f;
    uint32_t magnitude = 0x7FFFFFFFu, sign = 0x80000000u;
    int32_t active = 1;
};
static_assert(sizeof(RestConstants) == 64);
constexpr RestConstants kRestConstants{};

// The table through a pointer the compiler does not see through, so that
// it reads the values from there rather than from copies of its own.
[[gnu::always_inline]] inline const RestConstants& restConstants() {
    const RestConstants* k = &kRestConstants;
    asm("" : "+r"(k));
    return *k;
}

// The vector constants of the every-value form, on two lines of their own.
struct alignas(64) RestVectors {
    OX_Vec4::F4 one{1.0f, 1.0f, 1.0f, 1.0f}, half{0.5f, 0.5f, 0.5f, 0.5f};
    OX_Vec4::F4 eight{8.0f, 8.0f, 8.0f, 8.0f}, sixteen{16.0f, 16.0f, 16.0f, 16.0f};
    OX_Vec4::F4 curve{0.225f, 0.225f, 0.225f, 0.225f};
    int32_t __attribute__((vector_size(16))) magnitude{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    int32_t __attribute__((vector_size(16))) sign{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
};
constexpr RestVectors kRestVectors{};

// The vectors through a pointer the compiler does not see through. Asked
// afresh in each turn of a loop, the loop reads each where it is used (an
// operand from memory, as the compiler's own copies would be) instead of
// holding them all in registers.
[[gnu::always_inline]] inline const RestVectors& restVectors() {
    const RestVectors* v = &kRestVectors;
    asm("" : "+r"(v));
    return *v;
}

// -x and |x| with the table's masks (the same bits as the operators'),
// each one operation on the register the value is in.
[[gnu::always_inline]] inline float negated(float x, const RestConstants& K) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    asm("xorps %1, %0" : "+x"(x) : "x"(std::bit_cast<float>(K.sign)));
    return x;
#else
    return std::bit_cast<float>(std::bit_cast<uint32_t>(x) ^ K.sign);
#endif
}
[[gnu::always_inline]] inline float magnitudeOf(float x, const RestConstants& K) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    asm("andps %1, %0" : "+x"(x) : "x"(std::bit_cast<float>(K.magnitude)));
    return x;
#else
    return std::bit_cast<float>(std::bit_cast<uint32_t>(x) & K.magnitude);
#endif
}

}  // namespace

// What a resting call of the symmetry procedure works with.
struct OX_Lfo::RestStart {
    int32_t k0, n, voice;
    uint64_t step;
    float depthTerm, symmetry01;
    double inc, offset, swingSplit;
    float* lanes;
    const Voice* reported;
};

// The start of a resting call where the set-up is not taken as the call
// before left it: compared with what it was made from, or made again.
bool OX_Lfo::startRest(RestStart& s, int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* g,
                       Voice* R, uint32_t changes) {
    const auto* P = static_cast<const Parameters*>(entry->parameters);
    OX_Lfo* M = static_cast<OX_Lfo*>(entry->module);
    int32_t& k0 = s.k0;
    int32_t& n = s.n;
    int32_t& voice = s.voice;
    k0 = firstChunk;
    n = chunkCount;
    uint64_t& step = s.step;
    float& depthTerm = s.depthTerm;
    double& inc = s.inc;
    double& offset = s.offset;
    double& swingSplit = s.swingSplit;
    float& symmetry01 = s.symmetry01;
    float*& lanes = s.lanes;
    const Voice*& reported = s.reported;
    RestSetUp& kept = M->restSetUp;
    RestSetUpSource& from = M->restFrom;
    kept.engine = M->engine;
    const bool checkedBefore =
        kept.record == R && M->engine && kept.checked.load(std::memory_order_relaxed) && kept.checkedChanges == changes;
    if (checkedBefore ||
        (kept.record == R &&
         (from.rateBits == std::bit_cast<uint32_t>(g->sampleRate) &&
          from.periodBits == std::bit_cast<uint64_t>(g->samplePeriodD) &&
          from.tempoBits == std::bit_cast<uint64_t>(g->tempo) && from.memoSync == R->memoSync &&
          from.memoRateBits == R->memoRateBits && from.memoTempoBits == std::bit_cast<uint64_t>(R->memoTempo) &&
          from.memoCyclesBits == std::bit_cast<uint64_t>(R->memoCyclesPerSecond) && sameParameters(from.from, *P)))) {
        // What prepareCall does for such a call: the range, the lanes and
        // their activity, the render step; its frequency memo would match.
        if (!validChunkRange(k0, n) || n == 0) return false;
        voice = voiceOf(entry);
        if (checkedBefore && kept.reportedVoice == voice) {
            reported = kept.reported;
        } else {
            reported = M->record(M->singleMode() ? 0 : voice);
            kept.reported = reported;
            kept.reportedVoice = voice;
        }
        const int32_t firstOutput = P->outputIndex;
        if (firstOutput < 0 || firstOutput + 4 > g->numSecondOutputs) return false;
        lanes = modulationChunk(g, firstOutput, k0);
        int32_t* const activity = &activityWord(g, firstOutput);
        activity[0] = activity[1] = activity[2] = activity[3] = 1;
        step = renderStep(g);
        depthTerm = kept.depthTerm;
        inc = kept.inc;
        offset = kept.offset;
        swingSplit = kept.swingSplit;
        symmetry01 = kept.symmetry01;
        kept.checked.store(M->engine ? 1 : 0, std::memory_order_relaxed);
        kept.checkedChanges = changes;
    } else {
        Call c;
        if (!prepareCall(c, &firstChunk, &chunkCount, entry, g, 4)) return false;
        k0 = c.k0;
        n = c.n;
        voice = c.voice;
        reported = M->record(M->singleMode() ? 0 : voice);
        step = c.step;
        depthTerm = c.depthTerm;
        lanes = c.out[0];
        inc = clampStep(c.cyclesPerSecond * (4.0 * c.period));
        offset = double(c.phaseOffset);
        swingSplit = 1.0 + limit(finiteOr(P->swing, 0.0f), 0.0f, 100.0f) * 0.005;
        symmetry01 = limit(finiteOr(P->symmetry, 50.0f), 0.0f, 100.0f) * 0.01f;
        // Kept where no source moves what was worked out: none is set, or
        // its amount is 0 (a rate source beside a rate of 0 could turn the
        // rate's sign).
        const bool rateHeld = P->rateSource <= 0 || (limit(finiteOr(P->rateAmount, 0.0f), -5.0f, 5.0f) == 0.0f &&
                                                     limit(finiteOr(P->rate, 0.0f), -5.0f, 5.0f) != 0.0f);
        const bool depthHeld = P->depthSource <= 0 || limit(finiteOr(P->depthAmount, 0.0f), 0.0f, 100.0f) == 0.0f;
        kept.record = nullptr;
        if (rateHeld && depthHeld) {
            kept.record = R;
            std::memcpy(&from.from, P, sizeof *P);
            from.rateBits = std::bit_cast<uint32_t>(g->sampleRate);
            from.periodBits = std::bit_cast<uint64_t>(g->samplePeriodD);
            from.tempoBits = std::bit_cast<uint64_t>(g->tempo);
            from.memoSync = R->memoSync;
            from.memoRateBits = R->memoRateBits;
            from.memoTempoBits = std::bit_cast<uint64_t>(R->memoTempo);
            from.memoCyclesBits = std::bit_cast<uint64_t>(R->memoCyclesPerSecond);
            kept.inc = inc;
            kept.offset = offset;
            kept.swingSplit = swingSplit;
            kept.symmetry01 = symmetry01;
            kept.depthTerm = c.depthTerm;
            kept.reported = reported;
            kept.reportedVoice = voice;
            kept.checked.store(M->engine ? 1 : 0, std::memory_order_relaxed);
            kept.checkedChanges = changes;
        }
    }
    // What restKept takes from the parameter block and the object for the
    // later calls of the rest (none in single mode, whose calls restKept
    // does not make, nor at a step too small for its checks).
    kept.entry = kept.valuesEntry = nullptr;
    if (kept.record == R) {
        const int32_t trig = M->freeGate ? 0 : P->trig;
        kept.parameters = P;
        kept.firstOutput = P->outputIndex;
        kept.fadeCurve = uint8_t(P->fadeCurve == 0 ? 0 : (P->fadeCurve == 1 ? 1 : 2));
        kept.unipolar = P->polarity == 1 ? 1 : 0;
        kept.single = trig == kTrigSingle ? 1 : 0;
        kept.squareHigh = M->squareSign ? 1.0f : -1.0f;
        kept.valuesEntry = entry;
        if (trig != kTrigSingle && inc >= 1.0e-9 && P->outputIndex >= 0) kept.entry = entry;
    }
    return true;
}

// The symmetry procedure's call at rest where only each output's last value
// is read (kRestLastValues), in its usual case: no cycle starts or swing
// pair ends within the call, and no fade, restart or re-sync is under way,
// which is nearly every call of a resting engine. The phase still steps
// value by value (the same sums), but within such a call the positions rise
// strictly, so whether a value lies in the falling part is asked of the
// last one alone, and the shapes are worked out for the last value only,
// with the same operations as the procedure's. Answers false where the call
// is not such a call, having changed nothing the procedure would not (it
// then runs).
[[gnu::always_inline]] inline bool OX_Lfo::restSymmetry(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry,
                                                         OX_Globals* g, bool allValues) {
    const auto* P = static_cast<const Parameters*>(entry->parameters);
    Voice* R = static_cast<Voice*>(entry->staticRecord);
    OX_Lfo* M = static_cast<OX_Lfo*>(entry->module);
    if (!P || !R || !M) return false;
    RestSetUp& kept = M->restSetUp;
    // A call writing every value whose entry the call before in the rest
    // left the set-up checked for takes what that call took from the
    // parameter block and the object (its record among them: voice 0's in
    // single mode) as it is, without reading their lines.
    const bool quick = allValues && kept.valuesEntry == entry && kept.parameters == P &&
                       kept.checked.load(std::memory_order_relaxed) && kept.reportedVoice == voiceOf(entry) &&
                       kept.checkedChanges == kept.engine->getRestChanges();
    bool single;
    if (quick) {
        single = kept.single;
        R = const_cast<Voice*>(kept.record);
    } else {
        if (!P->extended) return false;
        // Single mode: the voice steps voice 0's record and leaves the
        // call's values in its history, all of them, so only where every
        // value is written; a restart and a range another voice worked out
        // already go to the procedure.
        single = (M->freeGate ? 0 : P->trig) == kTrigSingle;
        if (single) {
            R = M->record(0);
            if (!allValues || !R) return false;
        }
    }
    if (single && (M->restartVoice.load(std::memory_order_relaxed) == voiceOf(entry) ||
                   renderStep(g) + uint64_t(firstChunk) < M->computedUntil.load(std::memory_order_relaxed)))
        return false;
    const RestConstants& K = restConstants();
    if (R->resyncRequest || !(R->fade >= K.oneF)) return false;
    const double F0 = R->phase;
    if (!(F0 >= 0.0 && F0 <= K.two)) return false;
    // What the rest of the call works with, from the kept set-up or from
    // the procedure's own preparation (out of line: within a rest nearly
    // every call takes the set-up as the call before left it).
    int32_t k0 = firstChunk, n = chunkCount, voice;
    uint64_t step;
    float depthTerm, symmetry01;
    double inc, offset, swingSplit;
    float* lanes;
    const Voice* reported;
    // The engine as the set-up's last start found it (a module's engine is
    // its owner for good), on the set-up's line rather than the object's.
    const OX_EngineServices* const engine = kept.engine;
    if (quick || (kept.record == R && engine && kept.checked.load(std::memory_order_relaxed) &&
                  kept.checkedChanges == engine->getRestChanges() && kept.reportedVoice == voiceOf(entry))) [[likely]] {
        // What prepareCall does for such a call: the range, the lanes and
        // their activity, the render step; its frequency memo would match.
        if (!validChunkRange(k0, n) || n == 0) return false;
        voice = kept.reportedVoice;
        reported = kept.reported;
        const int32_t firstOutput = quick ? kept.firstOutput : P->outputIndex;
        if (firstOutput < 0 || firstOutput + 4 > g->numSecondOutputs) return false;
        lanes = modulationChunk(g, firstOutput, k0);
        int32_t* const activity = &activityWord(g, firstOutput);
        activity[0] = activity[1] = activity[2] = activity[3] = K.active;
        step = renderStep(g);
        depthTerm = kept.depthTerm;
        inc = kept.inc;
        offset = kept.offset;
        swingSplit = kept.swingSplit;
        symmetry01 = kept.symmetry01;
    } else {
        RestStart s;
        if (!startRest(s, firstChunk, chunkCount, entry, g, R, M->engine ? M->engine->getRestChanges() : 0))
            return false;
        k0 = s.k0;
        n = s.n;
        voice = s.voice;
        reported = s.reported;
        lanes = s.lanes;
        step = s.step;
        depthTerm = s.depthTerm;
        inc = s.inc;
        offset = s.offset;
        swingSplit = s.swingSplit;
        symmetry01 = s.symmetry01;
    }
    // Steps this far apart keep the positions strictly rising whatever the
    // rounding (positions below 2, steps above some 1e-15 of rounding).
    if (!(inc >= K.minStep)) return false;
    const double N = R->latchedSwing > 0.0 ? R->latchedSwing : swingSplit;
    const bool swung = !(N == K.one && swingSplit == K.one);
    const int32_t count = 4 * n;
    double F = F0 + inc;
    const double firstO = F + offset;
    // Every value's position where every value is written, in the part the
    // first lies in (the checks below turn the call away where the last
    // lies elsewhere): the procedure's operations, chosen once for the call.
    alignas(16) float positions[16];
    if (allValues) {
        fillPositions(positions, count, F, inc, offset, firstO, N > firstO, swung, N, K.one, K.two);
    } else {
        // The same sums one after the other, four to a turn of the loop,
        // then the three left (the count less one is three more than a
        // multiple of four: n - 1 turns).
        for (int32_t turn = 1; turn < n; ++turn) {
            F += inc;
            F += inc;
            F += inc;
            F += inc;
        }
        F += inc;
        F += inc;
        F += inc;
    }
    const double lastO = F + offset;
    // Past 2 a swing pair ends; across N the pair's second cycle starts.
    if (lastO > K.two || (N > firstO) != (N > lastO)) return false;
    const bool firstPart = N > lastO;
    auto position = [&](double O) {
        if (firstPart) return swung ? O / N : O;
        return swung ? (O - N) / (K.two - N) : O - K.one;
    };
    if (R->previousPosition >= position(firstO)) return false;
    const double last = position(lastO);
    R->chunkCounter += n;
    R->phase = F;
    if (!firstPart && R->latchedSwing <= 0.0) R->latchedSwing = N;
    R->previousPosition = last;

    // The last value's shapes, as shapeStretch and the sine pass work them
    // out for each value.
    const float E = R->latchedSymmetry >= 0.0f ? R->latchedSymmetry : symmetry01;
    const float pf = float(last);
    const bool rising = pf < E;
    // A value in the falling part latches the symmetry; the positions rise,
    // so the last is in it if any is.
    if (!rising && R->latchedSymmetry < 0.0f) R->latchedSymmetry = E;
    const float s1 = quick ? kept.squareHigh : (M->squareSign ? K.oneF : negated(K.oneF, K));
    // fadeGain for a grown fade (asked above): no growth and no hold.
    const float fade = R->fade;
    const int32_t fadeCurve = quick ? kept.fadeCurve : P->fadeCurve;
    const float gainNow = depthTerm * (fadeCurve == 0 ? fade : (fadeCurve == 1 ? fade * fade : K.oneF));
    const bool unipolar = quick ? kept.unipolar != 0 : P->polarity == 1;
    if (allValues) {
        // Every value, as the procedure's position pass, shapeStretch, the
        // sine pass and its emit work them out for a call within one
        // stretch, four values at a time straight into the lanes (no shape
        // rows in between): each lane takes the value's own operations in
        // their order. The last group's values, before the gain, stay in
        // the record. Where every value of the call lies in one part of the
        // cycle (the rising or the falling one: nearly every call), only
        // that part's shapes are worked out.
        // The constants come from the tables' lines (the compiler's own
        // copies would be a dozen lines of read-only data met cold), twice
        // a value as its sum with itself (the same bits).
        using namespace OX_Vec4;
        using I4 = int32_t __attribute__((vector_size(16)));
        const float fallFrom = K.oneF - E;
        const F4 rise = splat(E), fall = splat(fallFrom > K.minFall ? fallFrom : K.minFall);
        const F4 start = splat(R->randomStart);
        const F4 span = splat(R->randomTarget - R->randomStart), target = splat(R->randomTarget);
        const F4 high = splat(s1), low = splat(negated(s1, K));
        const F4 gain = splat(gainNow);
        static_assert(kTriangleOut == 0 && kSquareOut == 1 && kRandomOut == 2 && kSineOut == 3);
        // The call's part: 1 every value rising, 2 every value falling, 0 both.
        // The positions do not fall within the call (each the same rising
        // operation of a rising sum, then the conversion), so the last one
        // answers for all whether every value rises, the first whether none
        // does.
        const int32_t part = positions[count - 1] < E ? 1 : (positions[0] < E ? 0 : 2);
        const auto emit = [&](auto unipolar, auto keepsHistory, auto inPart) {
            constexpr int32_t kPart = decltype(inPart)::value;
            F4 triangle{}, square{}, random{}, sine{};
            for (int32_t q = 0; q < count; q += 4) {
                const RestVectors& V = restVectors();
                const F4 one = V.one, half = V.half;
                const auto magnitudeOf4 = [&V](F4 x) __attribute__((always_inline)) {
                    return reinterpret_cast<F4>(reinterpret_cast<I4>(x) & V.magnitude);
                };
                const auto negated4 = [&V](F4 x) __attribute__((always_inline)) {
                    return reinterpret_cast<F4>(reinterpret_cast<I4>(x) ^ V.sign);
                };
                const F4 pf = load(positions + q);
                if constexpr (kPart == 1) {
                    triangle = (pf + pf) / rise - one;
                    square = high;
                    random = start + span * pf / rise;
                } else if constexpr (kPart == 2) {
                    const F4 d = pf - rise;
                    triangle = one - (d + d) / fall;
                    square = low;
                    random = target;
                } else {
                    const I4 up = pf < rise;
                    const F4 d = pf - rise;
                    triangle = up ? (pf + pf) / rise - one : one - (d + d) / fall;
                    square = up ? high : low;
                    random = up ? start + span * pf / rise : target;
                }
                const F4 y = pf - half;
                const F4 t = (V.eight - V.sixteen * magnitudeOf4(y)) * y;
                sine = negated4(t + V.curve * (t * magnitudeOf4(t) - t));
                if constexpr (decltype(unipolar)::value) {
                    triangle = (triangle + one) * half;
                    square = (square + one) * half;
                    random = (random + one) * half;
                    sine = (sine + one) * half;
                }
                const F4 a = triangle * gain, b = square * gain, c = random * gain, d = sine * gain;
                store(lanes + q, a);
                store(lanes + kModValuesPerSpan + q, b);
                store(lanes + 2 * kModValuesPerSpan + q, c);
                store(lanes + 3 * kModValuesPerSpan + q, d);
                // Single mode keeps the call's values in voice 0's record
                // (R there) for the other voices, as finishCall does.
                if constexpr (decltype(keepsHistory)::value) {
                    const int32_t i = 4 * k0 + q;
                    store(&R->history[0][i], a);
                    store(&R->history[1][i], b);
                    store(&R->history[2][i], c);
                    store(&R->history[3][i], d);
                }
            }
            store(R->outputs, F4{triangle[3], square[3], random[3], sine[3]});
        };
        const auto emitInPart = [&](auto unipolar, auto keepsHistory) {
            switch (part) {
                case 1: emit(unipolar, keepsHistory, std::integral_constant<int32_t, 1>{}); break;
                case 2: emit(unipolar, keepsHistory, std::integral_constant<int32_t, 2>{}); break;
                default: emit(unipolar, keepsHistory, std::integral_constant<int32_t, 0>{}); break;
            }
        };
        const auto emitKept = [&](auto unipolar) {
            if (single)
                emitInPart(unipolar, std::true_type{});
            else
                emitInPart(unipolar, std::false_type{});
        };
        if (unipolar)
            emitKept(std::true_type{});
        else
            emitKept(std::false_type{});
    } else {
        // The four outputs side by side in the order of their numbers, each
        // lane with the scalar operations of its shape.
        static_assert(kTriangleOut == 0 && kSquareOut == 1 && kRandomOut == 2 && kSineOut == 3);
        using namespace OX_Vec4;
        // The operations of shapeStretch, fallLength and the sine pass,
        // with the table's constants.
        const float y = pf - K.half;
        const float t = (K.eight - K.sixteen * magnitudeOf(y, K)) * y;
        const float fallFrom = K.oneF - E;
        const float fall = fallFrom > K.minFall ? fallFrom : K.minFall;
        F4 shape{rising ? 2.0f * pf / E - K.oneF : K.oneF - 2.0f * (pf - E) / fall, rising ? s1 : negated(s1, K),
                 rising ? R->randomStart + (R->randomTarget - R->randomStart) * pf / E : R->randomTarget,
                 negated(t + K.curve * (t * magnitudeOf(t, K) - t), K)};
        if (unipolar) shape = (shape + splat(K.oneF)) * splat(K.half);
        store(R->outputs, shape);
        const F4 scaled = shape * gainNow;
        float* const out = lanes + count - 1;
        out[0] = scaled[0];
        out[kModValuesPerSpan] = scaled[1];
        out[2 * kModValuesPerSpan] = scaled[2];
        out[3 * kModValuesPerSpan] = scaled[3];
    }
    if (single) {
        M->lastSingleVoice.store(voice, std::memory_order_relaxed);
        M->restartVoice.store(-1, std::memory_order_relaxed);
    }
    // reportPart, with the record the set-up found.
    if (!reported || uint8_t(rising) != reported->triggerState) M->setTriggerState(rising, voice, false, g);
    std::atomic_ref<float>(M->valueMeter).store(R->outputs[kTriangleOut], std::memory_order_relaxed);
    // What finishCall leaves besides single mode's history (written with
    // the lanes above: single mode writes every value): the range worked
    // out, the step.
    M->computedUntil.store(step + uint64_t(k0 + n), std::memory_order_relaxed);
    M->lastStep.store(step, std::memory_order_relaxed);
    return true;
}

// The form that writes every value runs out of line: the usual one, which
// writes the last values alone, keeps its code to itself, a few lines.
[[gnu::noinline]] OX_RESTING_PATH void OX_Lfo::restSymmetryEveryValue(int32_t firstChunk, int32_t chunkCount,
                                                                      OX_ModuleEntry* entry, OX_Globals* g) {
    if (restSymmetry(firstChunk, chunkCount, entry, g, true)) return;
    entry->processFunction(&firstChunk, &chunkCount, entry, g);
}

// restSymmetry for the last values where the call before in the rest left
// the set-up checked for this entry (nearly every call of a resting
// engine): the same questions and operations on what that call kept, with
// no line of the parameter block read, and every question asked before
// anything is written, so that a call turned away (a cycle or swing pair
// that begins or ends, an edge to report, anything restSymmetry would ask
// of the set-up) goes on to restSymmetry as if this had not run. A leaf
// without calls: its code is all on the few lines it runs through.
[[gnu::always_inline]] inline bool OX_Lfo::restKept(int32_t k0, int32_t n, OX_ModuleEntry* entry, OX_Globals* g) {
    OX_Lfo* const M = static_cast<OX_Lfo*>(entry->module);
    const RestSetUp& kept = M->restSetUp;
    Voice* const R = static_cast<Voice*>(entry->staticRecord);
    if (kept.entry != entry || kept.record != R || kept.parameters != entry->parameters ||
        !kept.checked.load(std::memory_order_relaxed) || kept.reportedVoice != voiceOf(entry) ||
        kept.checkedChanges != kept.engine->getRestChanges())
        return false;
    // A grown fade (1 exactly: fadeGain's gain is then the depth term for
    // every curve), no re-sync, a phase within its range (a phase of -0
    // goes on to restSymmetry).
    const double F0 = R->phase;
    if (R->resyncRequest || std::bit_cast<uint32_t>(R->fade) != 0x3F800000u ||
        std::bit_cast<uint64_t>(F0) > 0x4000000000000000u)
        return false;
    if (k0 < 0 || n <= 0 || k0 + n > kMaxChunks || kept.firstOutput + 4 > g->numSecondOutputs) return false;
    const double one = OX_Immediate::f64(1.0), two = OX_Immediate::f64(2.0);
    const double inc = kept.inc, offset = kept.offset, swingSplit = kept.swingSplit;
    const double N = R->latchedSwing > 0.0 ? R->latchedSwing : swingSplit;
    const bool swung = !(N == one && swingSplit == one);
    // The sums one after the other: the first, then three more for the
    // first chunk and four for each further one (at most three).
    double F = F0 + inc;
    const double firstO = F + offset;
    F += inc;
    F += inc;
    F += inc;
#pragma GCC unroll 3
    for (int32_t chunk = 1; chunk < kMaxChunks; ++chunk) {
        if (chunk == n) break;
        F += inc;
        F += inc;
        F += inc;
        F += inc;
    }
    const double lastO = F + offset;
    if (lastO > two || (N > firstO) != (N > lastO)) return false;
    const bool firstPart = N > lastO;
    auto position = [&](double O) __attribute__((always_inline)) {
        if (firstPart) return swung ? O / N : O;
        return swung ? (O - N) / (two - N) : O - one;
    };
    if (R->previousPosition >= position(firstO)) return false;
    const double last = position(lastO);
    const float E = R->latchedSymmetry >= 0.0f ? R->latchedSymmetry : kept.symmetry01;
    const float pf = float(last);
    const bool rising = pf < E;
    const Voice* const reported = kept.reported;
    if (!reported || uint8_t(rising) != reported->triggerState) return false;

    R->chunkCounter += n;
    R->phase = F;
    if (!firstPart && R->latchedSwing <= 0.0) R->latchedSwing = N;
    R->previousPosition = last;
    if (!rising && R->latchedSymmetry < 0.0f) R->latchedSymmetry = E;
    // The shapes of the last value as restSymmetry works them out.
    const RestConstants& K = restConstants();
    const float s1 = kept.squareHigh;
    const float y = pf - K.half;
    const float t = (K.eight - K.sixteen * magnitudeOf(y, K)) * y;
    const float fallFrom = K.oneF - E;
    const float fall = fallFrom > K.minFall ? fallFrom : K.minFall;
    using namespace OX_Vec4;
    F4 shape{rising ? 2.0f * pf / E - K.oneF : K.oneF - 2.0f * (pf - E) / fall, rising ? s1 : negated(s1, K),
             rising ? R->randomStart + (R->randomTarget - R->randomStart) * pf / E : R->randomTarget,
             negated(t + K.curve * (t * magnitudeOf(t, K) - t), K)};
    if (kept.unipolar) shape = (shape + splat(K.oneF)) * splat(K.half);
    store(R->outputs, shape);
    const F4 scaled = shape * kept.depthTerm;
    float* const out = modulationChunk(g, kept.firstOutput, k0) + 4 * n - 1;
    out[0] = scaled[0];
    out[kModValuesPerSpan] = scaled[1];
    out[2 * kModValuesPerSpan] = scaled[2];
    out[3 * kModValuesPerSpan] = scaled[3];
    // The four activity words, two to a store.
    const uint64_t active = OX_Immediate::value(uint64_t(0x0000000100000001u));
    int32_t* const activity = &activityWord(g, kept.firstOutput);
    std::memcpy(activity, &active, sizeof active);
    std::memcpy(activity + 2, &active, sizeof active);
    std::atomic_ref<float>(M->valueMeter).store(R->outputs[kTriangleOut], std::memory_order_relaxed);
    const uint64_t step = renderStep(g);
    M->computedUntil.store(step + uint64_t(k0 + n), std::memory_order_relaxed);
    M->lastStep.store(step, std::memory_order_relaxed);
    return true;
}

void OX_Lfo::restOther(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    if (entry->processFunction == &OX_Lfo::processSymmetry && (entry->state & OX_ModuleEntry::kRestLastValues) &&
        restSymmetry(firstChunk, chunkCount, entry, globals, false))
        return;
    entry->processFunction(&firstChunk, &chunkCount, entry, globals);
}

// The rest calls its procedure's resting forms in place (one call less for
// every resting call of a voice's LFO); what they turn away, and the rest's
// other calls, go on out of line, each a jump with the rest's arguments
// (the rest keeps no frame of its own).
OX_RESTING_PATH void OX_Lfo::rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    if (entry->processFunction == &OX_Lfo::processSymmetry) {
        if (!(entry->state & OX_ModuleEntry::kRestLastValues))
            return restSymmetryEveryValue(firstChunk, chunkCount, entry, globals);
        if (restKept(firstChunk, chunkCount, entry, globals)) [[likely]]
            return;
    }
    restOther(firstChunk, chunkCount, entry, globals);
}

// --- the waveform procedures --------------------------------------------------------------

namespace {

// One value of a waveform at offset phase x; the random shapes update the
// record's random values when x changes half.
template <class Draw>
float waveValue(int32_t wave, float x, OX_Lfo::Voice* R, Draw draw, bool libSine) {
    const int32_t K = x > 0.5f ? 1 : 0;
    switch (wave) {
        case OX_Lfo::kSine:
            return libSine ? float(std::sin(6.2831854820251465 * double(x))) : std::sin(6.2831855f * x);
        case OX_Lfo::kTriangle: return 1.0f - 4.0f * std::fabs(x - 0.5f);
        case OX_Lfo::kSawUp: return 2.0f * x - 1.0f;
        case OX_Lfo::kSawDown: return 1.0f - 2.0f * x;
        case OX_Lfo::kSquareHighLow: return x <= 0.5f ? 1.0f : -1.0f;
        case OX_Lfo::kSquareLowHigh: return x <= 0.5f ? -1.0f : 1.0f;
        case OX_Lfo::kRandHold:
        case OX_Lfo::kRandGlide:
            if (K != R->halfFlag) {
                R->randomStart = R->randomTarget;
                R->randomTarget = draw();
                R->halfFlag = K;
            }
            if (wave == OX_Lfo::kRandHold) return R->randomStart;
            return R->randomStart + (R->randomTarget - R->randomStart) * 2.0f * (x - 0.5f * float(K));
        default: return 0.0f;
    }
}

// x + offset, less 1 when above 1.
double wrapOnce(double x) { return x > 1.0 ? x - 1.0 : x; }

}  // namespace

struct OX_Lfo::WaveEdges {
    double u0;  // the offset phase before the call
    double X;   // the previous position before the call
    bool first, fresh;
};

OX_Lfo::WaveEdges OX_Lfo::beginWaveCall(Call& c, double inc, double& F) {
    Voice* R = c.R;
    const double valueSeconds = 4.0 * c.period;
    WaveEdges e{};
    F = fraction(R->phase);
    e.first = c.restarted || (c.single && R->chunkCounter == 0);
    if (R->resyncRequest) {
        R->resyncRequest = 0;
        F = fraction(c.g->currentQuarter * inc / (valueSeconds * c.tempo / 60.0));
        if (F < 16.0 * inc) e.first = true;
        e.fresh = true;
    } else {
        e.fresh = R->chunkCounter == 0;
    }
    R->chunkCounter += c.n;
    e.u0 = wrapOnce(F + c.phaseOffset);
    e.X = R->previousPosition;
    return e;
}

void OX_Lfo::endWaveCall(Call& c, const WaveEdges& e, float meter) {
    OX_Lfo* M = c.M;
    const double u1 = wrapOnce(c.phaseOffset + c.R->phase);
    const int32_t reported = c.single || !c.P->extended ? -1 : c.voice;
    if (e.u0 > u1 || (((c.trig == kTrigGate && e.fresh) || e.first) && u1 <= 0.5)) {
        M->sendEdge(kMsgTriggerOn, reported);
        M->lastRisingEdge.store(c.step, std::memory_order_relaxed);
    }
    if (e.X < 0.5 && 0.5 <= c.R->previousPosition) M->sendEdge(kMsgTriggerOff, reported);
    std::atomic_ref<float>(M->valueMeter).store(meter, std::memory_order_relaxed);
    finishCall(c, 1);
}

float OX_Lfo::runPerValue(Call& c, double& F, double inc, bool withFade) {
    Voice* R = c.R;
    const int32_t wave = c.P->wave;
    const bool positive = c.P->polarity == 1;
    const float growth = fadeGrowthPerValue(c.fadeLength);
    auto draw = [R] { return drawFor(R); };
    float value = 0.0f;
    for (int32_t i = 0; i < 4 * c.n; ++i) {
        F = wrapOnce(F + inc);
        R->phase = F;
        const double x = wrapOnce(F + c.phaseOffset);
        R->previousPosition = x;
        value = waveValue(wave, float(x), R, draw, true);
        if (positive) value = (value + 1.0f) * 0.5f;
        if (withFade) value *= fadeGain(c, growth);
        c.out[0][i] = value;
    }
    return value;
}

void OX_Lfo::processWave(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    Call c;
    if (!prepareCall(c, firstChunk, chunkCount, entry, g, 1)) return;
    const double inc = clampStep(c.cyclesPerSecond * 4.0 * c.period);
    double F = 0.0;
    const WaveEdges edges = beginWaveCall(c, inc, F);
    endWaveCall(c, edges, runPerValue(c, F, inc, true));
}

void OX_Lfo::processWaveBlock(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    Call c;
    if (!prepareCall(c, firstChunk, chunkCount, entry, g, 1)) return;
    Voice* R = c.R;
    const double inc = clampStep(c.cyclesPerSecond * 4.0 * c.period);
    double F = 0.0;
    const WaveEdges edges = beginWaveCall(c, inc, F);
    const int32_t wave = c.P->wave;
    const bool positive = c.P->polarity == 1;
    const int32_t values = 4 * c.n;
    float* out = c.out[0];
    if (wave >= kSine && wave <= kSquareLowHigh) {
        // The fixed shapes of the whole call at once.
        for (int32_t i = 0; i < values; ++i) {
            const float x = float(fraction(F + c.phaseOffset + double(i + 1) * inc));
            float v;
            switch (wave) {
                case kSine: v = parabolicSine(0.5f - x); break;
                case kTriangle: v = 1.0f - 4.0f * std::fabs(x - 0.5f); break;
                case kSawUp: v = 2.0f * x - 1.0f; break;
                case kSawDown: v = 1.0f - 2.0f * x; break;
                case kSquareHighLow: v = 0.5f - x >= 0.0f ? 1.0f : -1.0f; break;
                default: v = x - 0.5f >= 0.0f ? 1.0f : -1.0f; break;
            }
            out[i] = positive ? v * 0.5f + 0.5f : v;
            if (i == values - 1) R->previousPosition = x;
        }
        R->phase = fraction(F + double(values) * inc);
    } else {
        runPerValue(c, F, inc, false);
    }
    const float growth = fadeGrowthPerValue(c.fadeLength);
    for (int32_t i = 0; i < values; ++i) out[i] *= fadeGain(c, growth);
    endWaveCall(c, edges, wave == kRandHold || wave == kRandGlide ? out[values - 1] : 0.0f);
}

void OX_Lfo::processWaveSmoothed(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    Call c;
    if (!prepareCall(c, firstChunk, chunkCount, entry, g, 1)) return;
    OX_Lfo* M = c.M;
    Voice* R = c.R;
    const int32_t values = 4 * c.n;
    // One shape value per call: the step is the call's whole advance.
    const double callSeconds = 16.0 * double(c.n) * c.period;
    const double inc = clampStep(c.cyclesPerSecond * callSeconds);
    float F = float(fraction(R->phase));
    bool resynced = false;
    if (R->resyncRequest) {
        R->resyncRequest = 0;
        F = float(fraction(g->currentQuarter * inc / (callSeconds * c.tempo / 60.0)));
        resynced = true;
    }
    R->chunkCounter += c.n;
    const float before = F;
    F = F + float(inc);
    if (F > 1.0f) F -= 1.0f;
    R->phase = F;
    float x = F + c.phaseOffset;
    if (x > 1.0f) x -= 1.0f;
    auto draw = [R] { return drawFor(R); };
    float value = waveValue(c.P->wave, x, R, draw, false);
    if (c.P->polarity == 1) value = (value + 1.0f) * 0.5f;
    // The fade grows by the call's share (4 n / L), once per call.
    value *= fadeGain(c, 4.0f * float(c.n) / c.fadeLength);

    const float B = resynced ? value : finiteOr(R->lastValue, 0.0f);
    const float J = (value - B) / float(values);
    float* out = c.out[0];
    float low = finiteOr(R->filter2, 0.0f), band = finiteOr(R->filter1, 0.0f);
    if (M->smoothing) {
        // Computed per call (voices may render at once), held where the
        // filter stays stable.
        const float k = limit(2.0f * std::sin(80.0f * std::numbers::pi_v<float> / c.fs), 0.0f, 1.0f);
        float ramp = B;
        for (int32_t i = 0; i < values; ++i) {
            low += k * band;
            out[i] = low;
            ramp += J;
            band += k * (ramp - low - band);
        }
    } else {
        for (int32_t i = 0; i < values; ++i) out[i] = B + float(i + 1) * J;
        low = out[values - 1];
    }
    R->lastValue = value;
    R->filter1 = band;
    R->filter2 = low;
    std::atomic_ref<float>(M->valueMeter).store(low, std::memory_order_relaxed);
    if (before > F) {
        M->sendEdge(kMsgTriggerOn, c.single || !c.P->extended ? -1 : c.voice);
        M->lastRisingEdge.store(c.step, std::memory_order_relaxed);
    }
    finishCall(c, 1);
}
