/*
 * Publishes one filter's settings as module parameters while the values, all but the label, stay
 * in the owner's parameter block. The constructor reduces one constant table to the entries this
 * filter has, records in order which enum entry sits at each module index, and builds the infos
 * from the result. From then on a module index is turned into its enum entry by parameterAt before
 * a name list or value pointer is chosen, so both parameter sets share the same switches.
 */
#include "product/Velorin_Filter.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "ObjectLibrary/OX_ModuleKit.h"
#include "product/Velorin_OscParams.h"

namespace {

using namespace OX_ModuleKit;

// The enum does not depend on the parameter block.
using Filter = Velorin_Filter<Velorin_OscParams>;

// Entries are placed by enum value, so the order of these lines does not matter. The table is the
// full set shared by every filter; differences between filters are applied to a copy or to the
// built infos in the constructor.
constexpr ParameterTable<Filter::kParameterCount> kParameters = [] {
    ParameterTable<Filter::kParameterCount> t{};
    t[Filter::kInput] = intParameter("FMSrc", "Input", 0, 0, 0, kSwitch);
    t[Filter::kInputB] = intParameter("FBSrc", "InputB", 0, 0, 0, kSwitch);
    t[Filter::kInputGain] = floatParameter("FMDpt", "InputGain", -48.0f, 48.0f, 0.0f, kContinuous);
    t[Filter::kCutoff] = floatParameter("Cutoff", "Cutoff", 0.0f, 150.0f, 150.0f, kContinuous);
    t[Filter::kFmSource1] = intParameter("FMSrc1", "FreqModSrc1", 0, 0, 0, kSwitch);
    t[Filter::kFmDepth1] = floatParameter("FMDpt1", "FreqModDepth1", -150.0f, 150.0f, 0.0f, kContinuous);
    t[Filter::kFmSource2] = intParameter("FMSrc2", "FreqModSrc2", 0, 0, 0, kSwitch);
    t[Filter::kFmDepth2] = floatParameter("FMDpt2", "FreqModDepth2", -150.0f, 150.0f, 0.0f, kContinuous);
    t[Filter::kKeyFollow] = floatParameter("KeyFol", "KeyFollow", 0.0f, 100.0f, 0.0f, kContinuous);
    t[Filter::kResonance] = floatParameter("Res", "Resonance", 0.0f, 100.0f, 0.0f, kContinuous);
    t[Filter::kResonanceSource] = intParameter("ResSrc", "ResCVSrc", 0, 0, 0, kSwitch);
    t[Filter::kDcBlock] = intParameter("DCBlk", "DCBlock", 0, 1, 0, kSwitch);
    t[Filter::kLabel] = textParameter("Label", "Label", 32);
    t[Filter::kResonanceDepth] = floatParameter("ResDpt", "ResModDepth", -100.0f, 100.0f, 0.0f, kContinuous);
    return t;
}();
static_assert(isCompleteTable(kParameters));

}  // namespace

