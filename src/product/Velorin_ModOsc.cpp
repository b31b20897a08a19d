/*
 * Presents one oscillator of the block as a parameter module and adjusts its phase-modulation
 * depth when certain patches load. The constructor describes the parameters from a constant table;
 * value requests then go through a field-offset table to this oscillator's element in the block,
 * while the label lives in the view. Name requests are answered from fixed lists for modes and
 * from the shared source list for selectors. The load adjustment reads and writes through the same
 * parameters, so it depends on the infos and the owner being in place.
 */
#include "product/Velorin_ModOsc.h"

#include <atomic>
#include <cstddef>

#include "ObjectLibrary/OX_ModuleKit.h"
#include "product/Velorin_Osc.h"
#include "product/Velorin_OscParams.h"

namespace {

using namespace OX_ModuleKit;

std::atomic<int32_t> gLiveObjects{0};

// Entries are placed by enum value. The maximum of each parameter with a fixed name list must be
// the list's length minus one: TuneModus runs 0 to 4 for five names.
constexpr ParameterTable<Velorin_ModOsc::kParameterCount> kParameters = [] {
    ParameterTable<Velorin_ModOsc::kParameterCount> t{};
    t[Velorin_ModOsc::kTuneMode] = intParameter("TMode", "TuneModus", 0, 4, 0, 0);
    t[Velorin_ModOsc::kTune] = floatParameter("Tune", "Tune", 0.0f, 24.0f, 0.0f, kContinuous);
    t[Velorin_ModOsc::kFineType] = intParameter("FineTy", "FineTuneType", 0, 3, 0, 0);
    t[Velorin_ModOsc::kFine] = floatParameter("Fine", "FineTune", -50.0f, 50.0f, 0.0f, kContinuous);
    t[Velorin_ModOsc::kPhase] = floatParameter("Phase", "Phase", 0.0f, 100.0f, 0.0f, kContinuous);
    t[Velorin_ModOsc::kPhaseReset] = intParameter("Reset", "PhaseReset", 0, 2, 1, 0);
    t[Velorin_ModOsc::kPMSource] = intParameter("PMSrc", "PhaseModSrc", 0, 0, 0, kSwitch);
    t[Velorin_ModOsc::kPMDepth] = floatParameter("PMDpt", "PhaseModDepth", -100.0f, 100.0f, 0.0f, kContinuous);
    t[Velorin_ModOsc::kPMResolution] = intParameter("PMRes", "PhaseModRes", 0, 6, 2, kSwitch);
    t[Velorin_ModOsc::kFMSource] = intParameter("FMSrc", "FreqModSrc", 0, 0, 0, kSwitch);
    t[Velorin_ModOsc::kFMDepth] = floatParameter("FMDpt", "FreqModDepth", -50.0f, 50.0f, 0.0f, kContinuous);
    t[Velorin_ModOsc::kFMResolution] = intParameter("FMRes", "FreqModRes", 0, 2, 2, kSwitch);
    t[Velorin_ModOsc::kVolume] = floatParameter("Vol", "Volume", 0.0f, 100.0f, 50.0f, kContinuous);
    t[Velorin_ModOsc::kVolumeSource] = intParameter("VMSc", "VolumeModSrc", 0, 0, 0, kSwitch);
    t[Velorin_ModOsc::kVolumeDepth] = floatParameter("VMDpt", "VolumeModDepth", -100.0f, 100.0f, 0.0f, kContinuous);
    t[Velorin_ModOsc::kPDWave1] = intParameter("PDWv1", "PDWave1", 0, 7, 0, 0);
    t[Velorin_ModOsc::kPDWave2] = intParameter("PDWv2", "PDWave2", 0, 8, 0, 0);
    t[Velorin_ModOsc::kPDValue] = floatParameter("PDVal", "PDValue", 0.0f, 100.0f, 0.0f, kContinuous);
    t[Velorin_ModOsc::kPDSource] = intParameter("PDSrc", "PDModSrc", 0, 0, 0, kSwitch);
    t[Velorin_ModOsc::kPDDepth] = floatParameter("PDDpt", "PDModDepth", -100.0f, 100.0f, 0.0f, kContinuous);
    t[Velorin_ModOsc::kFractalType] = intParameter("FType", "FractalType", 0, 3, 0, 0);
    t[Velorin_ModOsc::kFractalValue] = floatParameter("FVal", "FractalValue", 0.0f, 5.0f, 0.0f, kContinuous);
    t[Velorin_ModOsc::kFractalSource] = intParameter("FSrc", "FractalModSrc", 0, 0, 0, kSwitch);
    t[Velorin_ModOsc::kFractalDepth] = floatParameter("FDpt", "FractalModDepth", -5.0f, 5.0f, 0.0f, kContinuous);
    t[Velorin_ModOsc::kLabel] = textParameter("Label", "Label", 32);
    return t;
}();
static_assert(isCompleteTable(kParameters));

// The parameters that pick a modulation source. A new source selector belongs here and also in the
// matching case group of getValueNames, or it will not get the source names.
const int32_t kSelectors[] = {Velorin_ModOsc::kPMSource, Velorin_ModOsc::kFMSource, Velorin_ModOsc::kVolumeSource,
                              Velorin_ModOsc::kPDSource, Velorin_ModOsc::kFractalSource};

const OX_String32 kTuneModes[] = {"Semitone", "Overtone", "Undertone", "Hertz", "Clocked"};
const OX_String32 kFineTypes[] = {"Cents", "5 Hertz", "Beats", "Multiply"};
const OX_String32 kResets[] = {"random", "gate", "catch"};
const OX_String32 kPMResolutions[] = {"PM fine", "PM medium", "PM coarse", "lin 100Hz", "lin 1kHz", "rel fine",
                                      "rel coarse"};
const OX_String32 kFMResolutions[] = {"Cents", "5 Semi", "50 Semi"};
const OX_String32 kPDWaves[] = {"Saw", "Square", "Impulse", "2Pulse", "HalfSaw", "Res I", "Res II", "Res III"};
// The leading "Same" shifts the other waves up by one against kPDWaves: Square is 1 for PDWave1
// but 2 for PDWave2. Values must not be copied between the two parameters without that offset.
const OX_String32 kPDWaves2[] = {"Same", "Saw", "Square", "Impulse", "2Pulse", "HalfSaw", "Res I", "Res II", "Res III"};
const OX_String32 kFractalTypes[] = {"off", "Saw", "Tri", "Max"};

// The block field of each parameter (the [4] arrays of Velorin_OscParams).
const size_t kFields[Velorin_ModOsc::kLabel] = {
    offsetof(Velorin_OscParams, tuneMode),        offsetof(Velorin_OscParams, tune),
    offsetof(Velorin_OscParams, fineType),        offsetof(Velorin_OscParams, fine),
    offsetof(Velorin_OscParams, phase),           offsetof(Velorin_OscParams, phaseReset),
    offsetof(Velorin_OscParams, pmSource),        offsetof(Velorin_OscParams, pmDepth),
    offsetof(Velorin_OscParams, pmResolution),    offsetof(Velorin_OscParams, fmSource),
    offsetof(Velorin_OscParams, fmDepth),         offsetof(Velorin_OscParams, fmResolution),
    offsetof(Velorin_OscParams, volume),          offsetof(Velorin_OscParams, volumeSource),
    offsetof(Velorin_OscParams, volumeModDepth),  offsetof(Velorin_OscParams, pdWave1),
    offsetof(Velorin_OscParams, pdWave2),         offsetof(Velorin_OscParams, pdValue),
    offsetof(Velorin_OscParams, pdSource),        offsetof(Velorin_OscParams, pdModDepth),
    offsetof(Velorin_OscParams, fractalType),     offsetof(Velorin_OscParams, fractalValue),
    offsetof(Velorin_OscParams, fractalSource),   offsetof(Velorin_OscParams, fractalModDepth),
};

}  // namespace

