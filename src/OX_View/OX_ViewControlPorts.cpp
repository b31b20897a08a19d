// Ports, parameter binding, the value paths in both directions (with the skew
// curve and the status display of a value) and listener links.
#include <cmath>
#include <cstring>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_ValueToString.h"

namespace {

// A null parameter gives -1, which matches none of the kinds compared in this code, so callers can
// test an unbound port without a null check of their own.
int32_t portKindOf(const OX_parameter* p) { return p ? p->baseKind() : -1; }

// Kinds whose value fits the four bytes of cachedBytes. setParameterValue copies exactly four
// bytes for them, so a kind with a larger or differently laid out value must stay out of this
// list.
bool isCachedKind(const OX_parameter* p) {
    const int32_t k = portKindOf(p);
    return k == 0 || k == 1 || k == 2 || k == 5;
}

}  // namespace

std::string OX_ViewControl::formatValueString(const OX_ValueString& v) {
    // The pattern joins value and unit: "{value}{unit}" and the like.
    std::string out = v.format;
    // Replaces just the first occurrence of a key, and a pattern without the key stays unchanged.
    // With format "{value} {unit}", value "3.5" and unit "dB" the result is "3.5 dB".
    auto put = [&out](const char* key, const char* text) {
        const size_t at = out.find(key);
        if (at != std::string::npos) out.replace(at, std::strlen(key), text);
    };
    put("{value}", v.value);
    put("{unit}", v.unit);
    return out;
}

// ---------------------------------------------------------------------------
// Binding

void OX_ViewControl::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // A bad index is ignored silently. A null parameter unbinds the port; otherwise the parameter
    // must pass the type check and, unless it is a meter, be accepted by the interface before the
    // port takes it.
    if (port < 0 || port >= numPorts) return;
    OX_ControlPort& p = ports[port];
    OX_View_Interface* vi = viewInterface();
    if (!parameter) {
        if (vi) vi->connect(&p, -1, false);
        p.parameter = nullptr;
        return;
    }
    bool accepted = false;
    // Compares the exact kind, not the base kind used elsewhere here. A port without a type
    // accepts nothing, because the loop body then never runs.
    for (int32_t i = 0; p.type && i < p.type->numKinds && !accepted; ++i) accepted = p.type->kinds[i] == parameter->kind;
    if (!accepted) {
        std::printf("trying to connect wrong parameter type! %s %d %s\n", name, port, parameter->longName);
        return;
    }
    p.owner = this;
    // Meters are not registered with the interface; getValue fetches a meter's value when asked
    // instead of waiting for it to be sent.
    if (portKindOf(parameter) == ParamInfo::kMeter) {
        p.parameter = parameter;
    } else {
        if (!vi || !vi->connect(&p, parameter->ParamID, true)) {
            OX_STD::print(
                "Error: OX_ViewControl::connectParameterPort failed to connect the parameter, will simply return. "
                "param: %s",
                parameter->longName);
            return;
        }
        // The parameter must be stored before the initial value is set, since setParameterValue
        // looks at it to decide whether the value is cached.
        p.parameter = parameter;
        if (parameter->kind != 0x104) {
            // Seeds the port with the present value, so the control need not wait for the next
            // change. If the interface has no value, the cache is left as it was.
            if (const void* value = vi->getParameterValue(parameter->ParamID)) setParameterValue(port, value);
        }
    }
    // The label follows the lowest bound port. Binding port 2 while port 0 is bound leaves the
    // label alone, but binding port 0 after port 2 replaces it.
    bool lowerBound = false;
    for (int32_t i = 0; i < port && !lowerBound; ++i) lowerBound = ports[i].parameter != nullptr;
    if (!lowerBound) setLabelText(parameter->longName);
}

