/*
 * Shows an integer or parameter-reference value as a name, a number or a scaled graphic, and lets
 * the user change it by click, drag, menu, wheel or drop. Connecting port 0 caches the range and
 * picks one text source, a name array or a shared label list, which drawing, status, menus, wheel
 * and drops then consult. Edits of the control's own parameter end in ParameterValueSet, while
 * values arriving through setParameterValue update the cached value and turn an attached pane to
 * the matching item. Port 1 feeds a meter that the timer polls. Menu actions find the control
 * again by instance id, so they do not hold a pointer to it.
 */
#include "OX_View/Controls/displays/OX_View_Display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "guihost/OX_Menu.h"
#include "OX_View/Controls/value/OX_ControlFace.h"
#include "OX_View/Controls/displays/OX_TextControls.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/object/OX_ValueLabelList.h"
#include "OrvexFrame/params/OX_ValueToString.h"

const char OX_View_Display::kTypeName[] = "Display";

namespace {

// Number of values the source mask has a bit for; wheelStep also bounds its masked walk with it.
constexpr int32_t kMaskValues = 128;

const int32_t kIntegerKinds[] = {0, 5};
const int32_t kMeterKinds[] = {3};
const int32_t kTargetKinds[] = {1};
// The ids are the port numbers used below: 0 carries the value, 1 the meter, 2 a target that
// findModTargetForDrop hands out. The count in each row has to match the length of its kind array.
const OX_PortType kPorts[] = {
    {0, "integer", 2, kIntegerKinds},
    {1, "meter", 1, kMeterKinds},
    {2, "target", 1, kTargetKinds},
};
// The order matters, as draw fetches the text colours by position: 2 for normal text, 3 for the
// inactive value.
const OX_String32 kColours[] = {"Background", "Border", "Text", "TextInactive"};
// Position 1 is the graphic that draw scales by the value; when it is set, no text is drawn.
const OX_String32 kGraphics[] = {"DisplayBackground", "DisplayValue"};
const OX_String32 kDragModeNames[] = {"auto", "force drag", "force menu", ""};

// Rounds halves upwards, also below zero: 2.5 gives 3 and -2.5 gives -2.
inline float nearest(float x) { return std::floor(x + 0.5f); }
// A null parameter yields -1, so callers can compare kinds without a null check of their own.
inline int32_t kindOf(const OX_parameter* p) { return p ? p->baseKind() : -1; }

}  // namespace

OX_View_Display::OX_View_Display(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Display::create;
    // The counts 3, 4 and 2 are the lengths of kPorts, kColours and kGraphics and have to change
    // together with them.
    initControl(0, 3, kPorts, 0, nullptr, 4, kColours, 2, kGraphics, false);
    wheelEditable = true;
}

OX_ViewControl* OX_View_Display::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_Display(owner, rect);
}

int32_t OX_View_Display::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The base class fills the first rows and the rows below continue from its count. They take
    // the addresses of this object's members, so the descriptors belong to this one control.
    int32_t n = OX_FontControl::getPropertyDescriptors(out);
    out[n++] = boolRow("Value Menu upside down", &valueMenuUpsideDown, false);
    out[n++] = boolRow("Sort Menu alphabetically", &sortMenuAlphabetically, false);
    out[n++] = intRow("normedMouseTravel", &normedMouseTravel, nullptr, 0, 100, 0, 1);
    out[n++] = intRow("inactiveValue", &inactiveValue, nullptr, -100, 100, 0, 1);
    out[n++] = boolRow("only On-Off Feedback", &onlyOnOffFeedback, false);
    out[n++] = intRow("Drag Mode", &dragMode, kDragModeNames, 0, 2, 0, 1);
    return n;
}

// ---------------------------------------------------------------------------
// Values

bool OX_View_Display::maskAllows(const OX_parameter* p, int32_t v) {
    if (!p || !p->sourceMaskSet) return true;
    // The mask covers 0..127; nothing outside it is allowed while it is in use.
    if (v < 0 || v >= kMaskValues) return false;
    // One bit per value, 32 to a word: value 37 is bit 5 of word 1.
    return (p->sourceMask[v / 32] >> (v % 32)) & 1u;
}

