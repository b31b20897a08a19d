#include "product/Velorin_Multiple.h"

#include <cstddef>

#include "ObjectLibrary/OX_ModuleKit.h"
#include "product/Velorin_OscParams.h"

namespace {

using namespace OX_ModuleKit;

const ParamInfo* multipleTable() {
    static const ParamInfo* table = [] {
        static ParamInfo t[8];
        t[0].copyChecked(intParameter("In1A", "Input1", 0, 0, 0, 0));
        t[1].copyChecked(intParameter("In1B", "Input2", 0, 0, 0, 0));
        t[2].copyChecked(intParameter("InRM", "InputRM", 0, 0, 0, 0));
        t[3].copyChecked(intParameter("In2A", "Input3", 0, 0, 0, 0));
        t[4].copyChecked(intParameter("In2B", "Input4", 0, 0, 0, 0));
        t[5].copyChecked(floatParameter("Gain12", "Gain12", 0.0f, 100.0f, 100.0f, 0xF));
        t[6].copyChecked(floatParameter("Gain34", "Gain34", 0.0f, 100.0f, 100.0f, 0xF));
        t[7].copyChecked(
            ParamInfo("Label", "Label", ParamInfo::kKindText, kConvGeneric, 0.0f, 32.0f, 0.0f).withFlags(kTextParameter));
        return t;
    }();
    return table;
}

const int32_t kSelectors[] = {0, 1, 2, 3, 4};

}  // namespace

template <class Params>
Velorin_Multiple<Params>::Velorin_Multiple(OX_EngineServices* engine, const char* name, OX_AudioObject* owner,
                                           int32_t index)
    : Velorin_OscView(engine, name, owner, index) {
    setLayout(parametersInParent, kParameterCount, 2, 0, 0);
    buildInfos(multipleTable(), kParameterCount, kSelectors, 5);
    formatLabel(label, "Multiple %d", index + 1);
}

template <class Params>
int32_t Velorin_Multiple<Params>::getValueNames(int32_t i, const OX_String32** names) {
    return (i >= kIn1A && i <= kIn2B) ? sourceNames(names) : 0;
}

template <class Params>
void* Velorin_Multiple<Params>::getParameterPointer(int32_t i) {
    switch (i) {
        case kIn1A: return elementAt(offsetof(Params, in1A), index);
        case kIn1B: return elementAt(offsetof(Params, in1B), index);
        case kInRM: return elementAt(offsetof(Params, inRM), index);
        case kIn2A: return elementAt(offsetof(Params, in2A), index);
        case kIn2B: return elementAt(offsetof(Params, in2B), index);
        case kGain12: return elementAt(offsetof(Params, gain12), index);
        case kGain34: return elementAt(offsetof(Params, gain34), index);
        case kLabel: return label;
        default: return nullptr;
    }
}

template class Velorin_Multiple<Velorin_OscParams>;
