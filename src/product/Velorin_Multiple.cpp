/*
 * Presents one multiple of the oscillator block as a list of eight parameters and holds none of
 * the mixing itself. The constructor registers the table, and getParameterPointer then leads five
 * selectors and two gains to element `index` of the arrays in the owner's block, while the label
 * stays in the view.
 */
#include "product/Velorin_Multiple.h"

#include <cstddef>

#include "ObjectLibrary/OX_ModuleKit.h"
#include "product/Velorin_OscParams.h"

namespace {

using namespace OX_ModuleKit;

// The enum does not depend on the parameter block.
using Multiple = Velorin_Multiple<Velorin_OscParams>;

constexpr ParameterTable<Multiple::kParameterCount> kParameters = [] {
    ParameterTable<Multiple::kParameterCount> t{};
    t[Multiple::kIn1A] = intParameter("In1A", "Input1", 0, 0, 0, 0);
    t[Multiple::kIn1B] = intParameter("In1B", "Input2", 0, 0, 0, 0);
    t[Multiple::kInRM] = intParameter("InRM", "InputRM", 0, 0, 0, 0);
    t[Multiple::kIn2A] = intParameter("In2A", "Input3", 0, 0, 0, 0);
    t[Multiple::kIn2B] = intParameter("In2B", "Input4", 0, 0, 0, 0);
    t[Multiple::kGain12] = floatParameter("Gain12", "Gain12", 0.0f, 100.0f, 100.0f, kContinuous);
    t[Multiple::kGain34] = floatParameter("Gain34", "Gain34", 0.0f, 100.0f, 100.0f, kContinuous);
    t[Multiple::kLabel] = textParameter("Label", "Label", 32);
    return t;
}();
static_assert(isCompleteTable(kParameters));

// These five are handed to buildInfos as the source selectors. getValueNames covers the same five
// through an index range, so a new selector has to be added in both places.
const int32_t kSelectors[] = {Multiple::kIn1A, Multiple::kIn1B, Multiple::kInRM, Multiple::kIn2A, Multiple::kIn2B};

}  // namespace

template <class Params>
Velorin_Multiple<Params>::Velorin_Multiple(OX_EngineServices* engine, const char* name, OX_AudioObject* owner,
                                           int32_t index)
    : Velorin_OscView(engine, name, owner, index) {
    setLayout(parametersInParent, kParameterCount, 2, 0, 0);
    buildInfos(kParameters.data(), kParameterCount, kSelectors, 5);
    // The index counts from 0 and the label from 1, so index 0 reads "Multiple 1".
    formatLabel(label, "Multiple %d", index + 1);
}

template <class Params>
int32_t Velorin_Multiple<Params>::getValueNames(int32_t i, const OX_String32** names) {
    // The range test relies on kIn1A..kIn2B being consecutive in the enum; gains and label answer
    // 0 names.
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

// The header declares this instantiation extern, so users of the header emit no code for it and
// link against this one.
template class Velorin_Multiple<Velorin_OscParams>;
