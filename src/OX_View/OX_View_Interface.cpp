// The bridge's construction, the port table that binds control ports to
// parameters, the value traffic in both directions, parameter lookup by
// name and the value texts.
#include "OX_View/OX_View_Interface.h"
#include "OX_View/OX_PresetListOperations.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/OX_ModMatrixSlots.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_ValueToString.h"

namespace {

constexpr int32_t kKindCode3 = ParamInfo::kMeter;  // kept by ports, never bound

int32_t kindCode(const ParamInfo* info) { return info->baseKind(); }

// True when `name` is the field's name or, for an alias list, one of its
// names (zero-terminated names, ended by an empty one or the field's end).
bool nameMatches(const char* field, size_t fieldBytes, bool aliases, const char* name) {
    // The bounded compare copes with a field that has no terminator, and the length test refuses a
    // name that could not fit in it.
    if (!aliases) return std::strncmp(field, name, fieldBytes) == 0 && std::strlen(name) < fieldBytes;
    // For a field holding "AB", zero, "CD", zero, zero and the name "CD", the walk compares "AB"
    // at 0, steps by 2 + 1 and matches at 3. An empty name matches nothing here, because the loop
    // stops at an empty entry.
    size_t at = 0;
    while (at < fieldBytes && field[at] != 0) {
        const size_t length = strnlen(field + at, fieldBytes - at);
        if (length == std::strlen(name) && std::memcmp(field + at, name, length) == 0) return true;
        at += length + 1;
    }
    return false;
}

OX_ValueString emptyText() { return OX_ValueString(); }

}  // namespace

bool OX_View_Interface::moduleNameMatches(const OX_ModuleTableEntry& entry, const char* name) {
    return name && nameMatches(entry.shortId, sizeof entry.shortId, entry.aliasNames != 0, name);
}

// ---------------------------------------------------------------------------
// Construction

OX_View_Interface::OX_View_Interface() = default;

OX_View_Interface::~OX_View_Interface() {
    // The lists go last created first, as they were made on each other.
    while (!modulePresetLists.empty()) modulePresetLists.pop_back();
    viewMan = nullptr;
}

// Controls must connect after this call, because it empties the port table. The first-parameter
// table has to be built before the name lookups below, since findParameter starts its search from
// it.
void OX_View_Interface::initialize(OX_ViewMan* aViewMan) {
    viewMan = aViewMan;
    const int32_t n = getNumParameters();
    // One flat array holds kPortsPerParameter neighbouring slots per parameter, so the row of
    // parameter i starts at i * kPortsPerParameter. The size is fixed here, and a negative count
    // gives an empty table.
    portTable.assign(static_cast<size_t>(n > 0 ? n : 0) * kPortsPerParameter, nullptr);
    buildModuleFirstParameters();

    numMetaParameters = 0;
    for (int32_t i = n - 1; i >= 0; --i) {
        const ParamInfo* info = getParamInfo(i, false);
        if (info && info->kind == ParamInfo::kXYAxis) ++numMetaParameters;
    }
    numMetaTargets = 0;
    if (numMetaParameters > 0) {
        char name[16];
        // The names run "MT11", "MT12" and so on, and the first missing one ends the count. If
        // "MT13" is missing the result is 2, even when "MT14" exists.
        for (int32_t slot = 1; slot <= kMaxMetaTargets; ++slot) {
            std::snprintf(name, sizeof name, "MT1%d", slot);
            if (!findParameter("PCore", name)) break;
            numMetaTargets = slot;
        }
    }
    // Each of these indices is -1 when the core module has no such parameter, so users must test
    // for a negative value before comparing.
    modUsageParam1 = coreParameterIndex("ModU1");
    modUsageParam2 = coreParameterIndex("ModU2");
    ledParam = coreParameterIndex("LED");
    if (ledParam >= 0) OX_STD::print("LEDParam %d", ledParam);
    pageParam = coreParameterIndex("PAGE");
    if (pageParam >= 0) OX_STD::print("PAGEParam %d", pageParam);
    pagesOnParam = coreParameterIndex("PagesOn");
    if (pagesOnParam >= 0) OX_STD::print("PagesOn %d", pagesOnParam);
}