// Port 0 tries its text sources in a fixed order: the modulation list, the list named by the
// parameter, then names built from the parameter itself. A null parameter goes straight to the
// base class and leaves the cached range and names as they were.
void OX_View_Display::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    if (parameter && port == 1) {
        meterMinimum = parameter->minValue;
        meterMaximum = parameter->maxValue;
        meterValue = 0;
        // The meter value is not pushed to the control; timer() fetches it, so ticks have to be
        // switched on here.
        setWantsTimer(true);
    } else if (parameter && port == 0) {
        // Both text sources are dropped before the kind is tested, so a parameter that is not an
        // integer does not show the names of the one before it.
        valueNames.clear();
        valueLabelList = nullptr;
        if (kindOf(parameter) == ParamInfo::kInteger) {
            minimum = parameter->minValue;
            maximum = parameter->maxValue;
            defaultValue = parameter->defaultValue;
            bool listed = false;
            if (maximum > 5 && (parameter->flags & ParamInfo::kFlagModSource)) {
                valueLabelList = viewMan ? viewMan->findValueLabelList("ModulationMenu") : nullptr;
                dragMode = kForceMenu;
                listed = valueLabelList != nullptr;
            }
            if (!listed && parameter->hasFlag2(ParamInfo::kFlag2ListInUnit)) {
                // The parameter names its own list in its unit text.
                valueLabelList = viewMan ? viewMan->findValueLabelList(parameter->unitText) : nullptr;
                // Values from such a list are picked rather than dragged; this replaces a drag
                // mode set before the connection.
                dragMode = kForceMenu;
                listed = valueLabelList != nullptr;
            }
            // Names are built only when no label list was found, so valueNames and valueLabelList
            // are not filled together.
            if (!listed)
                if (OX_View_Interface* vi = viewInterface())
                    valueNames = OX_ValueToString::buildValueNameList(vi, *parameter, 0);
            // Building the list discards earlier replacements, so the stored ones go in again.
            // setProperty calls this too, which lets the property and the connection come in
            // either order.
            applyShownNames();
        }
    }
    OX_FontControl::connectParameterPort(port, parameter);
}

// Splits shownNames at '|' and overwrites the names by position; an empty piece keeps the
// original. "Off||High" replaces names 0 and 2 and leaves name 1 alone. Pieces beyond the last
// name are ignored.
void OX_View_Display::applyShownNames() {
    if (shownNames.empty() || valueNames.empty()) return;
    size_t i = 0, start = 0;
    while (i < valueNames.size() && start <= shownNames.size()) {
        const size_t bar = shownNames.find('|', start);
        const std::string name = shownNames.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!name.empty()) {
            // Clearing the whole buffer and copying at most its size less one leaves a terminating
            // zero, even when a long name is cut.
            valueNames[i].fill('\0');
            std::memcpy(valueNames[i].data(), name.data(), std::min(name.size(), valueNames[i].size() - 1));
        }
        ++i;
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
}

void* OX_View_Display::getAuxObject(bool) { return const_cast<OX_ValueLabelList*>(valueLabelList); }

// Turns the attached pane to an item. An index outside the pane or equal to the current item does
// nothing, so the message goes out on a real change only, and only if the caller asked for it.
void OX_View_Display::followPane(int32_t index, bool announce) {
    if (!clientPane) return;
    const int32_t n = clientPane->getNumItems();
    if (index < 0 || index >= n || index == clientPane->getCurrentItem()) return;
    clientPane->selectItem(index);
    if (announce) send(0, kMsgPaneFollowed, 0, nullptr);
}

void OX_View_Display::setParameterValue(int32_t port, const void* v) {
    OX_FontControl::setParameterValue(port, v);
    if (port != 0 || !v) return;
    value = *static_cast<const float*>(v);
    // The pane item is the distance from the minimum: with minimum 1, value 3 gives 2.5 after
    // adding the half, cut to item 2.
    followPane(static_cast<int32_t>(value - minimum + 0.5f), true);
}

// Looks the value up in whichever text source is in use; null means it has no name and valueText
// chooses the fallback. The result points into the list itself, so it must not be kept past a
// reconnection, which rebuilds the names.
const char* OX_View_Display::nameOf(float v) {
    const OX_parameter* p = mainParameter();
    if (!valueNames.empty()) {
        // Names are stored from the minimum upwards, so with minimum 1 the value 3 is entry 2.
        const float i = std::floor(v - minimum);
        if (p && i >= 0 && i < static_cast<float>(valueNames.size())) return valueNames[static_cast<size_t>(i)].data();
        return nullptr;
    }
    if (valueLabelList)
        if (const OX_ValueLabelList::Entry* e = valueLabelList->findByValue(static_cast<int32_t>(nearest(v))))
            return e->label.c_str();
    return nullptr;
}

std::string OX_View_Display::valueText() {
    const OX_parameter* p = mainParameter();
    if (!p) return {};
    if (!valueNames.empty() || valueLabelList) {
        if (const char* n = nameOf(value)) return n;
        // A value outside the names shows as its number.
        if (!valueNames.empty()) return std::to_string(static_cast<int32_t>(nearest(value)));
        // With a label list, a value without an entry shows as blank, not as a number.
        return {};
    }
    // Here the value is itself a parameter id, with -1 for no target. The text joins module and
    // parameter, as in "shortId: longName"; an id that does not resolve gives empty text.
    if (kindOf(p) == ParamInfo::kParamReference) {
        if (value == -1) return "none";
        OX_View_Interface* vi = viewInterface();
        const ParamInfo* target = vi ? vi->getParamInfo(static_cast<int32_t>(nearest(value)), false) : nullptr;
        const OX_ModuleTableEntry* module = target ? vi->getModuleInfo(target->moduleId) : nullptr;
        if (!target || !module) return {};
        return std::string(module->shortId) + ": " + target->longName;
    }
    return {};
}

