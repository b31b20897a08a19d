/*
 * Presents one lag of the oscillator block as a small parameter module: the constructor builds the
 * infos from a constant table, and pointer requests lead into the block's shared lag arrays. Only
 * the label is stored in the view.
 */
#include "product/Velorin_Lag.h"

#include <atomic>
#include <cstddef>

#include "ObjectLibrary/OX_ModuleKit.h"
#include "product/Velorin_OscParams.h"

namespace {

using namespace OX_ModuleKit;

// A plain tally of living views; relaxed order is enough because no other data is published
// through it.
std::atomic<int32_t> gLiveObjects{0};

// Sized kLabel + 1, not kParameterCount, because the label is described here although it is not
// counted.
constexpr ParameterTable<Velorin_Lag::kLabel + 1> kParameters = [] {
    ParameterTable<Velorin_Lag::kLabel + 1> t{};
    t[Velorin_Lag::kInput] = intParameter("Input", "Input", 0, 0, 0, kSwitch);
    t[Velorin_Lag::kInput2] = intParameter("Input2", "Input2", 0, 0, 0, kSwitch);
    t[Velorin_Lag::kAttack] = floatParameter("Attack", "Attack", 0.0f, 10.0f, 0.0f, kContinuous);
    t[Velorin_Lag::kRelease] = floatParameter("Release", "Release", 0.0f, 10.0f, 0.0f, kContinuous);
    t[Velorin_Lag::kLabel] = textParameter("Label", "Label", 32);
    return t;
}();
static_assert(isCompleteTable(kParameters));

const int32_t kSelectors[] = {Velorin_Lag::kInput, Velorin_Lag::kInput2};

}  // namespace

Velorin_Lag::Velorin_Lag(OX_EngineServices* engine, const char* name, OX_AudioObject* block, int32_t index)
    : Velorin_OscView(engine, name, block, index) {
    setLayout(parametersInParent, kParameterCount, 2, 0, 0);
    gLiveObjects.fetch_add(1, std::memory_order_relaxed);
    // Five infos are built while the layout above counts four, so the label has an info just past
    // the counted range.
    buildInfos(kParameters.data(), kLabel + 1, kSelectors, 2);
    formatLabel(label, "Lag %d", index + 1);
}

Velorin_Lag::~Velorin_Lag() { gLiveObjects.fetch_sub(1, std::memory_order_relaxed); }

int32_t Velorin_Lag::liveObjects() { return gLiveObjects.load(std::memory_order_relaxed); }

int32_t Velorin_Lag::getValueNames(int32_t i, const OX_String32** names) {
    return (i == kInput || i == kInput2) ? sourceNames(names) : 0;
}

void* Velorin_Lag::getParameterPointer(int32_t i) {
    // The label belongs to the view, so it is answered before the index check that guards the
    // block's arrays.
    if (i == kLabel) return label;
    if (index < 0 || index > 1) return nullptr;
    switch (i) {
        // Each lag takes two neighbouring elements: index 1 maps Input to element 2 and Input2 to
        // element 3, and attack and release split lagTime the same way.
        case kInput: return elementAt(offsetof(Velorin_OscParams, lagInput), 2 * index);
        case kInput2: return elementAt(offsetof(Velorin_OscParams, lagInput), 2 * index + 1);
        case kAttack: return elementAt(offsetof(Velorin_OscParams, lagTime), 2 * index);
        case kRelease: return elementAt(offsetof(Velorin_OscParams, lagTime), 2 * index + 1);
        default: return nullptr;
    }
}
