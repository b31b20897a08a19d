#include "product/Velorin_Filter.h"

#include <cstddef>

#include "ObjectLibrary/OX_ModuleKit.h"
#include "product/Velorin_OscParams.h"

namespace {

using namespace OX_ModuleKit;

const ParamInfo* filterTable() {
    static const ParamInfo* table = [] {
        static ParamInfo t[14];
        t[0].copyChecked(intParameter("FMSrc", "Input", 0, 0, 0, 4));
        t[1].copyChecked(intParameter("FBSrc", "InputB", 0, 0, 0, 4));
        t[2].copyChecked(floatParameter("FMDpt", "InputGain", -48.0f, 48.0f, 0.0f, 0xF));
        t[3].copyChecked(floatParameter("Cutoff", "Cutoff", 0.0f, 150.0f, 150.0f, 0xF));
        t[4].copyChecked(intParameter("FMSrc1", "FreqModSrc1", 0, 0, 0, 4));
        t[5].copyChecked(floatParameter("FMDpt1", "FreqModDepth1", -150.0f, 150.0f, 0.0f, 0xF));
        t[6].copyChecked(intParameter("FMSrc2", "FreqModSrc2", 0, 0, 0, 4));
        t[7].copyChecked(floatParameter("FMDpt2", "FreqModDepth2", -150.0f, 150.0f, 0.0f, 0xF));
        t[8].copyChecked(floatParameter("KeyFol", "KeyFollow", 0.0f, 100.0f, 0.0f, 0xF));
        t[9].copyChecked(floatParameter("Res", "Resonance", 0.0f, 100.0f, 0.0f, 0xF));
        t[10].copyChecked(intParameter("ResSrc", "ResCVSrc", 0, 0, 0, 4));
        t[11].copyChecked(intParameter("DCBlk", "DCBlock", 0, 1, 0, 4));
        t[12].copyChecked(
            ParamInfo("Label", "Label", ParamInfo::kKindText, kConvGeneric, 0.0f, 32.0f, 0.0f).withFlags(kTextParameter));
        t[13].copyChecked(floatParameter("ResDpt", "ResModDepth", -100.0f, 100.0f, 0.0f, 0xF));
        return t;
    }();
    return table;
}

}  // namespace

template <class Params>
Velorin_Filter<Params>::Velorin_Filter(OX_EngineServices* engine, const char* name, OX_AudioObject* owner, int32_t index,
                                       uint16_t filterWord)
    : Velorin_OscView(engine, name, owner, index), filterWord(filterWord) {
    const bool engineModulation = hasEngineModulation();
    setLayout(parametersInParent, engineModulation ? kParameterCount - 1 : kParameterCount, 2, 0, 0);
    const int32_t busSelectors[] = {kInput, kInputB, kResonanceSource, kFmSource1, kFmSource2};
    buildInfos(filterTable(), kParameterCount, busSelectors, engineModulation ? 3 : 5);
    if (engineModulation)
        for (int32_t k : {kFmSource1, kFmSource2}) {
            ParamInfo& info = infos[size_t(k)];
            info.ParamID = k;
            info.maxValue = 0.0f;
            info.flags = 0x14;
        }
    if (index == 1) {
        ParamInfo& cutoff = infos[kCutoff];
        cutoff.minValue = -cutoff.maxValue;
        cutoff.defaultValue = 0.0f;
    }
    formatLabel(label, "Filter %d", index + 1);
}

template <class Params>
int32_t Velorin_Filter<Params>::getValueNames(int32_t i, const OX_String32** names) {
    switch (i) {
        case kInput: case kInputB: case kResonanceSource: return sourceNames(names);
        case kFmSource1: case kFmSource2: return hasEngineModulation() ? 0 : sourceNames(names);
        default: return 0;
    }
}

template <class Params>
void* Velorin_Filter<Params>::getParameterPointer(int32_t i) {
    switch (i) {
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
        case kResonanceDepth: return i < numParameters ? elementAt(offsetof(Params, resonanceModDepth), index) : nullptr;
        default: return nullptr;
    }
}

template class Velorin_Filter<Velorin_OscParams>;