void OX_View_Interface::buildModuleFirstParameters() {
    const int32_t modules = getNumModules();
    // A module that owns no parameter keeps -1.
    moduleFirstParameter.assign(static_cast<size_t>(modules > 0 ? modules : 0), -1);
    // From the last parameter down, so each module ends with its lowest index.
    for (int32_t i = getNumParameters() - 1; i >= 0; --i) {
        const ParamInfo* info = getParamInfo(i, false);
        if (!info) continue;
        // An owner outside the table (a broken engine table) is skipped.
        if (info->moduleId < 0 || info->moduleId >= modules) continue;
        moduleFirstParameter[static_cast<size_t>(info->moduleId)] = i;
    }
}

// An unknown module and a module without parameters both give -1, so callers need just one test.
int32_t OX_View_Interface::getModuleFirstParameter(int32_t module) const {
    return module >= 0 && module < static_cast<int32_t>(moduleFirstParameter.size())
               ? moduleFirstParameter[static_cast<size_t>(module)]
               : -1;
}

int32_t OX_View_Interface::coreParameterIndex(const char* name) {
    const ParamInfo* info = findParameter("PCore", name);
    return info ? info->ParamID : -1;
}

OX_ViewMan* OX_View_Interface::getViewMan() { return viewMan; }
// With a null engine, getParamInfo answers null, countParameters logs and answers 0, and
// getNumModules falls back to the stored numModules.
OX_AudioMan* OX_View_Interface::getAudioMan() { return nullptr; }

// ---------------------------------------------------------------------------
// The parameter interface

const ParamInfo* OX_View_Interface::getParamInfo(int32_t index, bool automatable) {
    OX_AudioMan* engine = getAudioMan();
    return engine ? engine->getParamInfo(index, automatable) : nullptr;
}

int32_t OX_View_Interface::getNumParameters() { return countParameters(false); }

int32_t OX_View_Interface::countParameters(bool automatable) {
    if (OX_AudioMan* engine = getAudioMan()) return engine->getNumParameters(automatable);
    OX_STD::print("OX_View_Interface::getNumParameters() failed...");
    return 0;
}

int32_t OX_View_Interface::getNumModules() {
    if (OX_AudioMan* engine = getAudioMan()) return engine->getNumModules();
    return numModules;
}

const OX_ModuleTableEntry* OX_View_Interface::getModuleInfo(int32_t index) {
    // Entries are matched by their object id, not by their position, so the table may be in any
    // order.
    for (const OX_ModuleTableEntry& entry : moduleTable)
        if (entry.objectId == index) return &entry;
    return nullptr;
}

const OX_ModuleTableEntry* OX_View_Interface::findModuleInfo(const char* name) {
    for (const OX_ModuleTableEntry& entry : moduleTable)
        if (moduleNameMatches(entry, name)) return &entry;
    return nullptr;
}

float OX_View_Interface::getParameterValue(int32_t index, bool automatable) {
    // An automatable index is a position in automatableMap and is translated to the parameter
    // index first. Failure gives 0.0f, which the caller cannot tell from a real zero;
    // readParameterBits reports it separately.
    if (automatable) {
        if (index < 0 || index >= static_cast<int32_t>(automatableMap.size())) return 0.0f;
        index = automatableMap[static_cast<size_t>(index)];
    }
    uint32_t bits = 0;
    if (!readParameterBits(index, &bits)) return 0.0f;
    // The four bytes are reinterpreted, not converted: 0x3F800000 becomes 1.0f.
    return std::bit_cast<float>(bits);
}

void OX_View_Interface::setParameterValue(int32_t, bool, float) {}

// Null means there is no value to read, which readParameterBits and readParameterData turn into
// false.
const void* OX_View_Interface::getParameterValue(int32_t) { return nullptr; }

bool OX_View_Interface::readParameterBits(int32_t index, uint32_t* bits) {
    const void* cell = getParameterValue(index);
    if (!cell || !bits) return false;
    // std::atomic_ref needs an aligned object, so an unaligned address must take the plain copy.
    if (reinterpret_cast<uintptr_t>(cell) % alignof(uint32_t) != 0) {
        // Not a value cell (the bytes of a text): nobody stores it atomically.
        std::memcpy(bits, cell, sizeof *bits);
        return true;
    }
    // The const is cast away because atomic_ref is formed on a plain uint32_t; the cell is only
    // loaded. The atomic load keeps a value stored atomically by another thread from being seen
    // half written, but relaxed order promises nothing about other data.
    auto* word = const_cast<uint32_t*>(static_cast<const uint32_t*>(cell));
    *bits = std::atomic_ref<uint32_t>(*word).load(std::memory_order_relaxed);
    return true;
}