Velorin_ModOsc::Velorin_ModOsc(OX_EngineServices* engine, const char* name, OX_AudioObject* block, int32_t index)
    : Velorin_OscView(engine, name, block, index) {
    setLayout(parametersInParent, kParameterCount, 2, 0, 0);
    gLiveObjects.fetch_add(1, std::memory_order_relaxed);
    // Unlike in the lag views, the label is counted here, so the layout and the infos use the same
    // kParameterCount.
    buildInfos(kParameters.data(), kParameterCount, kSelectors, int32_t(std::size(kSelectors)));
    formatLabel(label, "OSC %d", index + 1);
}

Velorin_ModOsc::~Velorin_ModOsc() { gLiveObjects.fetch_sub(1, std::memory_order_relaxed); }

int32_t Velorin_ModOsc::liveObjects() { return gLiveObjects.load(std::memory_order_relaxed); }

int32_t Velorin_ModOsc::getValueNames(int32_t i, const OX_String32** names) {
    // The fixed lists are written through names without a further check, so a null pointer is
    // turned away first with a count of 0.
    if (!names) return 0;
    // Stores the list and returns its length in one step. The lengths below are literals, so a
    // name added to a list needs its count raised here and its maximum raised in kParameters.
    auto answer = [names](const OX_String32* list, int32_t count) {
        *names = list;
        return count;
    };
    switch (i) {
        case kTuneMode: return answer(kTuneModes, 5);
        case kFineType: return answer(kFineTypes, 4);
        case kPhaseReset: return answer(kResets, 3);
        case kPMResolution: return answer(kPMResolutions, 7);
        case kFMResolution: return answer(kFMResolutions, 3);
        case kPDWave1: return answer(kPDWaves, 8);
        case kPDWave2: return answer(kPDWaves2, 9);
        case kFractalType: return answer(kFractalTypes, 4);
        case kPMSource: case kFMSource: case kVolumeSource: case kPDSource: case kFractalSource:
            return sourceNames(names);
        default: return 0;
    }
}