// Moves bound ports to the parameters of the same short name in another module. With withSiblings
// false the walk covers this control and its descendants; the recursion passes true because a
// first child stands for its whole sibling chain.
void OX_ViewControl::reassignPorts(int32_t moduleId, bool withSiblings) {
    OX_View_Interface* vi = viewInterface();
    for (OX_ViewControl* c = this; c; c = withSiblings ? c->getNextControl() : nullptr) {
        for (int32_t i = 0; vi && i < c->numPorts; ++i) {
            const OX_parameter* current = c->ports[i].parameter;
            if (!current) continue;
            const OX_ModuleTableEntry* module = vi->getModuleInfo(moduleId);
            if (!module) continue;
            const ParamInfo* candidate = vi->findParameter(module->shortId, current->shortName);
            // A port with no counterpart in the new module keeps its present parameter.
            if (!candidate) continue;
            std::printf("%s port %d reassigned to %s:%s\n", c->name, i, module->shortId, candidate->longName);
            // Unbinding first lets the interface drop the old link before the new one is made. It
            // also means that a candidate refused by connectParameterPort leaves the port unbound,
            // not back on its old parameter.
            c->connectParameterPort(i, nullptr);
            c->connectParameterPort(i, candidate);
        }
        if (OX_ViewControl* child = c->getFirstChildControl()) child->reassignPorts(moduleId, true);
    }
}

int32_t OX_ViewControl::getNumPorts() { return numPorts; }

const OX_PortType* OX_ViewControl::getPortType(int32_t port) {
    return port >= 0 && port < numPorts ? ports[port].type : nullptr;
}

// The first match wins, and ports without a type are skipped. The result points into the port
// array, so it is only good as long as that array is.
OX_ControlPort* OX_ViewControl::findPortByName(const char* portName) {
    if (!portName) return nullptr;
    for (int32_t i = 0; i < numPorts; ++i)
        if (ports[i].type && std::strcmp(ports[i].type->name, portName) == 0) return &ports[i];
    return nullptr;
}

OX_ControlPort* OX_ViewControl::getPort(int32_t port) { return port >= 0 && port < numPorts ? &ports[port] : nullptr; }

// Passes the change up with this control as the sender, whatever control was given as the first
// argument. Without a parent it goes nowhere.
void OX_ViewControl::portChanged(OX_ViewControl*, int32_t what, void* data) {
    if (OX_ViewControl* p = getParentControl()) p->childChanged(this, what, data);
}

// The count decides whether setParameterValue sends listener messages at all, so each add needs
// exactly one matching removal.
void OX_ViewControl::changePortListenerCount(int32_t port, bool add) {
    if (port < 0 || port >= numPorts) return;
    ports[port].listenerCount += add ? 1 : -1;
}

// Asks the interface for the current value, unlike getPortCachedValue, which returns what this
// port last stored. The two can differ while a change is on its way.
const void* OX_ViewControl::getPortValue(int32_t port) {
    if (port < 0 || port >= numPorts || !ports[port].parameter) return nullptr;
    OX_View_Interface* vi = viewInterface();
    return vi ? vi->getParameterValue(ports[port].parameter->ParamID) : nullptr;
}

// Returns the port's own storage, not a copy, so writing through the pointer changes what getValue
// returns. Unbound ports and kinds that are not cached give null.
void* OX_ViewControl::getPortCachedValue(int32_t port) {
    if (port < 0 || port >= numPorts || !isCachedKind(ports[port].parameter)) return nullptr;
    return ports[port].cachedBytes;
}

// ---------------------------------------------------------------------------
// Values

void OX_ViewControl::setParameterValue(int32_t port, const void* value) {
    if (port < 0 || port >= numPorts) return;
    OX_ControlPort& p = ports[port];
    bool same = false;
    if (value && isCachedKind(p.parameter)) {
        // Compares raw bytes, which works for integers and floats alike but treats 0.0 and -0.0 as
        // different. Until cachedSet is true nothing counts as the same, so the first value is
        // drawn even if it happens to equal the initial bytes.
        same = p.cachedSet && std::memcmp(p.cachedBytes, value, 4) == 0;
        std::memcpy(p.cachedBytes, value, 4);
        p.cachedSet = true;
    }
    // Sent after the cache is updated, so a listener that reads this port back gets the new value.
    // It goes out even when the value is unchanged; only the redraw below can be skipped.
    if (p.listenerCount != 0) send(kControlMask, kMsgListenerValue, port, const_cast<void*>(value));
    // A refresh of every control (a preset load) sends each its value again:
    // one that shows the value it is given draws nothing new. Elsewhere a
    // set may come with other changes of the control's look.
    if (same) {
        const OX_View_Interface* vi = viewInterface();
        if (vi && vi->isRefreshingControls()) return;
    }
    redraw();
}