bool OX_View_Interface::readParameterData(int32_t index, void* out, size_t size) {
    const void* data = getParameterValue(index);
    if (!data || !out) return false;
    // The size is taken as given: it must not exceed the data behind the parameter or the room at
    // out.
    std::memcpy(out, data, size);
    return true;
}

// ---------------------------------------------------------------------------
// Value texts

OX_ValueString OX_View_Interface::getParameterValueText(int32_t index, int32_t option) {
    const ParamInfo* info = getParamInfo(index, false);
    if (!info) return emptyText();
    // The value of such a parameter is text, so it is copied as characters and does not pass
    // through the float path below.
    if (kindCode(info) == ParamInfo::kComplex) {
        OX_ValueString text;
        const auto* data = static_cast<const char*>(getParameterValue(index));
        if (data) {
            // For a text parameter maxValue is its capacity in bytes, with anything below 1 taken
            // as 1. It bounds strnlen, so text that fills its storage without a terminator is not
            // read past the end, and one byte of the result is kept for the zero.
            const size_t maximum = info->maxValue >= 1.0f ? static_cast<size_t>(info->maxValue) : 1;
            const size_t length = std::min(strnlen(data, maximum), sizeof text.value - 1);
            std::memcpy(text.value, data, length);
            text.value[length] = 0;
        }
        return text;
    }
    float value = getParameterValue(index, false);
    // Whole-number kinds are rounded to the nearest integer before formatting, halves upward: 2.5
    // becomes 3 and -2.5 becomes -2.
    if (kindCode(info) == ParamInfo::kInteger || kindCode(info) == ParamInfo::kParamReference)
        value = std::floor(value + 0.5f);
    return valueToText(index, OX_ParamValue::fromFloat(value), option);
}

OX_ValueString OX_View_Interface::valueToText(int32_t index, OX_ParamValue value, int32_t option) {
    const ParamInfo* info = getParamInfo(index, false);
    if (!info || kindCode(info) == ParamInfo::kComplex) return emptyText();
    // Parameters with a custom conversion are formatted by the engine hook, which gives an empty
    // text in this class; the rest go through the shared converters.
    if (info->unitKind == kConvCustom) return engineValueToText(index, value, option);
    return OX_ValueToString::convertByKind(this, info, &value, option);
}

OX_ValueString OX_View_Interface::getParameterValueTextInUnit(int32_t index, int32_t unit, int32_t option) {
    const ParamInfo* info = getParamInfo(index, false);
    if (!info || kindCode(info) == ParamInfo::kComplex) return emptyText();
    float value = getParameterValue(index, false);
    // The same rounding as in getParameterValueText, so both texts describe the same whole number.
    if (kindCode(info) == ParamInfo::kInteger || kindCode(info) == ParamInfo::kParamReference)
        value = std::floor(value + 0.5f);
    return valueToTextInUnit(index, OX_ParamValue::fromFloat(value), unit, option);
}

OX_ValueString OX_View_Interface::valueToTextInUnit(int32_t index, OX_ParamValue value, int32_t unit,
                                                    int32_t option) {
    const ParamInfo* info = getParamInfo(index, false);
    if (!info || kindCode(info) == ParamInfo::kComplex) return emptyText();
    // Unlike valueToText, this does not look at the parameter's own unit kind: a text in a chosen
    // unit comes from the engine hook.
    return engineValueToTextInUnit(index, value, unit, option);
}

OX_ValueString OX_View_Interface::engineValueToText(int32_t, OX_ParamValue, int32_t) { return emptyText(); }

OX_ValueString OX_View_Interface::engineValueToTextInUnit(int32_t, OX_ParamValue, int32_t, int32_t) {
    return emptyText();
}

// ---------------------------------------------------------------------------
// Ports