void* Velorin_ModOsc::getParameterPointer(int32_t i) {
    if (i == kLabel) return label;
    // kFields has kLabel entries, so this bound also protects the lookup below.
    if (i < 0 || i >= kLabel) return nullptr;
    // kFields is read by enum value and must follow the enum's order exactly. A missing entry at
    // its end would compile as offset 0 and lead to whatever field stands first in the block.
    return elementAt(kFields[i], index);
}

// Halves the phase-modulation depth after a patch load, but only for a revision from 1 to
// kLastAdjustedRevision, a linear resolution and a quality of 0. Every path returns the base
// class's result, so the sender cannot tell from the answer whether an adjustment took place.
intptr_t Velorin_ModOsc::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    const intptr_t result = OX_AudioObject::receive(sender, message, argument, data);
    // A missing owner also ends the work here, because the quality is read from it further down.
    if (message != kMsgPatchLoad || argument < 1 || argument > kLastAdjustedRevision || !owner) return result;
    // Parameters are read as floats; adding 0.5 before the cast rounds to the nearest step, so
    // 2.9999 becomes 3 and not 2.
    const int32_t resolution = int32_t(getOwnParameter(kPMResolution) + 0.5f);
    // Steps 3 and 4 are "lin 100Hz" and "lin 1kHz" in kPMResolutions, so reordering that list
    // would move this test to other modes.
    if (resolution != 3 && resolution != 4) return result;
    if (int32_t(owner->getOwnParameter(Velorin_Osc::kQuality)) != 0) return result;
    // A stored depth of 80 becomes 40, and -100 becomes -50. The step keeps no record of having
    // run: a second matching message for the same values would halve them again, to 20 and -25.
    const float depth = getOwnParameter(kPMDepth) * 0.5f;
    setOwnParameter(kPMDepth, true, depth);
    OX_STD::print("Velorin_ModOsc::receiveMessage setting PhaseModDepth to %f", double(depth));
    return result;
}
