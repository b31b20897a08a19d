/*
 * Implements the control side of the oscillator block: parameter access, voice resets, the filter
 * tuning curve, the choice of render procedure and the sequencer's gate messages. initState writes
 * fixed source numbers and remembers the globals; stateReady then clears the voice records, copies
 * the map pointers and recalibrates if needed. getProcessFunction calibrates too and returns a
 * procedure of Velorin_OscVoice. Gate events restart a voice through noteStarted, and gate() lets
 * other objects read a row's value by text. The developer table and the capture values are shared
 * by all blocks of the process, while the curve and catch phases belong to one block.
 */
#include "product/Velorin_Osc.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "ObjectLibrary/OX_ModuleKit.h"
#include "product/Velorin_OscVoice.h"

namespace {

using namespace OX_ModuleKit;

std::atomic<int32_t> gLiveObjects{0};

// The developer tuning table: (note, value, extra) per row, process-wide,
// and the last values the render procedures recorded for a capture. Every
// access is a relaxed atomic one: instances on several threads may capture,
// reset and read at once and only ever see whole values.
float gDeveloper[Velorin_OscFilter::kCurvePoints][3];
std::atomic<float> gCapturePitch{0.0f}, gCaptureCutoff{0.0f}, gCaptureCoefficient{0.0f};

// The const_cast is there because atomic_ref is formed over a non-const float; the load itself
// changes nothing.
float loadRelaxed(const float& v) { return std::atomic_ref<float>(const_cast<float&>(v)).load(std::memory_order_relaxed); }
void storeRelaxed(float& v, float x) { std::atomic_ref<float>(v).store(x, std::memory_order_relaxed); }

// The three numbers after the names are minimum, maximum and default. Selectors of bus signals run
// 0..74, one below kSourceCount, so each value can index kSourceNames. A change to the signal list
// therefore also means changing these maxima.
constexpr ParameterTable<Velorin_Osc::kParameterCount> kParameters = [] {
    ParameterTable<Velorin_Osc::kParameterCount> t{};
    t[Velorin_Osc::kKeySource] = intParameter("KeySrc", "key source", 0, 0, 0, 0x20110);
    t[Velorin_Osc::kVibratoSource] = intParameter("VtoS", "Vibrato Src", 0, 0, 0, 0x800110);
    t[Velorin_Osc::kVibratoDepth] = floatParameter("VtoD", "Vibrato", 0.0f, 100.0f, 0.0f, kContinuous);
    t[Velorin_Osc::kVelocitySource] = intParameter("VSrc", "VelocitySource", 0, 0, 0, 0x30110);
    t[Velorin_Osc::kQuantiserSteps] = floatParameter("Qtz1", "Quantiser1", 1.0f, 50.0f, 1.0f, kContinuous);
    t[Velorin_Osc::kQuantiserSource] = intParameter("Qtz1S", "Quantiser1Src", 0, 74, 0, kSwitch);
    // Default 8 is "Osc1" in kSourceNames, so a new block has its first output patched; the other
    // selectors with range 0..74 start at 0, "none".
    t[Velorin_Osc::kOutSource1] = intParameter("OutSrc1", "OutputSource1", 0, 74, 8, kSwitch);
    t[Velorin_Osc::kOutSource2] = intParameter("OutSrc2", "OutputSource2", 0, 74, 0, kSwitch);
    t[Velorin_Osc::kCVSource1] = intParameter("CVSrc1", "CVSource1", 0, 74, 0, kSwitch);
    t[Velorin_Osc::kCVSource2] = intParameter("CVSrc2", "CVSource2", 0, 74, 0, kSwitch);
    t[Velorin_Osc::kFilterLink] = intParameter("FiltLk", "FilterLink", 0, 2, 0, kSwitch);
    t[Velorin_Osc::kFilterSaturation] = intParameter("FiltSat", "FilterSat", 0, 3, 3, kRefreshesProcess);
    t[Velorin_Osc::kQuality] = intParameter("Qly", "Quality", 0, 1, 1, kRefreshesProcess);
    t[Velorin_Osc::kInverterSource1] = intParameter("InvSrc1", "InverterSource1", 0, 74, 0, 0);
    t[Velorin_Osc::kInverterSource2] = intParameter("InvSrc2", "InverterSource2", 0, 74, 0, 0);
    t[Velorin_Osc::kRectifierSource1] = intParameter("RecSrc1", "RectifierSource1", 0, 74, 0, 0);
    t[Velorin_Osc::kRectifierSource2] = intParameter("RecSrc2", "RectifierSource2", 0, 74, 0, 0);
    t[Velorin_Osc::kFilterHighPass] = intParameter("FiltHP", "FilterHP", 0, 2, 2, 0);
    t[Velorin_Osc::kFilterPreShape] = intParameter("FiltPr", "FilterPreShape", 0, 1, 0, kReportsChange);
    t[Velorin_Osc::kTempFilterTune] = floatParameter("FTTmp", "TempFilterTune", 0.0f, 100.0f, 100.0f, 0);
    t[Velorin_Osc::kSHSource] = intParameter("SHSrc1", "Sample&Hold Src1", 0, 74, 0, 0);
    t[Velorin_Osc::kSHTrigger] = intParameter("SHTrg1", "Sample&Hold Trg1", 0, 74, 0, 0);
    t[Velorin_Osc::kWireSequence] = textParameter("WSeq", "WireSequence", Velorin_Osc::kTextBytes);
    t[Velorin_Osc::kMap1] = intParameter("Map1", "TapTheMap1", 0, 2, 0, kSwitch);
    t[Velorin_Osc::kMap2] = intParameter("Map2", "TapTheMap2", 0, 2, 0, kSwitch);
    t[Velorin_Osc::kMap3] = intParameter("Map3", "TapTheMap3", 0, 2, 0, kSwitch);
    t[Velorin_Osc::kMap4] = intParameter("Map4", "TapTheMap4", 0, 2, 0, kSwitch);
    t[Velorin_Osc::kModMap1Source] = intParameter("MM1Src", "ModMap1 source", 0, 0, 0, 0x110);
    t[Velorin_Osc::kModMap2Source] = intParameter("MM2Src", "ModMap2 source", 0, 0, 0, 0x110);
    t[Velorin_Osc::kRamp1Source] = intParameter("Rp1Src", "Ramp1 source", 0, 0, 0, 0x110);
    t[Velorin_Osc::kRamp2Source] = intParameter("Rp2Src", "Ramp2 source", 0, 0, 0, 0x110);
    t[Velorin_Osc::kOutSource1B] = intParameter("Out1B", "OutputSource1B", 0, 74, 0, kSwitch);
    t[Velorin_Osc::kOutSource2B] = intParameter("Out2B", "OutputSource2B", 0, 74, 0, kSwitch);
    t[Velorin_Osc::kRandomSource] = intParameter("RandSrc", "Random source", 0, 0, 0, 0x110);
    t[Velorin_Osc::kAlternateSource] = intParameter("AltSrc", "Alternate source", 0, 0, 0, 0x110);
    t[Velorin_Osc::kStackSource] = intParameter("StkSrc", "Stack source", 0, 0, 0, 0x110);
    t[Velorin_Osc::kWireColorMap] = textParameter("Cmap", "WireColorMap", Velorin_Osc::kTextBytes).withFlags2(2048);
    return t;
}();
static_assert(isCompleteTable(kParameters));

// The position in this list is the bus position in the Signal enum: entry 8 is "Osc1" and kOsc1 is
// 8. Reordering entries would make a selector show one signal and read another.
const OX_String32 kSourceNames[Velorin_Osc::kSourceCount] = {
    "none",       "Current",    "Pink",          "White",         "Osc1 raw wave", "Osc2 raw wave", "Osc3 raw wave",
    "Osc4 raw wave", "Osc1",    "Osc2",          "Osc3",          "Osc4",          "Lowpass1",      "Highpass1",
    "Lowpass2",   "Highpass2",  "Multiple1",     "Multiple2",     "Multiple3",     "Multiple4",     "Inverter1",
    "Inverter2",  "Rectifier1", "Rectifier2",    "Lag1A",         "Lag1B",         "Lag2A",         "Lag2B",
    "Seq4",       "Seq8",       "Seq12",         "Seq16",         "ADSR1",         "ADSR2",         "ADSR3",
    "ADSR4",      "ModWheel",   "PitchWheel",    "Velocity",      "Key1",          "Pressure",      "Breath",
    "Gate",       "XPress",     "BP1",           "BP2",           "LP6_1",         "LP6_2",         "LP12_1",
    "LP12_2",     "LP18_1",     "LP18_2",        "LFO1 Tri",      "LFO2 Tri",      "Quantiser1",    "S&H1",
    "LFO1 Sqr",   "LFO2 Sqr",   "LFO1 Rnd",      "LFO2 Rnd",      "Filter3 LP",    "Filter4 LP",    "Filter3 HP",
    "Filter4 HP", "Filter3 BP", "Filter4 BP",    "Map1",          "Map2",          "Ramp1",         "Ramp2",
    "Key2",       "n/a",        "Random",        "Alternate",     "StackIndex"};

const OX_String32 kQualityNames[] = {"Good", "High"};
const OX_String32 kLinkNames[] = {"Cutoff", "Offset", "Spread"};
const OX_String32 kMapNames[] = {"Cosine", "TapMap1", "TapMap2"};
// The feedback high-pass of "FiltHP" by its corner frequency.
const OX_String32 kHighPassNames[] = {"20 Hz", "35 Hz", "50 Hz"};
static_assert(std::size(kHighPassNames) == std::size(Velorin_OscFilter::kHighPassFrequencies));

// Lists by number the parameters whose range is 0..74, for example 5 for kQuantiserSource and 31
// for kOutSource1B. The numbers do not follow the enum, so inserting a parameter before one of
// them means renumbering here. The selectors declared with range 0..0, such as kKeySource, are
// left out.
bool namesSources(int32_t index) {
    switch (index) {
        case 5: case 6: case 7: case 8: case 9:
        case 13: case 14: case 15: case 16:
        case 20: case 21: case 31: case 32:
            return true;
        default:
            return false;
    }
}

// Parameter index -> field of the block (null for the two texts).
void* fieldOf(Velorin_OscParams* p, int32_t index) {
    // The caller must pass a block that exists, as p is not checked. Paired parameters map to
    // array elements: kCVSource2 is cvSource[1].
    switch (index) {
        case Velorin_Osc::kKeySource: return &p->keySource;
        case Velorin_Osc::kVibratoSource: return &p->vibratoSource;
        case Velorin_Osc::kVibratoDepth: return &p->vibratoDepth;
        case Velorin_Osc::kVelocitySource: return &p->velocitySource;
        case Velorin_Osc::kQuantiserSteps: return &p->quantiserSteps;
        case Velorin_Osc::kQuantiserSource: return &p->quantiserSource;
        case Velorin_Osc::kOutSource1: return &p->outSource1;
        case Velorin_Osc::kOutSource2: return &p->outSource2;
        case Velorin_Osc::kCVSource1: return &p->cvSource[0];
        case Velorin_Osc::kCVSource2: return &p->cvSource[1];
        case Velorin_Osc::kFilterLink: return &p->filterLink;
        case Velorin_Osc::kFilterSaturation: return &p->filterSaturation;
        case Velorin_Osc::kQuality: return &p->quality;
        case Velorin_Osc::kInverterSource1: return &p->inverterSource[0];
        case Velorin_Osc::kInverterSource2: return &p->inverterSource[1];
        case Velorin_Osc::kRectifierSource1: return &p->rectifierSource[0];
        case Velorin_Osc::kRectifierSource2: return &p->rectifierSource[1];
        case Velorin_Osc::kFilterHighPass: return &p->filterHighPass;
        case Velorin_Osc::kFilterPreShape: return &p->filterPreShape;
        case Velorin_Osc::kTempFilterTune: return &p->tempFilterTune;
        case Velorin_Osc::kSHSource: return &p->shSource;
        case Velorin_Osc::kSHTrigger: return &p->shTrigger;
        case Velorin_Osc::kMap1: case Velorin_Osc::kMap2: case Velorin_Osc::kMap3: case Velorin_Osc::kMap4:
            // The four map parameters are consecutive in the enum, so kMap3 gives map[2].
            return &p->map[index - Velorin_Osc::kMap1];
        case Velorin_Osc::kModMap1Source: return &p->modMapSource[0];
        case Velorin_Osc::kModMap2Source: return &p->modMapSource[1];
        case Velorin_Osc::kRamp1Source: return &p->rampSource[0];
        case Velorin_Osc::kRamp2Source: return &p->rampSource[1];
        case Velorin_Osc::kOutSource1B: return &p->outSource1B;
        case Velorin_Osc::kOutSource2B: return &p->outSource2B;
        case Velorin_Osc::kRandomSource: return &p->randomSource;
        case Velorin_Osc::kAlternateSource: return &p->alternateSource;
        case Velorin_Osc::kStackSource: return &p->stackSource;
        default: return nullptr;
    }
}

// A decimal number of at most 9 digits after `prefix` at *text; advances.
bool readNumber(const char*& text, const char* prefix, int32_t* value) {
    // The prefix must match exactly, or nothing is consumed. Once it has matched, *text has moved
    // on even if the number is then refused, so a caller should give up after a false answer.
    const size_t length = std::strlen(prefix);
    if (std::strncmp(text, prefix, length) != 0) return false;
    text += length;
    int32_t digits = 0;
    int64_t v = 0;
    const bool negative = *text == '-';
    if (negative) ++text;
    // Up to ten digits are read although nine are allowed, so that a longer number is noticed and
    // refused instead of being cut short. Nine digits reach 999999999 at most, which fits int32_t
    // with either sign.
    while (*text >= '0' && *text <= '9' && digits < 10) {
        v = v * 10 + (*text - '0');
        ++text;
        ++digits;
    }
    // Zero digits covers an empty number and a lone minus sign; *value stays untouched in both
    // cases.
    if (digits == 0 || digits > 9) return false;
    *value = int32_t(negative ? -v : v);
    return true;
}

}  // namespace