// Fills the status display with name and value. Unlike valueText it falls back to a number for an
// integer without names, and to "none" for a reference that leads nowhere.
void OX_View_Display::publishStatus() {
    const OX_parameter* p = mainParameter();
    OX_ViewStatusInfo* info = viewMan ? viewMan->getStatusInfo(0) : nullptr;
    if (!p || !info) return;
    nameStatus(info, p);
    if (!valueNames.empty()) {
        const float i = nearest(value - p->minValue);
        info->setValueTextString(i >= 0 && i < static_cast<float>(valueNames.size())
                                     ? valueNames[static_cast<size_t>(i)].data()
                                     : std::to_string(static_cast<int32_t>(nearest(value))));
    } else if (valueLabelList) {
        // A value without a label leaves the value text untouched here.
        if (const auto* e = valueLabelList->findByValue(static_cast<int32_t>(nearest(value))))
            info->setValueTextString(e->label);
    } else if (kindOf(p) == ParamInfo::kParamReference) {
        const std::string t = valueText();
        info->setValueTextString(t.empty() ? "none" : t);
    } else {
        info->setValueTextString(std::to_string(static_cast<int32_t>(nearest(value))));
    }
    viewMan->setStatusInfoState(0, 1);
}

void OX_View_Display::ParameterValueSet(int32_t port, const void* v) {
    OX_FontControl::ParameterValueSet(port, v);
    // Comes after the base class has handled the change, because publishStatus reads the cached
    // value and not v.
    publishStatus();
}

// Asking has a side effect: it also publishes the status, so the display follows the pointer. A
// hidden parameter answers false and publishes nothing.
bool OX_View_Display::wantsMouseMoved() {
    const OX_parameter* p = mainParameter();
    if (!p) return true;
    if (p->flags & ParamInfo::kFlagHidden) return false;
    publishStatus();
    return true;
}

