/*
 * Turns drags, wheel notches, double clicks and menu picks into values of one parameter, and draws
 * the current one by placing graphics between two frame positions. Edits leave through
 * ParameterValueSet on port 0, mostly by way of setTo, and carry floats that may still have a
 * fraction. The value comes back through setParameterValue, the one place here that rounds it and
 * writes `value`. connectParameterPort supplies the range and the value names; before that the
 * range is 0 to 100 and there are no names. A drag depends on the start point and start value that
 * mouseDown recorded.
 */
#include "OX_View/Controls/value/OX_View_KnobInt.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "OX_View/Controls/displays/OX_View_Label.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_SharedTables.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_ValueToString.h"

const char OX_View_KnobInt::kTypeName[] = "Rotary Switch";

namespace {

constexpr int32_t kMsgCollectLinkTargets = 191;

const int32_t kKnobIntValueKinds[] = {0, 2};
const int32_t kKnobIntTargetKinds[] = {1, 0};
const OX_PortType kKnobIntPorts[] = {
    {0, "Knob Value", 2, kKnobIntValueKinds},
    {1, "Mod Target", 2, kKnobIntTargetKinds},
};
// draw() picks these by index, so the order matters: 0 is drawn at a fixed position, 1 and 2
// follow the value.
const OX_String32 kKnobIntGraphics[] = {"KnobBackground", "KnobForeGround", "KnobForePointer"};

}  // namespace

OX_View_KnobInt::OX_View_KnobInt(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_KnobInt::create;
    // The 2 and the 3 are the lengths of the port and graphic tables above and have to change with
    // them.
    initControl(0, 2, kKnobIntPorts, 0, nullptr, 0, nullptr, 3, kKnobIntGraphics, false);
    wheelEditable = true;
}

OX_ViewControl* OX_View_KnobInt::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_KnobInt(owner, rect);
}

// The caller must supply room for six rows, since the size of `out` isn't checked here. The rows
// are given the addresses of this control's own fields.
int32_t OX_View_KnobInt::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    int32_t n = 0;
    out[n++] = intRow("foreGroundBlend", &foreGroundBlend, blendModeNames, 0, 12, 0, 1);
    out[n++] = intRow("pointerBlend", &pointerBlend, blendModeNames, 0, 12, 0, 0.01f);
    out[n++] = intRow("constSteps", &constSteps, nullptr, 0, 1, 1, 1);
    out[n++] = intRow("stepSize", &stepSize, nullptr, 1, 400, kDefaultStepSize, 1);
    out[n++] = floatRow("angleValue1", &angleValue1, 0, 100, 0, 0.5f);
    out[n++] = floatRow("angleValueN", &angleValueN, 0, 100, 100, 0.5f);
    return n;
}

void OX_View_KnobInt::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // Only an integer parameter on port 0 replaces the range and the names. With null or another
    // kind of parameter, the earlier ones stay in place.
    if (port == 0 && parameter && parameter->baseKind() == ParamInfo::kInteger) {
        minimum = static_cast<int32_t>(parameter->minValue);
        maximum = static_cast<int32_t>(parameter->maxValue);
        defaultValue = static_cast<int32_t>(parameter->defaultValue);
        if (const OX_ValueToString::Converter* names = getPort(0) ? getPort(0)->valueToString : nullptr) {
            // The port's own converter names the values (the GUI size step's sizes).
            valueNames.clear();
            // The name of v ends up at index v - minimum: with a range of 3 to 6, the name of 5 is
            // at index 2. The cap bounds the work for very wide ranges; values beyond it have no
            // name and showStatus prints them as numbers.
            for (int32_t v = minimum; v <= maximum && valueNames.size() < 4096; ++v) {
                std::array<char, 32> name{};
                const std::string text =
                    OX_ViewControl::formatValueString(names->convert(viewInterface(), parameter, &v, 0));
                // Names longer than 31 characters are cut, and the entry stays terminated.
                std::snprintf(name.data(), name.size(), "%s", text.c_str());
                valueNames.push_back(name);
            }
        } else if (OX_View_Interface* vi = viewInterface()) {
            valueNames = OX_ValueToString::buildValueNameList(vi, *parameter, 0);
        }
    }
    // Called after the range and names are set, so whatever the base class does on connecting
    // already finds the new ones.
    OX_ViewControl::connectParameterPort(port, parameter);
}