Velorin_Osc::Velorin_Osc(OX_EngineServices* engine, const char* name) : OX_AudioObject(engine, name) {
    std::memset(wireSequenceText, 0, sizeof wireSequenceText);
    std::memset(wireColorMapText, 0, sizeof wireColorMapText);
    std::memset(&sequencerValues, 0, sizeof sequencerValues);
    for (auto& phase : catchPhases) phase.store(0.0f, std::memory_order_relaxed);
    std::memset(curve, 0, sizeof curve);
    // The three texts and value arrays above are cleared by hand because they have no initialisers
    // in the class.
    setLayout(0x4040010, kParameterCount, 2, 2, 2);
    gLiveObjects.fetch_add(1, std::memory_order_relaxed);
    // The table is process-wide, so constructing another block also returns rows captured earlier
    // to the identity.
    resetDeveloperTable();
}

Velorin_Osc::~Velorin_Osc() { gLiveObjects.fetch_sub(1, std::memory_order_relaxed); }

int32_t Velorin_Osc::liveObjects() { return gLiveObjects.load(std::memory_order_relaxed); }

const ParamInfo* Velorin_Osc::getParameterInfo(int32_t index) {
    if (index < 0 || index >= kParameterCount) return nullptr;
    return &kParameters[size_t(index)];
}

