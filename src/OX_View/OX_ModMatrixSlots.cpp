/*
 * Finds the modulation matrix modules of an engine and answers which destinations a source feeds
 * and which slots drive a parameter. build() scans the module table and keeps a slot for each
 * module that make() accepts; the constructor runs it once. Slots hold no parameter values: each
 * query finds parameters by module and name and reads them through the provider, so results follow
 * the engine's current state, while the list of slots changes only with build(). The provider must
 * therefore outlive the slots and the list.
 */
#include "OX_View/OX_ModMatrixSlots.h"

#include <cstdio>
#include <cstring>

#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/object/OX_ValueLabelList.h"

namespace {

// Indexed by the field numbers of OX_ModMatrixSlot, so the order must follow them.
const char* const kFieldBases[OX_ModMatrixSlot::kNumFields] = {"Dest", "Depth", "Curve", "Qntze",
                                                                "Rect", "Slew",  "SH"};

// "MM" and one or more decimal digits, nothing else.
bool isSlotName(const char* name) {
    // The tests run left to right and stop at the first failure, so a name shorter than three
    // characters is not read past its end. "MM12" passes, "MM" and "MM1a" do not.
    if (!name || name[0] != 'M' || name[1] != 'M' || name[2] == 0) return false;
    for (const char* c = name + 2; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// Numbers in parameter names start at 1: base "Dest" with n = 3 looks up "Dest3". A name longer
// than 39 characters would be cut.
const ParamInfo* findNumbered(OX_View_Interface* provider, const char* module, const char* base, int32_t n) {
    char parameter[40];
    std::snprintf(parameter, sizeof parameter, "%s%d", base, n);
    return provider->findParameter(module, parameter);
}

// A missing parameter reads as 0, the same as one set to 0; fractions are dropped.
int32_t valueOf(OX_View_Interface* provider, const ParamInfo* p) {
    return p ? static_cast<int32_t>(provider->getParameterValue(p->ParamID, false)) : 0;
}

}  // namespace

// Destinations are counted from Dest1 up to the first gap, so Dest1, Dest2 and Dest4 count as two.
// `out` is written only after every test has passed.
bool OX_ModMatrixSlot::make(OX_View_Interface* provider, const char* moduleName, OX_ModMatrixSlot& out) {
    if (!provider || !isSlotName(moduleName)) return false;
    int32_t count = 0;
    while (findNumbered(provider, moduleName, "Dest", count + 1)) ++count;
    if (count == 0 || !provider->findParameter(moduleName, "Source") || !provider->findParameter(moduleName, "Via"))
        return false;
    out.provider = provider;
    out.name = moduleName;
    out.numDestinations = count;
    return true;
}

// Turns the zero-based index into the number in the name: index 0 with "Depth" finds "Depth1". The
// index is not compared with numDestinations.
const ParamInfo* OX_ModMatrixSlot::parameterNamed(const char* base, int32_t index) const {
    if (!provider || !base || index < 0) return nullptr;
    return findNumbered(provider, moduleName(), base, index + 1);
}

const ParamInfo* OX_ModMatrixSlot::destinationParameter(int32_t field, int32_t index) const {
    if (field < 0 || field >= kNumFields) return nullptr;
    return parameterNamed(kFieldBases[field], index);
}

int32_t OX_ModMatrixSlot::sourceIndex() const {
    return provider ? valueOf(provider, provider->findParameter(moduleName(), "Source")) : 0;
}

// Sets the destination's parameters to their defaults and leaves the slot's Source and Via alone.
// Parameters the slot lacks are skipped. Without a view manager the values are still reset, but no
// undo is recorded.
void OX_ModMatrixSlot::clearDestination(int32_t index) const {
    if (!provider) return;
    OX_ViewMan* viewMan = provider->getViewMan();
    for (const char* base : {"Dest", "Depth", "Qntze", "Curve", "Rect", "SH", "Slew"}) {
        const ParamInfo* p = parameterNamed(base, index);
        if (!p) continue;
        const float value = p->defaultValue;
        // Created before the value is set, while the parameter still holds its old value. Each
        // parameter gets an entry of its own, up to seven per destination.
        if (viewMan) viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, nullptr));
        provider->view_setParameter(p->ParamID, &value);
    }
}