void OX_View_KnobInt::setParameterValue(int32_t port, const void* v) {
    if (port != 0) return;
    // The base class takes the value first, then the port's own copy is read back. The incoming
    // pointer serves only when the port has none, and if both are null `value` keeps its old
    // number.
    OX_ViewControl::setParameterValue(port, v);
    const void* engine = getPortValue(0);
    if (!engine) engine = v;
    // Adding one half before floor rounds to the nearest whole number, with halves going up: 2.6
    // gives 3 and -1.5 gives -1.
    if (engine) value = static_cast<int32_t>(std::floor(skewValue(0, 1, *static_cast<const float*>(engine)) + 0.5f));
}

void OX_View_KnobInt::showStatus(float v) {
    const OX_parameter* p = getPort(0) ? getPort(0)->parameter : nullptr;
    OX_ViewStatusInfo* info = viewMan ? viewMan->getStatusInfo(0) : nullptr;
    if (!p || !info) return;
    nameStatus(info, p);
    // Names are counted from the parameter's minimum, so with a minimum of 10 the value 12 uses
    // entry 2. Outside the list the rounded number is shown instead.
    const auto i = static_cast<int64_t>(std::floor(v - p->minValue + 0.5f));
    if (i >= 0 && i < static_cast<int64_t>(valueNames.size())) {
        info->setValueTextString(valueNames[static_cast<size_t>(i)].data());
    } else {
        char text[24];
        std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(std::floor(v + 0.5f)));
        info->setValueTextString(text);
    }
    viewMan->setStatusInfoState(0, 1);
}

// The status text is made from the value passed in, not from `value`, so a drag shows the value
// being asked for. A null pointer skips the status.
void OX_View_KnobInt::ParameterValueSet(int32_t port, const void* v) {
    OX_ViewControl::ParameterValueSet(port, v);
    if (port == 0 && getPort(0)->parameter && v) showStatus(*static_cast<const float*>(v));
}

// Being asked also refreshes the status text with the current value. Only a parameter flagged
// hidden gives false; with no parameter the answer is true and the status stays untouched.
bool OX_View_KnobInt::wantsMouseMoved() {
    const OX_parameter* p = getPort(0)->parameter;
    if (!p) return true;
    if (p->flags & ParamInfo::kFlagHidden) return false;
    showStatus(static_cast<float>(value));
    return true;
}

// Maps the value linearly onto the two angle settings, which are percentages. With a range of 0 to
// 4, value 1 and angles 20 and 80, t is 0.25 and the result 0.2 + 0.25 * 0.6 = 0.35. A range of a
// single value uses a span of 1 to avoid dividing by zero.
float OX_View_KnobInt::displayPosition() const {
    const float span = maximum != minimum ? static_cast<float>(maximum - minimum) : 1.0f;
    const float t = static_cast<float>(value - minimum) / span;
    return angleValue1 / 100.0f + t * (angleValueN - angleValue1) / 100.0f;
}

void OX_View_KnobInt::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect& b = *getRect();
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(context, b, 1.0f);
    const float position = displayPosition();
    // A blend of 0 keeps the context's current mode. For other modes the previous one is put back
    // afterwards, otherwise the foreground's mode would carry over to the pointer and to later
    // drawing.
    auto blended = [&](OX_Graphic* g, int32_t blend) {
        if (!g) return;
        const int32_t before = context->getBlendMode();
        if (blend > 0) context->setBlendMode(blend);
        g->drawScaled(context, b, position);
        if (blend > 0) context->setBlendMode(before);
    };
    blended(getGraphic(1), foreGroundBlend);
    blended(getGraphic(2), pointerBlend);
}

// With constSteps set, stepSize is the distance for one value; without it, stepSize is the
// distance for the whole range. For a step size of 12 and a range of 0 to 4 that is 12 or 3 per
// value.
float OX_View_KnobInt::pixelsPerStep() const {
    const int32_t range = maximum - minimum;
    const float pixels = constSteps != 0 ? static_cast<float>(stepSize)
                                         : static_cast<float>(stepSize) / static_cast<float>(range > 0 ? range : 1);
    // A step size of 0 or less (an unreadable script value) would divide by zero.
    return pixels > 0 ? pixels : 1.0f;
}

float OX_View_KnobInt::clamp(float v) const {
    if (v < static_cast<float>(minimum)) v = static_cast<float>(minimum);
    if (v > static_cast<float>(maximum)) v = static_cast<float>(maximum);
    return v;
}