template <class Params>
Velorin_Filter<Params>::Velorin_Filter(OX_EngineServices* engine, const char* name, OX_AudioObject* owner, int32_t index,
                                       uint16_t filterWord)
    : Velorin_OscView(engine, name, owner, index), filterWord(filterWord) {
    const bool engineModulation = hasEngineModulation();
    // The module's parameters: the enum's, less those this filter leaves out.
    ParameterTable<kParameterCount> table{};
    int32_t count = 0;
    for (int32_t p = 0; p < kParameterCount; ++p) {
        // Skipping an entry closes the gap, so later entries move down one module index. With only
        // kResonanceDepth, the last entry, left out, indices 0 to 12 still equal their enum
        // values.
        if (engineModulation && std::find(std::begin(kWithoutEngineModulation), std::end(kWithoutEngineModulation),
                                          p) != std::end(kWithoutEngineModulation))
            continue;
        order[size_t(count)] = int8_t(p);
        table[size_t(count++)] = kParameters[size_t(p)];
    }
    // The layout gets the reduced count, and it comes before the first indexOf call because that
    // search is bounded by numParameters.
    setLayout(parametersInParent, count, 2, 0, 0);
    int32_t busSelectors[5];
    int32_t selectorCount = 0;
    for (int32_t p : {kInput, kInputB, kResonanceSource, kFmSource1, kFmSource2}) {
        // The two frequency-modulation selectors of such a filter do not read the bus, so they
        // stay out of this list, which then holds three entries instead of five.
        if (engineModulation && (p == kFmSource1 || p == kFmSource2)) continue;
        if (indexOf(p) >= 0) busSelectors[selectorCount++] = indexOf(p);
    }
    buildInfos(table.data(), count, busSelectors, selectorCount);
    if (engineModulation)
        for (int32_t p : {kFmSource1, kFmSource2}) {
            // Both selectors must stay out of kWithoutEngineModulation, since k is used as an
            // array index without a check for -1. This step has to follow buildInfos, whose
            // entries it overwrites.
            const int32_t k = indexOf(p);
            ParamInfo& info = infos[size_t(k)];
            info.ParamID = k;
            info.maxValue = 0.0f;
            info.flags = 0x14;
        }
    if (index == 1) {
        ParamInfo& cutoff = infos[size_t(indexOf(kCutoff))];
        // The lower end is taken from the table's maximum, 150 giving -150, so a changed maximum
        // keeps the range symmetric.
        cutoff.minValue = -cutoff.maxValue;
        cutoff.defaultValue = 0.0f;
    }
    formatLabel(label, "Filter %d", index + 1);
}

template <class Params>
int32_t Velorin_Filter<Params>::parameterAt(int32_t i) const {
    // Slots of order past numParameters still hold 0, which would read as kInput; the range check
    // turns them into -1.
    return i >= 0 && i < numParameters ? order[size_t(i)] : -1;
}

template <class Params>
int32_t Velorin_Filter<Params>::indexOf(int32_t p) const {
    for (int32_t i = 0; i < numParameters; ++i)
        if (order[size_t(i)] == p) return i;
    return -1;
}

template <class Params>
int32_t Velorin_Filter<Params>::getValueNames(int32_t i, const OX_String32** names) {
    switch (parameterAt(i)) {
        case kInput: case kInputB: case kResonanceSource: return sourceNames(names);
        // With engine modulation the answer is 0 and the names pointer is left untouched.
        case kFmSource1: case kFmSource2: return hasEngineModulation() ? 0 : sourceNames(names);
        default: return 0;
    }
}

template <class Params>
void* Velorin_Filter<Params>::getParameterPointer(int32_t i) {
    // Switching on the enum entry, not on i, keeps each pointer right when an entry is left out.
    // An index outside the module gives -1 and so a null pointer.
    switch (parameterAt(i)) {
        case kInput: return elementAt(offsetof(Params, filterInput), index);
        case kInputB: return elementAt(offsetof(Params, filterInputB), index);
        case kInputGain: return elementAt(offsetof(Params, filterInputGain), index);
        case kCutoff: return elementAt(offsetof(Params, cutoff), index);
        case kFmSource1: return elementAt(offsetof(Params, filterFmSource1), index);
        case kFmDepth1: return elementAt(offsetof(Params, filterFmDepth1), index);
        case kFmSource2: return elementAt(offsetof(Params, filterFmSource2), index);
        case kFmDepth2: return elementAt(offsetof(Params, filterFmDepth2), index);
        case kKeyFollow: return elementAt(offsetof(Params, keyFollow), index);
        case kResonance: return elementAt(offsetof(Params, resonance), index);
        case kResonanceSource: return elementAt(offsetof(Params, resonanceModSource), index);
        case kDcBlock: return elementAt(offsetof(Params, dcBlock), index);
        case kLabel: return label;
        case kResonanceDepth: return elementAt(offsetof(Params, resonanceModDepth), index);
        default: return nullptr;
    }
}

// The member templates are defined only in this file, so another Params type needs its own
// instantiation here.
template class Velorin_Filter<Velorin_OscParams>;