bool OX_View_Interface::connect(OX_ControlPort* port, int32_t index, bool doConnect) {
    // port->parameter must still name the old binding when this runs, because that is how the old
    // row is found; it is read here and not updated. The port leaves that row before the new index
    // is checked, so a failed connect leaves it out of the table.
    if (!port) return false;
    const int32_t rows = static_cast<int32_t>(portTable.size() / kPortsPerParameter);
    auto row = [this](int32_t id) { return &portTable[static_cast<size_t>(id) * kPortsPerParameter]; };
    // Leave the row of the parameter the port is bound to now.
    if (port->parameter && port->parameter->ParamID >= 0 && port->parameter->ParamID < rows) {
        OX_ControlPort** slots = row(port->parameter->ParamID);
        for (int32_t i = 0; i < kPortsPerParameter; ++i)
            if (slots[i] == port) {
                slots[i] = nullptr;
                break;
            }
    }
    // A disconnect succeeds even if the port was in no slot, and its index argument is not looked
    // at.
    if (!doConnect) return true;
    if (index < 0 || index >= rows) {
        OX_STD::print("Error: OX_View_Interface::connect, no such parameter: %d", index);
        return false;
    }
    OX_ControlPort** slots = row(index);
    // A port never holds two slots of one row.
    for (int32_t i = 0; i < kPortsPerParameter; ++i)
        if (slots[i] == port) slots[i] = nullptr;
    // Disconnecting clears a slot without moving the others, so a row can have holes, and the
    // first hole is reused. With A, empty, C in the first three slots, a new port lands between A
    // and C. Readers must therefore scan the whole row and not stop at the first empty slot.
    for (int32_t i = 0; i < kPortsPerParameter; ++i)
        if (!slots[i]) {
            slots[i] = port;
            return true;
        }
    // A full row refuses the port and keeps the bindings it has.
    const ParamInfo* info = getParamInfo(index, false);
    OX_STD::print("Error: OX_View_Interface::connect, no empty slot found to connect parameter. param: %s",
                  info ? info->longName : "");
    return false;
}

bool OX_View_Interface::hasConnectedControl(int32_t index) {
    const int32_t rows = static_cast<int32_t>(portTable.size() / kPortsPerParameter);
    if (index < 0 || index >= rows) return false;
    // Any port counts here, including one without an owner or declaration, which
    // getConnectedControls leaves out.
    for (int32_t i = 0; i < kPortsPerParameter; ++i)
        if (portTable[static_cast<size_t>(index) * kPortsPerParameter + i]) return true;
    return false;
}

// Turns a plain or automatable index into a parameter index that the engine's count covers. A
// negative result means failure but need not be -1: a map entry of -3 comes back as -3, so callers
// must test for below zero.
int32_t OX_View_Interface::getParameterIdSafe(int32_t index, bool automatable) {
    if (index < 0) {
        OX_STD::print("OX_View_Interface::getParameterIdSafe with paramID %d", index);
        return -1;
    }
    int32_t id = index;
    if (automatable) {
        if (automatableMap.empty()) {
            OX_STD::print("OX_View_Interface::getParameterIdSafe no automatable table available!");
            return -1;
        }
        // Both limits are checked because the count and the map are stored separately, and the map
        // is indexed right after.
        if (index >= numAutomatable || index >= static_cast<int32_t>(automatableMap.size())) {
            OX_STD::print("OX_View_Interface::getParameterIdSafe with numAutomatable paramID %d (>=%d)", index,
                          numAutomatable);
            return -1;
        }
        id = automatableMap[static_cast<size_t>(index)];
    }
    if (id >= getNumParameters()) {
        OX_STD::print("OX_View_Interface::getParameterIdSafe with excessive paramID %d", id);
        return -1;
    }
    if (id < 0) {
        OX_STD::print("OX_View_Interface::getParameterIdSafe with paramID %d after resolving to automatable ID", id);
        // The caller reports the negative index the map gave.
        return id < -1 ? id : -1;
    }
    return id;
}