// Path of a value set from the control's side: it is stored as given, put through the curve, sent
// to the interface and stored again in its final form. Complex values skip the curve, as they are
// not single floats.
void OX_ViewControl::ParameterValueSet(int32_t port, const void* value) {
    if (port < 0 || port >= numPorts) return;
    setParameterValue(port, value);
    const OX_parameter* parameter = ports[port].parameter;
    if (!parameter) return;
    if (portKindOf(parameter) == ParamInfo::kComplex) {
        sendParameterValue(port, value);
        setParameterValue(port, value);
        return;
    }
    // A null value counts as 0, which skewValue then clamps into the parameter's range.
    const float v = skewValue(port, 0, value ? *static_cast<const float*>(value) : 0.0f);
    sendParameterValue(port, &v);
    setParameterValue(port, &v);
}

void OX_ViewControl::sendParameterValue(int32_t port, const void* value) {
    if (port < 0 || port >= numPorts || !ports[port].parameter) return;
    // A value a context menu's press sets opens its gesture first.
    if (mouseHeld && viewMan) viewMan->openDeferredGesture(this, ports[port].parameter);
    // The interface must have the value before displayParameterValue runs, because the status text
    // is usually fetched by parameter id and would otherwise show the previous value.
    if (OX_View_Interface* vi = viewInterface()) vi->view_setParameter(ports[port].parameter->ParamID, value);
    displayParameterValue(port, value);
}

// Maps a value through the parameter's curve within its range; direction 0 applies the curve and
// any other direction undoes it, apart from rounding. With range 0 to 100 and curvation 0.25,
// direction 0 turns 50 into 25, and direction 1 turns 25 back into 50.
float OX_ViewControl::skewValue(int32_t port, int32_t direction, float value) {
    if (port < 0 || port >= numPorts || !ports[port].parameter) return value;
    const OX_parameter* p = ports[port].parameter;
    const float minimum = p->minValue, maximum = p->maxValue;
    float r = minimum;
    // An empty range would divide by zero below, so it yields the minimum.
    if (maximum != minimum) {
        // Curve magnitudes of 0 and 1 have no finite tension: keep inside.
        float a = std::fabs(p->curvation);
        // The negated comparison also catches NaN, which a plain "less than" would let through.
        // The same form is used for t below.
        if (!(a >= 0.001f)) a = 0.001f;
        if (a > 0.999f) a = 0.999f;
        // Replacing k by 1 - k gives the exact inverse of f, which is how one formula serves both
        // directions.
        const float k = direction == 0 ? a : 1.0f - a;
        float t = (value - minimum) / (maximum - minimum);
        if (!(t >= 0.0f)) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
        // Keeps 0 at 0 and 1 at 1 for any k, and k = 0.5 gives a straight line. With k and x
        // inside their clamped ranges the divisor stays above zero.
        auto f = [k](float x) { return k * x / (k * x + (1.0f - k) * (1.0f - x)); };
        float s;
        // A negative curvation bends both halves of the range symmetrically about the middle. With
        // -0.25 and direction 0, t = 0.75 becomes 0.5 + 0.5 * f(0.5) = 0.625, and t = 0.25 becomes
        // 0.375.
        if (p->curvation >= 0.0f)
            s = f(t);
        else if (t > 0.5f)
            s = 0.5f + 0.5f * f(2.0f * t - 1.0f);
        else
            s = 0.5f - 0.5f * f(1.0f - 2.0f * t);
        r = minimum + s * (maximum - minimum);
    }
    const int32_t kind = portKindOf(p);
    // Kinds 0 and 5 take whole steps; halves go upwards, so 2.5 becomes 3 and -2.5 becomes -2.
    if (kind == 0 || kind == 5) r = std::floor(r + 0.5f);
    // Rounds to hundredths on the magnitude and restores the sign afterwards, so both signs round
    // alike: -1.237 gives 124.2, cut to 124, and returns -1.24.
    const float magnitude = std::fabs(r) * 100.0f + 0.49999997f;
    const float rounded = static_cast<float>(static_cast<int64_t>(magnitude)) * 0.01f;
    return r < 0.0f ? -rounded : rounded;
}