// Polls the meter and redraws on a change only, which keeps an idle meter from costing a redraw
// per tick. While the control is not shown the old value is kept, and the first tick after it
// reappears catches up.
void OX_View_Display::timer() {
    const OX_parameter* meter = getPort(1)->parameter;
    OX_View_Interface* vi = viewInterface();
    if (!meter || !vi || !isShown(true)) return;
    const float v = vi->getParameterValue(meter->ParamID, false);
    if (v != meterValue) {
        meterValue = v;
        redraw();
    }
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_Display::draw(OX_Context* context) {
    if (!context) return;
    // Leaves before the face is drawn, so at its default value the whole control disappears, not
    // just its text.
    if (invisibleDefault && nearest(value) == defaultValue) return;
    context->setFont(font);
    context->setFontSize(fontSize);
    const OX_Rect& r = bounds;
    drawControlFace(*this, context, 0, 0, 1);
    if (OX_Graphic* g = getGraphic(1)) {
        // Ranges of zero width stand at the start.
        auto fraction = [](float v, float lo, float hi) { return hi != lo ? (v - lo) / (hi - lo) : 0.0f; };
        // On-off feedback comes first, then a connected meter, then the control's own value. Value
        // 3 in a range of 1 to 5 gives a fraction of 0.5.
        float p;
        if (onlyOnOffFeedback)
            p = nearest(value) == defaultValue ? 0.0f : 1.0f;
        else if (getPort(1)->parameter)
            p = fraction(meterValue, meterMinimum, meterMaximum);
        else
            p = fraction(value, minimum, maximum);
        g->drawScaled(context, r, p);
        return;
    }
    // Without a value graphic, on-off feedback leaves the bare face.
    if (onlyOnOffFeedback) return;
    OX_Colour* text = getColour(2);
    if (value == static_cast<float>(inactiveValue) && getColour(3)) text = getColour(3);
    if (text)
        context->setColour(text);
    else
        context->setColourComponents(0x000000ffu);
    const std::string shown = valueText();
    if (shown.empty()) return;
    context->drawText(shown.c_str(), OX_Rect{r.x, r.y + vOffset, r.w, r.h}, alignment, vAlignment);
}

// ---------------------------------------------------------------------------
// Mouse and wheel

bool OX_View_Display::dragsValue() const {
    // In auto mode the width of the range decides: wider than kMenuRange drags, anything narrower
    // or equal opens the menu. The two forced modes override that.
    return (maximum - minimum > kMenuRange && dragMode == kAuto) || dragMode == kForceDrag;
}

// Tells beforehand whether mouseDown will end in the value menu. Its conditions mirror the
// branches there, so a change to one has to be made in the other.
bool OX_View_Display::pressOpensMenu(const vec2* at, uint32_t modifiers) {
    if (OX_ViewControl::pressOpensMenu(at, modifiers)) return true;
    const OX_parameter* p = mainParameter();
    if (!p || !at || p->minValue == p->maxValue) return false;
    return kindOf(p) == ParamInfo::kInteger && !iterate && !dragsValue();
}

// The order of the branches sets their priority: Control opens a context menu, a reference starts
// a beam, then an integer steps, drags or opens its menu. A range of a single value offers nothing
// to choose and is refused at the start.
bool OX_View_Display::mouseDown(const vec2* at, uint32_t modifiers) {
    const OX_parameter* p = mainParameter();
    if (!p || !at || p->minValue == p->maxValue) return false;
    const int32_t kind = kindOf(p);
    if (modifiers & kModControl) {
        if (kind == ParamInfo::kInteger) return performContextMenu_Value(*at, modifiers);
        if (kind == ParamInfo::kParamReference) return performContextMenu_Parameter(*at, modifiers);
        return false;
    }
    if (kind == ParamInfo::kParamReference) return startBeam(*at);
    if (kind != ParamInfo::kInteger) return false;
    if (iterate) {
        float v = value + 1;
        // Steps past the maximum wrap round: with a range of 0 to 5, a press at 5 reaches 6 and
        // goes back to 0.
        if (v > p->maxValue) v = p->minValue;
        ParameterValueSet(0, &v);
        return true;
    }
    if (dragsValue()) {
        point = *at;
        // mouseUp leaves this set, and doubleClick relies on it to tell that the press belonged to
        // a dragging control.
        dragActive = true;
        return true;
    }
    if (!viewMan) return false;
    OX_Menu::Menu menu(viewMan, 0);
    addValueMenu(&menu);
    viewMan->popupMenu(*at, static_cast<int32_t>(modifiers), &menu);
    return false;
}

// Serves three gestures in turn: moving a beam, dragging the value, and, in iterate mode,
// spreading the value to neighbouring controls.
void OX_View_Display::mouseDrag(const vec2* at) {
    const OX_parameter* p = mainParameter();
    if (!at || !p) return;
    if (beamActive) {
        moveBeam(*at);
        return;
    }
    if (dragActive) {
        float d = at->y - point.y;
        if (normedMouseTravel != 0) {
            OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
            const float h = root ? root->getRect()->h : 0.0f;
            if (h <= 0) return;
            // normedMouseTravel is the percentage of the root control's height that covers the
            // full range. With 50, a height of 800 and a range of 0 to 100, the full range takes
            // 400 pixels, so 40 pixels change the value by 10.
            d = d / (static_cast<float>(normedMouseTravel) / 100.0f * h) * (maximum - minimum);
        }
        // The reference point stays put until the change reaches a whole unit, so slow movements
        // add up instead of being lost.
        if (std::fabs(d) < 1) return;
        point = *at;
        // y grows downwards, so subtracting makes an upward drag raise the value.
        float v = value - d;
        if (v < minimum) v = minimum;
        if (v > maximum) v = maximum;
        ParameterValueSet(0, &v);
        return;
    }
    if (!iterate) return;
    OX_ViewControl* parent = getParentControl();
    OX_ViewControl* hit = parent ? parent->getControlInPoint(at, false, nullptr) : nullptr;
    // Only a sibling of exactly the same size qualifies, and the control itself is skipped.
    // Together with the test below for equal range and equal first letter of the short name, this
    // limits the stroke to a group of like controls.
    if (!hit || hit == this || hit->getParentControl() != parent || hit->getRect()->w != bounds.w ||
        hit->getRect()->h != bounds.h || hit->getNumPorts() < 1)
        return;
    const OX_parameter* other = hit->getPort(0) ? hit->getPort(0)->parameter : nullptr;
    if (!other || other->minValue != p->minValue || other->maxValue != p->maxValue ||
        other->shortName[0] != p->shortName[0])
        return;
    const float v = value;
    hit->ParameterValueSet(0, &v);
}

void OX_View_Display::mouseUp(const vec2*) {
    if (beamActive) endBeam();
}

// In iterate mode this steps once more, with the same wrap as a press; on a control that drags it
// restores the default value.
void OX_View_Display::doubleClick(const vec2*, uint32_t) {
    const OX_parameter* p = mainParameter();
    if (!p || kindOf(p) != ParamInfo::kInteger) return;
    if (iterate) {
        value += 1;
        if (value > p->maxValue) value = p->minValue;
        const float v = nearest(value);
        ParameterValueSet(0, &v);
    }
    if (dragActive) {
        const float v = nearest(p->defaultValue);
        ParameterValueSet(0, &v);
    }
}

void OX_View_Display::mouseWheel(int32_t amount, uint32_t) {
    const OX_parameter* p = mainParameter();
    if (!p) return;
    // The entry is made before the value changes, and holding the group stops further wheel steps
    // from adding their own, so one undo takes back the whole run.
    if (viewMan && !viewMan->isUndoGroupHeld()) {
        viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
        viewMan->setUndoGroupHeld(true);
    }
    if (kindOf(p) != ParamInfo::kInteger || (p->flags & ParamInfo::kFlagCommand)) return;
    float v = 0;
    if (wheelStep(p, valueLabelList, value, amount, &v) && v != value) ParameterValueSet(0, &v);
}

// Works out the value one wheel step away without changing anything. False means there is nowhere
// to go, and then *out is left alone.
bool OX_View_Display::wheelStep(const OX_parameter* p, const OX_ValueLabelList* list, float current, int32_t amount,
                                float* out) {
    if (!p || !out) return false;
    const auto lo = static_cast<int32_t>(p->minValue), hi = static_cast<int32_t>(p->maxValue);
    const auto c = static_cast<int32_t>(nearest(current));
    int32_t accepted = c;
    if (list) {
        // A current value that is not in the list gives null, so the loop does not run and the
        // step is refused.
        const OX_ValueLabelList::Entry* e = list->findByValue(c);
        bool found = false;
        for (int32_t steps = 0; e && !found; ++steps) {
            e = amount > 0 ? list->nextSelectable(e->value) : list->previousSelectable(e->value);
            if (!e) break;
            // Entries outside the range are passed over for the first hi - lo steps. After that
            // the range test is waived, and the clamp at the end pulls the result back into the
            // range; the mask still applies.
            const bool inRange = steps >= hi - lo || (e->value >= lo && e->value <= hi);
            found = inRange && maskAllows(p, e->value);
            if (found) accepted = e->value;
        }
        if (!found) return false;
    } else {
        const int32_t s = amount > 0 ? 1 : amount < 0 ? -1 : 0;
        if (s == 0) return false;
        accepted = c + s;
        if (p->sourceMaskSet) {
            // The walk stays inside the range and the mask's 0..127.
            const int32_t first = std::max(lo, 0), last = std::min(hi, kMaskValues - 1);
            // Walks over masked values in the direction of the wheel: from 4 upwards with 5 and 6
            // masked it lands on 7. Reaching either end without an allowed value refuses the step.
            while (!maskAllows(p, accepted)) {
                if (accepted <= first || accepted >= last) return false;
                accepted += s;
            }
        }
    }
    float v = static_cast<float>(accepted);
    // A plain step past the end is clamped too: at maximum 10 the step to 11 becomes 10, which
    // mouseWheel then drops as no change.
    if (v < static_cast<float>(lo)) v = static_cast<float>(lo);
    if (v > static_cast<float>(hi)) v = static_cast<float>(hi);
    *out = v;
    return true;
}

// ---------------------------------------------------------------------------
// Menus

void OX_View_Display::addValueMenu(OX_Menu::Menu* menu) {
    const OX_parameter* p = mainParameter();
    if (!p || !menu || !viewMan) return;
    const auto c = static_cast<int32_t>(nearest(value));
    const bool command = (p->flags & ParamInfo::kFlagCommand) != 0;
    const int32_t instance = getInstanceId();
    OX_ViewMan* vm = viewMan;
    auto add = [&](const std::string& title, int32_t v, int32_t index) {
        // Captures the instance id, so an action that runs after the control has gone finds
        // nothing and does nothing. The view manager is captured as a plain pointer and has to
        // outlive the action.
        OX_Menu::Action* a = menu->addActionNoData(title, true, [vm, instance, index] {
            if (auto* d = dynamic_cast<OX_View_Display*>(vm->findControlByInstanceId(instance))) d->setMenuValue(index);
        });
        a->setCheckable();
        // A command has no lasting state to show, so none of its items is checked.
        a->setChecked(v == c && !command);
    };
    const auto lo = static_cast<int32_t>(p->minValue), hi = static_cast<int32_t>(p->maxValue);
    if (!valueNames.empty()) {
        for (int32_t k = 0; k <= hi - lo; ++k) {
            // Reversing changes the order of the items but not their meaning: for 1 to 3 the
            // values run 3, 2, 1 with indexes 2, 1, 0.
            const int32_t v = valueMenuUpsideDown ? hi - k : lo + k;
            const int32_t i = v - lo;
            if (i < 0 || i >= static_cast<int32_t>(valueNames.size())) continue;
            const char* n = valueNames[static_cast<size_t>(i)].data();
            if (std::strcmp(n, "#hidden") == 0 || !maskAllows(p, v)) continue;
            add(n, v, i);
        }
    }
    if (valueLabelList) {
        for (const OX_ValueLabelList::Entry& e : valueLabelList->getEntries()) {
            if (e.label == "#hidden") continue;
            if (e.label == "-") {
                menu->addSeparator();
                continue;
            }
            // The label "default" stands for the parameter's own default, whatever value the entry
            // holds.
            const int32_t v = e.label == "default" ? static_cast<int32_t>(p->defaultValue) : e.value;
            if (!maskAllows(p, v) || static_cast<float>(v) < p->minValue || static_cast<float>(v) > p->maxValue)
                continue;
            add(e.label, v, v - lo);
        }
    }
}

bool OX_View_Display::performContextMenu_Value(const vec2& at, uint32_t modifiers) {
    if (!viewMan) return false;
    OX_Menu::Menu menu(viewMan, 0);
    // In iterate mode a press steps instead of opening the value menu, so the values are offered
    // here whatever the range. Otherwise only ranges below 40 are listed, which keeps the menu
    // short.
    if (iterate || maximum - minimum < 40) {
        addValueMenu(&menu);
        menu.addSeparator();
    }
    fillMenuInfo(&menu);
    viewMan->popupMenu(at, static_cast<int32_t>(modifiers), &menu);
    return false;
}

// Takes an index counted from the minimum: with minimum -12, index 15 sets 3. Another parameter
// than the control's own is set directly through the interface, leaving this control's value
// untouched.
void OX_View_Display::setMenuValue(int32_t index, const OX_parameter* alien) {
    const OX_parameter* p = mainParameter();
    if (!p) return;
    if (alien && alien != p) {
        OX_STD::print("Display sets alien parameter!");
        const float a = static_cast<float>(index) + alien->minValue;
        if (kindOf(alien) == ParamInfo::kComplex) {
            OX_STD::print("ALERT! InfoDisplay sets value for unknown parameter (nullptr or complex)");
            return;
        }
        OX_STD::print("InfoDisplay sets alien parameter value %d for %s", static_cast<int32_t>(a), alien->longName);
        if (OX_View_Interface* vi = viewInterface()) vi->view_setParameter(alien->ParamID, &a);
        redraw();
        return;
    }
    float v = static_cast<float>(index);
    if (kindOf(p) == ParamInfo::kInteger) v += p->minValue;
    // References use the index as the id, without adding a minimum. handleMenuItem has already
    // turned 0xffff into -1, which enters this branch as well and stays -1.
    if (kindOf(p) == ParamInfo::kParamReference && (index == 0xffff || index <= 0)) {
        // "not assigned" and the unassign item: the slot's options go back too.
        if (index == 0xffff) v = -1;
        defaultAlienParameters();
    }
    v = nearest(v);
    // Choosing the current value again sends nothing, except for a command, which has to act on
    // every choice.
    if (v != value || (p->flags & ParamInfo::kFlagCommand)) ParameterValueSet(0, &v);
    followPane(index, false);
}

bool OX_View_Display::handleMenuItem(const vec2* at, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (entry) {
        const int32_t kind = entry->id & 0xffff;
        // The id holds the kind in its low 16 bits and the argument in the high 16. Shifting as
        // unsigned keeps 0xffff at 65535 instead of extending the sign to -1, which the test below
        // depends on.
        const auto argument = static_cast<int32_t>(static_cast<uint32_t>(entry->id) >> 16);
        if (tag == 0 && kind == 27) {
            setMenuValue(argument == 0xffff ? -1 : argument);
            return true;
        }
        if (tag == kEditMenuTag && kind == 5 && (argument == 1 || argument == 2)) {
            if (argument == 1)
                iterate = !iterate;
            else
                invisibleDefault = !invisibleDefault;
            redraw();
            return true;
        }
        if (tag == kEditMenuTag && kind == 16) {
            clientPane = static_cast<OX_ViewControl*>(entry->userData);
            redraw();
            return true;
        }
    }
    return OX_FontControl::handleMenuItem(at, tag, index, entryData);
}

// With topLevel the menu is begun, filled and shown here; without it the rows are only appended to
// a menu the caller has begun. The base class is called with false for that reason.
bool OX_View_Display::performEditMenu(const vec2* at, bool topLevel) {
    if (!viewMan) return false;
    if (topLevel) {
        beginEditMenu(at);
    }
    OX_FontControl::performEditMenu(at, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    int32_t panes = viewMan->addSubMenu(0, "Attach Pane", nullptr, false);
    send(kControlMask, kMsgListPagedContainers, panes, clientPane);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    addOptionRows(viewMan, iterate, invisibleDefault);
    if (topLevel) return viewMan->popupItemMenu() != 0;
    return true;
}

void OX_View_Display::addEditMenuItems(OX_Menu::Menu* menu, const vec2* at, uint32_t modifiers) {
    OX_FontControl::addEditMenuItems(menu, at, modifiers);
    if (!menu || !viewMan) return;
    menu->addSeparator();
    OX_View_Pane::addAttachMenu(this, menu, reinterpret_cast<OX_View_Pane**>(&clientPane));
    menu->addSeparator();
    // The shared helper does not know the control's class, so this function hands it pointers to
    // the two flags, or a null pair if the control is no display.
    addOptionActions(menu, viewMan, getInstanceId(), iterate, invisibleDefault, [](OX_ViewControl* c) {
        auto* d = dynamic_cast<OX_View_Display*>(c);
        return d ? std::pair<bool*, bool*>{&d->iterate, &d->invisibleDefault} : std::pair<bool*, bool*>{};
    });
}

void OX_View_Display::addOptionRows(OX_ViewMan* vm, bool iterate, bool invisibleDefault) {
    // The ids are argument * 65536 + 5, which handleMenuItem takes apart again: argument 1 toggles
    // iterate, argument 2 invisibleDefault.
    vm->addMenuItem(0, 1 * 65536 + 5, "iterate", nullptr, iterate ? 0x60000 : 0x20000, nullptr);
    vm->addMenuItem(0, 2 * 65536 + 5, "invisible Default", nullptr, invisibleDefault ? 0x60000 : 0x20000, nullptr);
}

void OX_View_Display::addOptionActions(OX_Menu::Menu* menu, OX_ViewMan* vm, int32_t instance, bool iterate,
                                       bool invisibleDefault, OptionFlags flagsOf) {
    for (int32_t which : {1, 2}) {
        OX_Menu::Action* a =
            menu->addActionNoData(which == 1 ? "iterate" : "invisible Default", true, [vm, instance, which, flagsOf] {
                // The control and its flags are looked up when the item is chosen, so a control
                // deleted in the meantime ends in a null flag and no change.
                OX_ViewControl* c = vm->findControlByInstanceId(instance);
                const std::pair<bool*, bool*> flags = c ? flagsOf(c) : std::pair<bool*, bool*>{};
                bool* flag = which == 1 ? flags.first : flags.second;
                if (!flag) return;
                *flag = !*flag;
                c->redraw();
            });
        a->setCheckable();
        a->setChecked(which == 1 ? iterate : invisibleDefault);
    }
}

// ---------------------------------------------------------------------------
// Drops

int32_t OX_View_Display::findDropValue(int32_t kind, const char* dropName, void* info) {
    const OX_parameter* p = mainParameter();
    OX_View_Interface* vi = viewInterface();
    if (!p || !vi || (valueNames.empty() && !valueLabelList)) return kNoDropValue;
    std::string wanted;
    if (kind == 0 && dropName) {
        // A modulation source leaves drops by name to the base class.
        if (p->flags & ParamInfo::kFlagModSource) return kNoDropValue;
        wanted = dropName;
    } else if (kind == 4 && info) {
        const auto* ref = static_cast<const ParamInfo*>(info);
        const OX_ModuleTableEntry* module = vi->getModuleInfo(ref->moduleId);
        if (!module) return kNoDropValue;
        // Joined without a space, unlike the text valueText shows; this form is compared with
        // abbreviations and names.
        wanted = std::string(module->shortId) + ":" + ref->shortName;
    } else {
        return kNoDropValue;
    }
    const auto lo = static_cast<int32_t>(p->minValue);
    const auto span = static_cast<int32_t>(p->maxValue - p->minValue);
    if (valueLabelList) {
        if (const auto* e = valueLabelList->findByAbbreviation(wanted.c_str())) return e->value;
        if (kind != 0) return kNoDropValue;
        for (int32_t i = 0; i <= span; ++i) {
            const OX_ValueString t = vi->valueToText(p->ParamID, OX_ParamValue::fromFloat(p->minValue + i), 0);
            // Matching the formatted text is not enough: the value must also have an entry in the
            // list, or the control could not show it.
            if (wanted == t.value && valueLabelList->findByValue(lo + i)) return lo + i;
        }
        return kNoDropValue;
    }
    // Compares with the names as shown, so a name replaced through shownNames matches by its new
    // text.
    for (int32_t i = 0; i <= span && i < static_cast<int32_t>(valueNames.size()); ++i)
        if (wanted == valueNames[static_cast<size_t>(i)].data()) return lo + i;
    return kNoDropValue;
}

bool OX_View_Display::canAcceptSourceDrop(int32_t kind, const char* dropName, void* info) {
    return OX_FontControl::canAcceptSourceDrop(kind, dropName, info) ||
           findDropValue(kind, dropName, info) != kNoDropValue;
}

void OX_View_Display::applySourceDrop(int32_t kind, const char* dropName, void* info) {
    const int32_t v = findDropValue(kind, dropName, info);
    if (v == kNoDropValue) {
        OX_FontControl::applySourceDrop(kind, dropName, info);
        return;
    }
    const auto f = static_cast<float>(v);
    ParameterValueSet(0, &f);
}

const OX_parameter* OX_View_Display::findModTargetForDrop(int32_t kind, const char* dropName, void* info) {
    // A drop of kind 1 without name or info goes to the parameter on the target port, if one is
    // connected; other drops are left to the base class.
    if (kind == 1 && !dropName && !info && getPort(2)->parameter) return getPort(2)->parameter;
    return OX_FontControl::findModTargetForDrop(kind, dropName, info);
}

// ---------------------------------------------------------------------------
// Script, style, messages

intptr_t OX_View_Display::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // The attached pane went away: forget it.
    if (message == kMsgControlDeleted && sender && sender == clientPane) clientPane = nullptr;
    // Likewise for the control a beam points at, which may be deleted while the beam is active.
    if (message == kMsgControlDeleted && sender && sender == beamTarget) beamTarget = nullptr;
    return OX_FontControl::receive(sender, message, argument, data);
}

// Copies behaviour flags only; the attached pane, replaced names, mouse travel and inactive value
// are not copied here.
void OX_View_Display::copyStyleTo(OX_ViewControl* other) {
    OX_FontControl::copyStyleTo(other);
    auto* d = dynamic_cast<OX_View_Display*>(other);
    if (!d) return;
    d->iterate = iterate;
    d->dragMode = dragMode;
    d->invisibleDefault = invisibleDefault;
    d->valueMenuUpsideDown = valueMenuUpsideDown;
    d->sortMenuAlphabetically = sortMenuAlphabetically;
    d->onlyOnOffFeedback = onlyOnOffFeedback;
}

// Writes settings that differ from their off or empty state, so a missing line means the default.
// For iterate and invisibleDefault, setProperty goes by the presence of the line and not its
// value.
void OX_View_Display::outputProperties(FILE* file) {
    OX_FontControl::outputProperties(file);
    if (!file) return;
    if (clientPane)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='1' value='%s'", name, clientPane->getName());
    if (iterate) std::fprintf(file, "\nPROPERTY control='%s' name='iterate' id='1' value='yes'", name);
    if (invisibleDefault) std::fprintf(file, "\nPROPERTY control='%s' name='invisibleDefault' id='1' value='yes'", name);
    if (normedMouseTravel != 0)
        std::fprintf(file, "\nPROPERTY control='%s' name='normedMouseTravel' id='0' value='%i'", name,
                     normedMouseTravel);
    if (!shownNames.empty())
        std::fprintf(file, "\nPROPERTY control='%s' name='valueNames' id='0' value='%s'", name, shownNames.c_str());
}

void OX_View_Display::setProperty(const char* propertyName, int32_t id, const char* v) {
    OX_FontControl::setProperty(propertyName, id, v);
    if (!propertyName || !v) return;
    const auto is = [propertyName](const char* n) { return std::strcmp(propertyName, n) == 0; };
    if (is("clientpane")) {
        OX_GuiObject* root = viewMan ? static_cast<OX_GuiObject*>(viewMan->getRootControl()) : nullptr;
        OX_GuiObject* found = root ? OX_GuiObject::findSiblingByName(root, v) : nullptr;
        // The lookup returns a general GUI object, so the control flag is checked before the cast;
        // anything else counts as not found.
        clientPane = found && (found->getFlags() & kControlMask) ? static_cast<OX_ViewControl*>(found) : nullptr;
        if (!clientPane) {
            OX_STD::print("WOOOPS... %s wants clientpane %s, but it doesn't exist...", name, v);
        } else if (mainParameter()) {
            // Brings the new pane in line with the current value at once. Without a parameter
            // there is no value yet, and setParameterValue does it later.
            followPane(static_cast<int32_t>(value - minimum + 0.5f), false);
        }
    } else if (is("valueNames")) {
        // Kept as well as applied, because the names may not exist yet; connecting a parameter
        // applies the text again.
        shownNames = v;
        applyShownNames();
    } else if (is("iterate")) {
        iterate = true;
    } else if (is("forceDrag")) {
        dragMode = kForceDrag;
    } else if (is("invisibleDefault")) {
        invisibleDefault = true;
    } else if (OX_TextControls::readFontAlias(*this, propertyName, v)) {
        // taken into the font settings
    } else if (is("normedMouseTravel")) {
        // Text that is not a number gives 0, which turns the scaling off, so one pixel then counts
        // as one unit.
        normedMouseTravel = std::atoi(v);
    }
}