OX_ModMatrixSlots::OX_ModMatrixSlots(OX_View_Interface* source) : provider(source) { build(); }

// Clearing first means that a null provider leaves an empty list, so the find functions loop over
// nothing and never reach the provider.
void OX_ModMatrixSlots::build() {
    slots.clear();
    if (!provider) return;
    const int32_t n = provider->getNumModules();
    for (int32_t i = 0; i < n; ++i) {
        const OX_ModuleTableEntry* m = provider->getModuleInfo(i);
        OX_ModMatrixSlot slot;
        if (m && OX_ModMatrixSlot::make(provider, m->shortId, slot)) slots.push_back(slot);
    }
}

std::vector<OX_ModMatrixDestination> OX_ModMatrixSlots::findSlotsWithSource(int32_t sourceIndex) const {
    std::vector<OX_ModMatrixDestination> out;
    for (const OX_ModMatrixSlot& slot : slots) {
        if (slot.sourceIndex() != sourceIndex) continue;
        for (int32_t d = 0; d < slot.getNumDestinations(); ++d) {
            const int32_t target = valueOf(provider, slot.destinationParameter(OX_ModMatrixSlot::kDest, d));
            // 0 or less means the destination is unused or its parameter is missing.
            if (target <= 0) continue;
            OX_ModMatrixDestination r;
            r.sourceIndex = sourceIndex;
            r.slot = slot;
            r.destinationIndex = d;
            r.parameter = provider->getParamInfo(target, false);
            // A stored patch may name a parameter this engine does not have.
            if (!r.parameter) {
                OX_STD::print("%s:Dest%d names no parameter (%d); skipped", slot.moduleName(), d + 1, target);
                continue;
            }
            r.module = provider->getModuleInfo(r.parameter->moduleId);
            out.push_back(r);
        }
    }
    return out;
}

// Unlike findSlotsWithSource(), this keeps matches whose parameter is not found, with parameter
// and module null. Pass an ID above 0, because unused destinations read as 0 and would match it.
std::vector<OX_ModMatrixDestination> OX_ModMatrixSlots::findDestinationsOfParameter(int32_t parameterIndex) const {
    std::vector<OX_ModMatrixDestination> out;
    for (const OX_ModMatrixSlot& slot : slots) {
        for (int32_t d = 0; d < slot.getNumDestinations(); ++d) {
            if (valueOf(provider, slot.destinationParameter(OX_ModMatrixSlot::kDest, d)) != parameterIndex) continue;
            OX_ModMatrixDestination r;
            r.sourceIndex = slot.sourceIndex();
            r.slot = slot;
            r.destinationIndex = d;
            r.parameter = provider->getParamInfo(parameterIndex, false);
            r.module = r.parameter ? provider->getModuleInfo(r.parameter->moduleId) : nullptr;
            out.push_back(r);
        }
    }
    return out;
}

// A label from the "Modulation" list wins over the engine's modulator name; with neither, the
// result is empty.
std::string OX_ModMatrixSlots::sourceName(int32_t sourceIndex) const {
    if (!provider) return {};
    if (OX_ViewMan* viewMan = provider->getViewMan()) {
        if (const OX_ValueLabelList* list = viewMan->findValueLabelList("Modulation"))
            if (auto label = list->toOptionalLabel(sourceIndex)) return label->label;
    }
    const auto& names = provider->getModulatorNames();
    if (sourceIndex < 0 || sourceIndex >= static_cast<int32_t>(names.size())) return {};
    const auto& entry = names[static_cast<size_t>(sourceIndex)];
    // The length is capped at the entry's size, as a name that fills its entry has no terminating
    // zero.
    return std::string(entry.data(), strnlen(entry.data(), entry.size()));
}