void OX_ViewControl::nameStatus(OX_ViewStatusInfo* info, const OX_parameter* parameter) {
    if (!info) return;
    OX_View_Interface* vi = viewInterface();
    // Without an interface or a parameter the owner is cleared, so the status does not keep the
    // module of an earlier control.
    info->owner = vi && parameter ? vi->getModuleInfo(parameter->moduleId) : nullptr;
    // A caption takes precedence over the parameter's long name, and the panel title is set only
    // along with a caption.
    if (caption.empty()) {
        info->setLabel(parameter ? parameter->longName : "");
        return;
    }
    info->setLabelString(caption);
    info->setTitle(panelTitle());
}

void OX_ViewControl::displayParameterValue(int32_t port, const void* value) {
    if (!ports || port < 0 || port >= numPorts || !ports[port].parameter || !viewMan) return;
    if (viewMan->isFullRefreshRequested()) return;
    OX_View_Interface* vi = viewInterface();
    if (!vi) return;
    const OX_ControlPort& p = ports[port];
    const OX_parameter* parameter = p.parameter;
    const bool fine = (getLastMouseModifiers() & 1) != 0;

    std::string text;
    bool haveText = false;
    // A port's own converter comes first and is used even for parameters that the flags in the
    // other branch would leave without text.
    if (p.valueToString) {
        // Port values are floats; a converter reads an integer parameter's
        // value as an int.
        const int32_t kind = portKindOf(parameter);
        int32_t whole = 0;
        // Rounds instead of truncating, so a float of 2.9999 is shown as 3. The converter gets a
        // pointer to this local, which must therefore stay in scope until convert returns.
        if (value && (kind == ParamInfo::kInteger || kind == 5))
            whole = static_cast<int32_t>(std::lround(*static_cast<const float*>(value)));
        const void* raw = value && (kind == ParamInfo::kInteger || kind == 5) ? static_cast<const void*>(&whole) : value;
        text = OX_ViewControl::formatValueString(p.valueToString->convert(vi, parameter, raw, 0));
        haveText = true;
    } else if (portKindOf(parameter) != ParamInfo::kComplex && !parameter->hasFlag(ParamInfo::kFlagNoUndo) &&
               !parameter->hasFlag2(ParamInfo::kFlag2NoValueText)) {
        // This text comes from the interface's current value, not from the value argument, so the
        // interface has to be updated before this call.
        text = OX_ViewControl::formatValueString(vi->getParameterValueText(parameter->ParamID, fine));
        haveText = true;
    }
    // With nothing to show, the status keeps its previous content.
    if (!haveText) return;

    OX_ViewStatusInfo* info = viewMan->getStatusInfo(0);
    if (!info) return;
    nameStatus(info, parameter);

    // Mode 0 shows the parameter's own unit, 1 both units and 2 the converted one. An absent or
    // unknown preference stays at 0.
    int32_t mode = 0;
    if (const char* pref = viewMan->getPreferenceValue("All", "Convert Units", 0)) {
        if (std::strcmp(pref, "display both") == 0) mode = 1;
        if (std::strcmp(pref, "converted only") == 0) mode = 2;
    }
    std::optional<std::string> converted;
    if (mode != 0 && parameter->altUnitCount > 0) {
        // Picks the smallest unit number, not the first listed: 7, 3, 5 gives 3. The loop is also
        // bounded by kMaxAltUnits, so a larger count does not read past that limit.
        int32_t unit = parameter->altUnitKinds[0];
        for (int32_t i = 1; i < parameter->altUnitCount && i < ParamInfo::kMaxAltUnits; ++i)
            if (parameter->altUnitKinds[i] < unit) unit = parameter->altUnitKinds[i];
        converted = OX_ViewControl::formatValueString(vi->getParameterValueTextInUnit(parameter->ParamID, unit, fine));
    }
    // In mode 2 a parameter without an alternative unit falls through to its plain text, so the
    // status is not left blank.
    if (mode == 1)
        info->setTextAndDisplayText(text, converted);
    else if (mode == 2 && converted)
        info->setValueTextString(*converted);
    else
        info->setValueTextString(text);
    viewMan->setStatusInfoState(0, 1);
}