// Only a plain press returns true; the menu and the reset finish their work here and return false.
// Control is tested first, so Control with Option opens the menu.
bool OX_View_KnobInt::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    if (modifiers & kModControl) {
        performContextMenu(*point, modifiers);
        return false;
    }
    // The anchor for mouseDrag and for wheel turns during a drag: both work from the start value
    // and the distance to this point.
    dragStartPoint = lastPoint = *point;
    dragStartValue = value;
    if (modifiers & kModOption) {
        const float v = skewValue(0, 1, static_cast<float>(defaultValue));
        setTo(v);
        sendParameterValue(0, &v);
        return false;
    }
    // The current value is sent again before anything moves, which also brings up its status text.
    const float v = skewValue(0, 0, static_cast<float>(value));
    setTo(v);
    sendParameterValue(0, &v);
    return true;
}

void OX_View_KnobInt::mouseDrag(const vec2* point) {
    if (!point) return;
    lastPoint = *point;
    // Works from the start of the drag rather than from the last event, so rounding errors don't
    // add up. A smaller y raises the value: starting at 3 with 12 per step, moving 24 up gives 5.
    // Moving 18 up passes on 4.5, which setParameterValue rounds later.
    setTo(clamp(static_cast<float>(dragStartValue) + (dragStartPoint.y - point->y) / pixelsPerStep()));
}

void OX_View_KnobInt::mouseWheel(int32_t amount, uint32_t) {
    OX_STD::print("Wheel: %d", amount);
    // The undo step is made before the value changes. Holding the group then keeps further notches
    // from adding a step of their own.
    if (const OX_parameter* p = getPort(0)->parameter; p && viewMan && !viewMan->isUndoGroupHeld()) {
        viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
        viewMan->setUndoGroupHeld(true);
    }
    // Only the sign of the amount counts, so a large amount still moves one value. Zero is treated
    // as downward.
    const int32_t step = amount > 0 ? 1 : -1;
    // During a drag the start value is moved, not just the current one, because the next mouseDrag
    // recomputes from it and would drop the notch. With a start of 3 and a drag worth 2, one notch
    // up gives 4 + 2 = 6.
    if (mouseHeld) {
        dragStartValue = static_cast<int32_t>(clamp(static_cast<float>(dragStartValue + step)));
        setTo(clamp(static_cast<float>(dragStartValue) + (dragStartPoint.y - lastPoint.y) / pixelsPerStep()));
        return;
    }
    setTo(clamp(static_cast<float>(value + step)));
}