// Returns the length of the list and points *names at static storage, which the caller must not
// free. For a parameter without names the answer is 0 and *names is not written.
int32_t Velorin_Osc::getValueNames(int32_t index, const OX_String32** names) {
    if (!names) return 0;
    if (index == kQuality) {
        *names = kQualityNames;
        return 2;
    }
    if (index == kFilterLink) {
        *names = kLinkNames;
        return 3;
    }
    if (index >= kMap1 && index <= kMap4) {
        *names = kMapNames;
        return 3;
    }
    if (index == kFilterHighPass) {
        *names = kHighPassNames;
        return 3;
    }
    if (namesSources(index)) {
        *names = kSourceNames;
        return kSourceCount;
    }
    return 0;
}

// Both texts live in the object itself, so they are answered before the test for the parameter
// block and can be reached while that block is still absent. Every other index needs
// instanceState.
void* Velorin_Osc::getParameterPointer(int32_t index) {
    if (index == kWireSequence) return wireSequenceText;
    if (index == kWireColorMap) return wireColorMapText;
    if (!instanceState) return nullptr;
    return fieldOf(params(), index);
}

const OX_String32* Velorin_Osc::getSourceNames() { return kSourceNames; }

// A change of "FiltPr" acts as a capture button: the last recorded cutoff note and coefficient go
// into the row whose note equals the recorded pitch. Row notes lie 6 apart and the tolerance is
// 0.001, so at most one row matches. A pitch of 12.0005 finds the row of note 12, while 13 finds
// none and changes nothing.
void Velorin_Osc::parameterChanged(int32_t* index, float*, float*) {
    if (!index || *index != kFilterPreShape) return;
    const float pitch = gCapturePitch.load(std::memory_order_relaxed);
    const float cutoffNote = gCaptureCutoff.load(std::memory_order_relaxed);
    const float coefficient = gCaptureCoefficient.load(std::memory_order_relaxed);
    for (auto& row : gDeveloper)
        if (std::fabs(loadRelaxed(row[0]) - pitch) < 0.001f) {
            storeRelaxed(row[1], cutoffNote);
            storeRelaxed(row[2], coefficient);
        }
}