// Collects the bound controls with the port index each one uses for this parameter. The list is a
// snapshot, so a port table changed while the caller walks it does not disturb the walk; the
// control pointers are plain and hold good only while the controls live.
std::vector<std::pair<OX_ViewControl*, int32_t>> OX_View_Interface::getConnectedControls(int32_t index,
                                                                                          bool automatable) {
    std::vector<std::pair<OX_ViewControl*, int32_t>> out;
    if (!viewMan || viewMan->isDeleting()) {
        OX_STD::print(
            "OX_View_Interface::getConnectedControls: cannot set parameter because ViewMan is null or about do be "
            "deleted!");
        return out;
    }
    const int32_t id = getParameterIdSafe(index, automatable);
    if (id < 0) {
        OX_STD::print("OX_View_Interface::getConnectedControls didn't successfully resolve paramID %d", id);
        return out;
    }
    const int32_t rows = static_cast<int32_t>(portTable.size() / kPortsPerParameter);
    // The table keeps its size from initialize, so an id accepted against the current parameter
    // count is still checked against the rows.
    if (id >= rows) return out;
    for (int32_t i = 0; i < kPortsPerParameter; ++i) {
        OX_ControlPort* port = portTable[static_cast<size_t>(id) * kPortsPerParameter + i];
        // A port without owner or declaration is skipped; later ports still count.
        if (!port || !port->owner || !port->type) continue;
        out.emplace_back(port->owner, port->type->index);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Value traffic

void OX_View_Interface::updateLedAndPage(int32_t id, const void* value) {
    if (!viewMan || !value) return;
    // The value is read as a float, so callers must keep text parameters away from here.
    const float v = *static_cast<const float*>(value);
    if (id == ledParam && ledParam >= 0) {
        viewMan->forwardToGraphics(v);
    }
    if (id == pageParam && pageParam >= 0) {
        // If the core module has a "PagesOn" parameter, the page follows only while that reads
        // exactly 1; without one, the page follows unconditionally.
        if (pagesOnParam >= 0 && getParameterValue(pagesOnParam, false) != 1.0f) return;
        // Truncated like the page numbers the GUI scripts name.
        const int32_t page = std::isfinite(v) && std::fabs(v) < 1e9f ? static_cast<int32_t>(v) : 0;
        char name[32];
        // A value of 2.9 selects "#page2". NaN, infinity and magnitudes from 1e9 up were turned
        // into page 0 above, because casting a float outside the int32_t range is undefined.
        std::snprintf(name, sizeof name, "#page%d", page);
        OX_STD::print("touch selecting page '%s'", name);
        viewMan->showPage(name);
    }
}

// Shows a value in the GUI without sending it to the engine. A refresh comes through here for each
// value, and view_setParameter uses it to bring the other controls of the same parameter into
// step.
void OX_View_Interface::extern_setParameter(int32_t index, const void* value, int32_t automatable) {
    if (!viewMan || viewMan->isDeleting()) return;
    if (!value) {
        OX_STD::print("OX_View_Interface::extern_setParameter with NULL value");
        return;
    }
    const int32_t id = getParameterIdSafe(index, automatable != 0);
    if (id < 0) {
        OX_STD::print("OX_View_Interface::extern_setParameter didn't successfully resolve paramID %d", id);
        return;
    }
    const ParamInfo* info = getParamInfo(id, false);
    if (!info) {
        OX_STD::print("OX_View_Interface::extern_setParameter with inParamInfo NULL %d", id);
        return;
    }
    if (isModulationParameter(info)) viewMan->requestModulatorActivity(false);
    // For a text parameter the pointer leads to characters, which must not be read as a float.
    if (kindCode(info) != ParamInfo::kComplex) updateLedAndPage(id, value);
    // The original index and flag are passed on, not id: getConnectedControls resolves them
    // itself, and resolving an automatable index twice would reach the wrong parameter.
    for (const auto& [control, port] : getConnectedControls(index, automatable != 0)) {
        control->setParameterValue(port, value);
        // The readout beside the control shows the value it moved to.
        if (viewMan->getValueReadoutControl() == control) viewMan->refreshValueReadout(control, port, value);
    }
}

// Takes an edit made in the GUI. The engine gets the value first and the bound controls follow, so
// whatever reads back through getParameterValue during the update can already find the new value.
// The index is a plain parameter index, not an automatable one.
void OX_View_Interface::view_setParameter(int32_t index, const void* value) {
    sendToEngine(index, value);
    const ParamInfo* info = getParamInfo(index, false);
    // The GUI size step, from whichever control set it: the editor takes the size.
    if (isInitialized && guiScaleParameter == kUnresolved) guiScaleParameter = coreParameterIndex("GScale");
    // Without a "GScale" parameter the lookup leaves -1, and the test for index >= 0 keeps that
    // from matching. The step is rounded to the nearest integer, so 1.6 asks for step 2.
    if (viewMan && value && index >= 0 && index == guiScaleParameter)
        viewMan->requestSizeStep(static_cast<int32_t>(std::lround(*static_cast<const float*>(value))));
    extern_setParameter(index, value, 0);
    const int32_t rows = static_cast<int32_t>(portTable.size() / kPortsPerParameter);
    if (index >= 0 && index < rows) {
        // Every bound control has been given the value above; displayParameterValue goes to the
        // port in the first slot alone.
        OX_ControlPort* first = portTable[static_cast<size_t>(index) * kPortsPerParameter];
        if (first && first->owner && first->type) first->owner->displayParameterValue(first->type->index, value);
    }
    // The full refresh is requested after the parameter's own controls are up to date. The preset
    // list serves just the two log lines around the request and may be null.
    if (info && (info->flags & ParamInfo::kFlagAction) && viewMan) {
        OX_ViewPresetList* presets = getModulePresetList("Presets");
        if (presets)
            OX_STD::print("OX_View_Interface::view_setParameter 1 currentSuffix %s",
                          presets->getCurrentPresetExtension().c_str());
        viewMan->requestFullRefresh();
        if (presets)
            OX_STD::print("OX_View_Interface::view_setParameter 2 currentSuffix %s",
                          presets->getCurrentPresetExtension().c_str());
    }
}

// Empty in this class, so a value passed to view_setParameter here reaches the controls but no
// engine.
void OX_View_Interface::sendToEngine(int32_t, const void*) {}

// A negative module switches off the module filter in refreshControls.
void OX_View_Interface::refreshAllControls() { refreshControls(-1); }

void OX_View_Interface::refreshControls(int32_t module) {
    const int32_t n = getNumParameters();
    // Remembers whether this is the outermost call. A nested refresh must leave refreshingControls
    // set, or the rest of the outer loop would run with the flag already cleared.
    const bool outer = !refreshingControls;
    refreshingControls = true;
    for (int32_t i = 0; i < n; ++i) {
        const ParamInfo* info = getParamInfo(i, false);
        if (!info) continue;
        if (module >= 0 && info->moduleId != module) continue;
        if (info->kind == ParamInfo::kKindLevels || kindCode(info) == kKindCode3 ||
            (info->flags & ParamInfo::kFlagPresetOnly))
            continue;
        // Parameters without a port are passed over before their value is fetched and dispatched.
        if (!hasConnectedControl(i)) continue;
        if (const void* value = getParameterValue(i)) extern_setParameter(i, value, 0);
    }
    if (outer) refreshingControls = false;
}

// Writes to the log and changes nothing. It is useful once the controls have connected; before
// that, each automatable parameter would be reported.
void OX_View_Interface::warnUnboundAutomatableParameters() {
    const int32_t n = getNumParameters();
    for (int32_t i = 0; i < n; ++i) {
        const ParamInfo* info = getParamInfo(i, false);
        if (!info || !(info->flags & ParamInfo::kFlagAutomatable) || hasConnectedControl(i)) continue;
        const OX_ModuleTableEntry* module = getModuleInfo(info->moduleId);
        OX_STD::print("WARNING: Automatable Parameter w/o UI Control: %s:%s", module ? module->shortId : "",
                      info->shortName);
    }
}

// ---------------------------------------------------------------------------
// Lookup by name and strings

const ParamInfo* OX_View_Interface::findParameter(const char* module, const char* name) {
    if (!module || !name) return nullptr;
    const int32_t modules = getNumModules();
    // The counter serves as an object id: getModuleInfo matches it against objectId, and
    // parameters carry the same number in moduleId.
    for (int32_t m = 0; m < modules; ++m) {
        const OX_ModuleTableEntry* entry = getModuleInfo(m);
        if (!entry || !moduleNameMatches(*entry, module)) continue;
        // Only the first matching module is searched.
        const int32_t n = getNumParameters();
        const int32_t first = getModuleFirstParameter(m);
        // No first parameter means the module owns none, or that buildModuleFirstParameters has
        // not run yet.
        if (first < 0 || n <= 0) return nullptr;
        // The search starts at the module's first parameter and wraps round the table, visiting
        // each index once. With n = 10 and first = 7 the order is 7, 8, 9, 0 up to 6. Parameters
        // of other modules in between are skipped, so a module's parameters need not be adjacent.
        for (int32_t step = 0, i = first; step < n; ++step, i = (i + 1) % n) {
            const ParamInfo* info = getParamInfo(i, false);
            if (!info || info->moduleId != m) continue;
            if (info->matchesShortName(name)) return info;
        }
        return nullptr;
    }
    return nullptr;
}

void OX_View_Interface::setStringParameter(const ParamInfo* info, const char* text) {
    if (!info) {
        OX_STD::print("OX_View_Interface::setStringParameter without a parameter");
        return;
    }
    // Here maxValue is the text's size in bytes, terminator included. A size below 1, from
    // 16777216 up or NaN falls back to 1, which leaves room for an empty text only.
    const size_t maximum = info->maxValue >= 1.0f && info->maxValue < 16777216.0f ? static_cast<size_t>(info->maxValue)
                                                                                   : 1;
    // The buffer starts zeroed, so a null text is sent as an empty one and the bytes after a short
    // text are zero.
    std::vector<char> buffer(maximum, 0);
    if (text) std::memcpy(buffer.data(), text, std::min(std::strlen(text), maximum));
    // The last byte is given up for the terminator: with a size of 8, "Warm Pad 2" is sent as
    // "Warm Pa".
    buffer[maximum - 1] = 0;
    // The buffer is freed when this method returns, so a receiver that keeps the text must copy it
    // during the call.
    view_setParameter(info->ParamID, buffer.data());
}

void OX_View_Interface::setStringParameterById(int32_t index, const char* text) {
    const ParamInfo* info = getParamInfo(index, false);
    if (!info) {
        OX_STD::print("OX_View_Interface::setStringParameterById: no parameter %d", index);
        return;
    }
    setStringParameter(info, text);
}

void OX_View_Interface::setStringParameterByName(const char* module, const char* parameter, const char* text) {
    // A null module or parameter name is refused by findParameter, so it ends in the log line
    // below like an unknown name.
    const ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("OX_View_Interface::setStringParameterByName: no parameter %s:%s", module ? module : "",
                      parameter ? parameter : "");
        return;
    }
    setStringParameter(info, text);
}

// ---------------------------------------------------------------------------
// Hooks with neutral bodies

void OX_View_Interface::resize(float, float) {}
void OX_View_Interface::beforeDelete() {}
void OX_View_Interface::buildNativeConnections() { OX_STD::print("WTF 1?!?"); }
void OX_View_Interface::removeNativeConnections() { OX_STD::print("WTF 2?!?"); }
bool OX_View_Interface::isReady() { return true; }
bool OX_View_Interface::hostRequest(int32_t, uint32_t) { return false; }
void OX_View_Interface::setParameterGesture(int32_t, bool) {}
void OX_View_Interface::getProcessDescription(OX_ProcessDescription*) {}
void* OX_View_Interface::getNativeView() { return nullptr; }
bool OX_View_Interface::supportsNksPresets() { return false; }
void OX_View_Interface::onViewTimer() {}
void OX_View_Interface::clearMidiLearnTargets() {
    if (viewMan) viewMan->clearMidiLearnSelection();
}

const OX_ModMatrixSlots& OX_View_Interface::getModMatrixInfo() {
    // Built on first use and then reused. This object owns it, so the returned reference must not
    // outlive the interface.
    if (!modMatrixInfo) modMatrixInfo = std::make_unique<OX_ModMatrixSlots>(this);
    return *modMatrixInfo;
}
// The answer is null both when no list has that name and when the list found does not implement
// the operations, so callers must check it.
OX_PresetListOperations* OX_View_Interface::getPresetListOperations(const std::string& name) {
    // The lists that take the editor's commands say so by being operations.
    return dynamic_cast<OX_PresetListOperations*>(getModulePresetList(name));
}