// The undo step is created before setTo, while the control still holds the old value.
void OX_View_KnobInt::doubleClick(const vec2*, uint32_t) {
    if (getPort(0)->parameter && viewMan)
        viewMan->addUndo(new OX_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", 0, this));
    setTo(skewValue(0, 1, static_cast<float>(defaultValue)));
}

// The result tells whether there is a parameter, not whether items were added: a null menu, an
// empty name list or a reversed range returns true and adds nothing.
bool OX_View_KnobInt::addValueMenu(OX_Menu::Menu* menu) {
    const OX_parameter* p = getPort(0)->parameter;
    if (!p) return false;
    if (!menu || valueNames.empty() || p->minValue > p->maxValue) return true;
    const auto lo = static_cast<int64_t>(p->minValue), hi = static_cast<int64_t>(p->maxValue);
    const int64_t current = static_cast<int64_t>(std::floor(static_cast<float>(value) + 0.5f)) - lo;
    const bool resend = (p->flags & ParamInfo::kFlagCommand) != 0;
    // The action keeps the instance id instead of `this` and looks the control up when chosen, so
    // a control that has gone by then is simply not found.
    const int32_t instance = getInstanceId();
    OX_ViewMan* vm = viewMan;
    for (int64_t i = 0; i <= hi - lo && i < static_cast<int64_t>(valueNames.size()); ++i) {
        const char* title = valueNames[static_cast<size_t>(i)].data();
        // A hidden entry is skipped but still uses up its index, so the items after it keep their
        // right values.
        if (std::strcmp(title, "#hidden") == 0) continue;
        // Integer parameters count from their minimum, other kinds use the index itself: with a
        // minimum of 10, entry 2 stands for 12 or for 2.
        float v = static_cast<float>(i);
        if (p->baseKind() == ParamInfo::kInteger) v += p->minValue;
        v = std::floor(v + 0.5f);
        OX_Menu::Action* a = menu->addActionNoData(title, true, [vm, instance, v] {
            auto* self = vm ? dynamic_cast<OX_View_KnobInt*>(vm->findControlByInstanceId(instance)) : nullptr;
            const OX_parameter* now = self ? self->getPort(0)->parameter : nullptr;
            if (!now) return;
            // Choosing the current value does nothing, except for a command parameter, which is
            // sent each time and so never shows a check mark.
            if (v != static_cast<float>(self->value) || (now->flags & ParamInfo::kFlagCommand)) {
                OX_STD::print("OX_View_KnobInt::ParameterValueSet ( 0, &inValue ); %f", static_cast<double>(v));
                self->setTo(v);
            }
        });
        a->setCheckable();
        a->setChecked(i == current && !resend);
    }
    return true;
}

bool OX_View_KnobInt::performContextMenu(const vec2& point, uint32_t modifiers) {
    if (!viewMan) return false;
    OX_Menu::Menu menu(viewMan, 0);
    // The limit counts both ends: a range of 0 to 39 has 40 values and gets items, 0 to 40
    // doesn't. The separator is added only when addValueMenu reports a parameter.
    if (getPort(0)->parameter && maximum - minimum <= kMaxMenuValues - 1 && addValueMenu(&menu)) menu.addSeparator();
    fillMenuInfo(&menu);
    viewMan->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// Only a top-level call begins the menu and pops it up. Otherwise the base class just adds its
// entries to a menu the caller has begun.
bool OX_View_KnobInt::performEditMenu(const vec2* point, bool topLevel) {
    if (!viewMan) return false;
    if (!topLevel) return OX_ViewControl::performEditMenu(point, false);
    beginEditMenu(point);
    OX_ViewControl::performEditMenu(point, false);
    return viewMan->popupItemMenu() != 0;
}

const OX_parameter* OX_View_KnobInt::findModTargetForDrop(int32_t kind, const char* dropName, void* info) {
    // Port 1's parameter answers only a request without a drop name or info; everything else goes
    // to the base class.
    if (kind == 1 && !dropName && !info && getPort(1)->parameter) return getPort(1)->parameter;
    return OX_ViewControl::findModTargetForDrop(kind, dropName, info);
}

void OX_View_KnobInt::addSubControl(OX_ViewControl* child, int32_t layerMask, bool) {
    // The caller's last argument is ignored, and the base class is given true instead.
    OX_ViewControl::addSubControl(child, layerMask, true);
    auto* label = dynamic_cast<OX_View_Label*>(child);
    // A label child receives the name of the current value as it is added. If the value lies
    // outside the name list, its text is left alone.
    const int64_t i = static_cast<int64_t>(value) - minimum;
    if (!label || valueNames.empty() || i < 0 || i >= static_cast<int64_t>(valueNames.size())) return;
    label->setTextLocked(true);
    label->setText(valueNames[static_cast<size_t>(i)].data());
    label->redraw();
}

intptr_t OX_View_KnobInt::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgCollectLinkTargets) {
        // `argument` is used twice: as the first argument of addMenuItem and in the upper half of
        // the item id, so 3 gives 3 * 65536 + 16 = 196624.
        if (isStateBitBClear() && viewMan)
            viewMan->addMenuItem(argument, argument * 65536 + 16, name, nullptr, data == this ? 0x60000 : 0, this);
        return 0;
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

// The names written here must match those setProperty compares. Angles keep two decimals, so
// 33.333 is stored as 33.33.
void OX_View_KnobInt::writeControl(FILE* file) {
    OX_ViewControl::writeControl(file);
    if (!file) return;
    std::fprintf(file, "\nPROPERTY control='%s' name='constSteps' id='0' value='%d'", name, constSteps);
    std::fprintf(file, "\nPROPERTY control='%s' name='stepSize' id='0' value='%d'", name, stepSize);
    std::fprintf(file, "\nPROPERTY control='%s' name='angleValue1' id='0' value='%.2f'", name,
                 static_cast<double>(angleValue1));
    std::fprintf(file, "\nPROPERTY control='%s' name='angleValueN' id='0' value='%.2f'", name,
                 static_cast<double>(angleValueN));
}

// Text that isn't a number reads as 0. For stepSize that is tolerated because pixelsPerStep falls
// back to 1.
void OX_View_KnobInt::setProperty(const char* propertyName, int32_t id, const char* v) {
    OX_ViewControl::setProperty(propertyName, id, v);
    if (!propertyName || !v) return;
    if (std::strcmp(propertyName, "constSteps") == 0)
        constSteps = static_cast<int32_t>(std::strtol(v, nullptr, 10));
    else if (std::strcmp(propertyName, "stepSize") == 0)
        stepSize = static_cast<int32_t>(std::strtol(v, nullptr, 10));
    else if (std::strcmp(propertyName, "angleValue1") == 0)
        angleValue1 = std::strtof(v, nullptr);
    else if (std::strcmp(propertyName, "angleValueN") == 0)
        angleValueN = std::strtof(v, nullptr);
}