OX_ProcessFunction Velorin_Osc::getProcessFunction(OX_Globals* globals) {
    const float rate = globals ? globals->sampleRate : 0.0f;
    Velorin_OscParams* p = instanceState ? params() : nullptr;
    // The marker lies in the block the voices compare with their kept
    // set-up while they render: it is written only when it changes.
    if (!(rate >= 1.0f)) {
        if (p && p->variantMarker != 1) p->variantMarker = 1;
        return &Velorin_OscVoice::renderUncalibrated;
    }
    // calibrate refuses rates below 36000, so lower ones are raised to that limit: at 22050 the
    // curve is the one for 36000. Its result is ignored because an unchanged curve is as good as a
    // new one here.
    calibrate(std::max(rate, kMinimumCalibrationRate));
    if (p && p->variantMarker != 0) p->variantMarker = 0;
    return &Velorin_OscVoice::renderCalibrated;
}

// Keeps the group procedure in the same variant that getProcessFunction chose; a procedure that is
// neither of the two gets null.
OX_GroupProcessFunction Velorin_Osc::getGroupProcessFunction(OX_ProcessFunction single) {
    if (single == &Velorin_OscVoice::renderCalibrated) return &Velorin_OscVoice::renderGroupCalibrated;
    if (single == &Velorin_OscVoice::renderUncalibrated) return &Velorin_OscVoice::renderGroupUncalibrated;
    return nullptr;
}