float OX_ViewControl::getValue(int32_t port) {
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which is
    // above any port count.
    if (static_cast<uint32_t>(port) >= static_cast<uint32_t>(getNumPorts())) {
        OX_STD::print("OX_ViewControl::getValue( %d ) exceeds port in %s", port, name);
        OX_STD::printBacktrace();
        return 0.0f;
    }
    OX_ControlPort& p = ports[port];
    // A meter is refreshed here at each read. If the interface returns null, the last cached
    // reading is returned.
    if (p.parameter && p.parameter->kind == ParamInfo::kMeter) {
        if (const void* live = getPortValue(port)) std::memcpy(p.cachedBytes, live, 4);
    }
    return p.cachedFloat;
}

float OX_ViewControl::getMinValue(int32_t port) {
    if (static_cast<uint32_t>(port) >= static_cast<uint32_t>(getNumPorts())) {
        OX_STD::print("OX_ViewControl::getMinValue( %d ) exceeds port in %s", port, name);
        OX_STD::printBacktrace();
        return 0.0f;
    }
    // An unbound port reports 0 here and 1 from getMaxValue, so callers still get a range that is
    // not empty.
    return ports[port].parameter ? ports[port].parameter->minValue : 0.0f;
}

float OX_ViewControl::getMaxValue(int32_t port) {
    if (static_cast<uint32_t>(port) >= static_cast<uint32_t>(getNumPorts())) {
        OX_STD::print("OX_ViewControl::getMaxValue( %d ) exceeds port in %s", port, name);
        OX_STD::printBacktrace();
        return 0.0f;
    }
    return ports[port].parameter ? ports[port].parameter->maxValue : 1.0f;
}

const OX_parameter* OX_ViewControl::getParamInfo(int32_t port) {
    if (static_cast<uint32_t>(port) >= static_cast<uint32_t>(getNumPorts())) {
        OX_STD::print("OX_ViewControl::getParamInfo( %d ) exceeds port in %s", port, name);
        OX_STD::printBacktrace();
        return nullptr;
    }
    // Null is also the normal answer for an unbound port; only a bad index is logged.
    return ports[port].parameter;
}

// ---------------------------------------------------------------------------
// Listeners

int32_t OX_ViewControl::getNumListeners() { return numListeners; }

const OX_PortType* OX_ViewControl::getListenerDecl(int32_t slot) {
    return slot >= 0 && slot < numListeners && listenerDecls ? listenerDecls + slot : nullptr;
}

// Links a listener slot to a provider port, or clears it when the provider is null. The old
// provider loses one count before the new one gains one, so connecting the same provider again
// leaves its count unchanged.
void OX_ViewControl::connectListener(int32_t slot, OX_ControlPort* provider) {
    if (slot < 0 || slot >= numListeners) return;
    if (OX_ControlPort* old = listeners[slot]) {
        if (old->owner && old->type) old->owner->changePortListenerCount(old->type->index, false);
    }
    listeners[slot] = provider;
    if (provider && provider->owner && provider->type) provider->owner->changePortListenerCount(provider->type->index, true);
}

void OX_ViewControl::listenerValueChanged(int32_t, const void*) {}

// Returns the slot number that connectListener expects, or -1 if there is no such name.
int32_t OX_ViewControl::findListenerByName(const char* listenerName) {
    if (!listenerName || !listenerDecls) return -1;
    for (int32_t i = 0; i < numListeners; ++i)
        if (std::strcmp(listenerDecls[i].name, listenerName) == 0) return i;
    return -1;
}