void Velorin_Osc::initState(OX_Globals* globals) {
    // Kept before the early return, since stateReady falls back on it when the engine offers no
    // globals.
    globalsSeen = globals;
    if (!instanceState) return;
    Velorin_OscParams* p = params();
    p->ownFirstOutput = getFirstSecondOutput();
    p->envelopeSource = kEnvelopeSource;
    p->modWheelSource = kModWheelSource;
    p->pitchWheelSource = kPitchWheelSource;
    p->breathSource = kBreathSource;
    p->expressionSource = kExpressionSource;
    p->gateSource = kGateSource;
    // Derived from the velocity selector as it stands at this moment: a velocitySource of 3 gives
    // 4. The value is not stored again elsewhere in this function, so velocitySource has to be set
    // before.
    p->pressureSource = p->velocitySource + 1;
    for (int32_t r = 0; r < recordCount(this); ++r)
        if (auto* v = static_cast<Velorin_OscVoice*>(recordAt(this, r))) v->startFresh = 1;
}

// Puts all voice records into their starting state, passes the map pointers on and brings the
// curve up to date. The values set by hand in the loop must follow the memset, which would wipe
// those lying in its range.
void Velorin_Osc::stateReady() {
    for (int32_t r = 0; r < recordCount(this); ++r) {
        auto* v = static_cast<Velorin_OscVoice*>(recordAt(this, r));
        if (!v) continue;
        // Everything a voice carries from call to call (noise, phases and
        // increments, sequencer rows, control outputs, the kept set-up)
        // starts as in a new engine: after a reset the voice plays what a
        // new one plays, whatever it played before. The kept set-up and the
        // curve are worked out again at the next call.
        auto* running = reinterpret_cast<uint8_t*>(v->bus);
        // The wipe runs from bus to the end of the record, so the place of a field in
        // Velorin_OscVoice decides whether it is cleared. A field declared before bus keeps its
        // value unless a line of this loop sets it.
        std::memset(running, 0, sizeof *v - size_t(running - reinterpret_cast<uint8_t*>(v)));
        for (int32_t row = 0; row < 4; ++row) {
            // Stored atomically because gate() may read the row value from another thread. The
            // gate flag beside it is cleared directly, so no trigger-off message goes out, unlike
            // with setSequencerGate.
            std::atomic_ref<float>(v->rowValue[row]).store(0.0f, std::memory_order_relaxed);
            v->rowGate[row] = 0;
        }
        v->startFresh = 1;
        // The "Current" signal is a constant 1 on the bus and has to be restored after the wipe.
        v->bus[kCurrent] = 1.0f;
        // Voices draw their own white noise; voice 0 starts from seed 0 and
        // the others from spread seeds, so a chord of noise is not one noise.
        v->noiseSeed = uint32_t(r) * 0x9E3779B9u;
        // Random phase resets likewise draw from the voice's own generator.
        v->phaseRandom[0] = uint32_t(r) * 0x9E3779B9u;
        v->phaseRandom[1] = 0;
    }
    // The pointers given to setMapTables reach the voices' parameter block here, null included, so
    // a later setMapTables has no effect on the block until the next stateReady.
    if (Velorin_OscParams* p = instanceState ? params() : nullptr) {
        p->mapSlot[0] = mapTables[0];
        p->mapSlot[1] = mapTables[1];
    }
    drawCatchPhases();
    // The engine's current globals come first; those seen by initState serve when there is no
    // engine or it has none.
    OX_Globals* globals = engine && engine->getGlobals() ? engine->getGlobals() : globalsSeen;
    // calibrate answers true only when it rebuilt the curve, so the refresh message is sent for a
    // real change and not on each reset. The rate test keeps calibrate from being called with a
    // rate it would refuse and log.
    if (globals && globals->sampleRate > kMinimumCalibrationRate && calibrate(globals->sampleRate))
        send(0, kMsgRefreshProcess, getObjectId(), instanceState);
}

void Velorin_Osc::drawCatchPhases() {
    for (auto& phase : catchPhases) {
        float v = OX_FastMath::quickRandom();
        // Keeps a drawn phase below 1: a draw of exactly 1.0 is stored as 0.
        if (v >= 1.0f) v = 0.0f;
        phase.store(v, std::memory_order_relaxed);
    }
}

float Velorin_Osc::catchPhase(int32_t oscillator) const {
    // An oscillator number outside 0..3 reads as phase 0 instead of reaching past the array.
    return oscillator >= 0 && oscillator < 4 ? catchPhases[oscillator].load(std::memory_order_relaxed) : 0.0f;
}

void Velorin_Osc::getModSourceName(int32_t output, OX_ModSourceName* record) {
    if (!record) return;
    // The base class fills the record first, so that the name, flags and count written below are
    // the ones that remain. Output 0 is named "CV1".
    OX_AudioObject::getModSourceName(output, record);
    OX_STD::snprintf(record->name, sizeof record->name, "CV%d", output + 1);
    record->flags = 3;
    record->outputCount = 1;
}

void Velorin_Osc::receiveGateFields(int32_t* voice, int32_t* gateType, float*, float*, OX_Globals*) {
    if (voice && gateType) noteStarted(*voice, *gateType);
}

// Records lie voice by voice with all instances of a voice together, and this returns the first of
// them: with 2 instances, voice 3 has record 6. Counts of zero or less are treated as 1, so voice
// 0 can be looked up before the counts are set.
Velorin_OscVoice* Velorin_Osc::voiceRecord(int32_t voice) const {
    const int32_t voices = getVoiceCount() > 0 ? getVoiceCount() : 1;
    if (voice < 0 || voice >= voices) return nullptr;
    const int32_t instances = getInstanceCount() > 0 ? getInstanceCount() : 1;
    return static_cast<Velorin_OscVoice*>(recordAt(this, voice * instances));
}

void Velorin_Osc::noteStarted(int32_t voice, int32_t gateState) {
    if (gateState != kGateOn) return;
    Velorin_OscVoice* record = voiceRecord(voice);
    if (!record) return;
    // The open rows are closed before the restart flag is set, so receivers get their trigger-off
    // for the old note. Rows already closed send nothing, because setSequencerGate drops a
    // repeated state.
    for (int32_t row = 0; row < 4; ++row) setSequencerGate(0, voice, row, record);
    record->startFresh = 1;
}

void Velorin_Osc::setSequencerGate(int32_t state, int32_t voice, int32_t row) {
    setSequencerGate(state, voice, row, voiceRecord(voice));
}

void Velorin_Osc::setSequencerGate(int32_t state, int32_t voice, int32_t row, Velorin_OscVoice* record) {
    if (!record || row < 0 || row > 3 || (state != 0 && state != 1)) return;
    // This makes the messages strictly alternate for a row: an on is followed by an off before the
    // next on, however often the render calls.
    if (record->rowGate[row] == state) return;
    // Row 2 travels as mask 4. The mask is a local variable passed by address, so a receiver has
    // to read it during the send and must not keep the pointer.
    int32_t mask = 1 << row;
    // To the objects that take gate events (the envelopes a row may
    // trigger are among them), not to every object of the engine.
    send(takesGateEvents, state == 1 ? kMsgTriggerOn : kMsgTriggerOff, voice, &mask);
    // Updated after the send, so a receiver that looks at rowGate while handling the message still
    // finds the old state.
    record->rowGate[row] = uint8_t(state);
}

// Parses the request and reads one row value; "GateOn V:2|M:4" gives rowValue[2] of voice 2. The
// minus sign that readNumber accepts does no harm to the lookup, as negative voices and rows are
// refused below.
bool Velorin_Osc::gate(const char* text, float* outValue) {
    if (!text || std::strncmp(text, "GateOn", 6) != 0) return false;
    const char* at = text + 6;
    int32_t voice = -1, mask = -1;
    if (!readNumber(at, " V:", &voice) || !readNumber(at, "|M:", &mask)) return false;
    // The number is first taken as a row and then replaced if it is a mask. So 1 and 2 mean rows 0
    // and 1, not rows 1 and 2; 0 and 3 are no masks and stay row numbers, and 5 is refused by the
    // range test.
    int32_t row = mask;
    switch (mask) {
        case 1: row = 0; break;
        case 2: row = 1; break;
        case 4: row = 2; break;
        case 8: row = 3; break;
        default: break;
    }
    Velorin_OscVoice* record = row >= 0 && row < 4 ? voiceRecord(voice) : nullptr;
    if (!record) return false;
    // An atomic read, as the request may come from any thread. With a null outValue the answer is
    // still true, which lets a caller test whether voice and row exist.
    const float value = std::atomic_ref<float>(record->rowValue[row]).load(std::memory_order_relaxed);
    if (outValue) std::memcpy(outValue, &value, sizeof value);
    return true;
}

bool Velorin_Osc::calibrate(float sampleRate) {
    if (!instanceState) {
        OX_STD::print("myParams== NULL");
        return false;
    }
    // The negated comparison also refuses NaN, which would otherwise never equal calibratedRate
    // and cause a rebuild on every call.
    if (!(sampleRate >= kMinimumCalibrationRate)) {
        OX_STD::print("inSampleRate < 36000.f ");
        return false;
    }
    const int32_t quality = params()->quality;
    // Rate and quality together identify the curve. calibratedRate starts at 0, which no accepted
    // rate equals, so the first accepted call always builds.
    if (sampleRate == calibratedRate && quality == calibratedQuality) return false;
    OX_STD::print("calibrate( float inSampleRate ) - %f", double(sampleRate));
    calibratedRate = sampleRate;
    calibratedQuality = quality;
    // The curve is overwritten in place, and pointers from tuningCurve() stay valid but see the
    // new segments.
    Velorin_OscFilter::buildCalibratedCurve(sampleRate, quality, curve, Velorin_OscFilter::kCurveCapacity);
    return true;
}

// Keeps the pointers without taking ownership; the destructor does not free them, so the maps must
// outlive their use by this block.
void Velorin_Osc::setMapTables(OX_TapMapSlot* map1, OX_TapMapSlot* map2) {
    mapTables[0] = map1;
    mapTables[1] = map2;
}

void Velorin_Osc::resetDeveloperTable() {
    for (int32_t k = 0; k < Velorin_OscFilter::kCurvePoints; ++k) {
        // Note and value start equal, 6 apart from row to row: row 1 holds (6, 6, 0).
        // parameterChanged finds rows by this note and never alters it.
        storeRelaxed(gDeveloper[k][0], 6.0f * float(k));
        storeRelaxed(gDeveloper[k][1], 6.0f * float(k));
        storeRelaxed(gDeveloper[k][2], 0.0f);
    }
}

void Velorin_Osc::developerRow(int32_t row, float* note, float* value, float* extra) {
    // A row outside the table leaves the caller's variables as they were, and a null pointer skips
    // that column.
    if (row < 0 || row >= Velorin_OscFilter::kCurvePoints) return;
    if (note) *note = loadRelaxed(gDeveloper[row][0]);
    if (value) *value = loadRelaxed(gDeveloper[row][1]);
    if (extra) *extra = loadRelaxed(gDeveloper[row][2]);
}

void Velorin_Osc::developerValues(float (&values)[Velorin_OscFilter::kCurvePoints]) {
    // Copies the value column alone; on an untouched table this gives 0, 6, 12 and so on.
    for (int32_t k = 0; k < Velorin_OscFilter::kCurvePoints; ++k) values[k] = loadRelaxed(gDeveloper[k][1]);
}

// Each call replaces the previous record, whichever block it came from, and nothing reaches the
// table until "FiltPr" changes.
void Velorin_Osc::recordCapture(float pitchNote, float cutoffNote, float coefficient) {
    gCapturePitch.store(pitchNote, std::memory_order_relaxed);
    gCaptureCutoff.store(cutoffNote, std::memory_order_relaxed);
    gCaptureCoefficient.store(coefficient, std::memory_order_relaxed);
}
