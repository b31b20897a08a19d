/*
 * Turns vertical mouse movement into values for one parameter or, while recording, into writes to
 * a series of step parameters. A press fixes the starting point and the mode, and each drag
 * computes its value from that start rather than from the previous drag. In recording, the timer
 * picks the step and the drag picks the value; both end in writeRecordedValue, which drops
 * repeats. Separately, the menu parameter's value selects a caption from a name list built on
 * connection, and that caption is pushed into the child label.
 */
#include "OX_View/Controls/value/OX_View_Rec_Knob.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_ValueToString.h"

const char OX_View_Rec_Knob::kTypeName[] = "Rec_Knob";

namespace {


const int32_t kRecKnobValueKinds[] = {1, 2};
const int32_t kRecKnobMenuKinds[] = {0};
const int32_t kRecKnobStepKinds[] = {3};
const OX_PortType kRecKnobPorts[] = {
    {0, "Value", 2, kRecKnobValueKinds},
    {1, "Menu", 1, kRecKnobMenuKinds},
    {2, "RecParam", 2, kRecKnobValueKinds},
    {3, "RecStep", 1, kRecKnobStepKinds},
};
const OX_String32 kRecKnobGraphics[] = {"Rec_KnobBackground", "Rec_KnobForeGround"};

struct OffsetItem {
    int32_t number;
    const char* title;
};
const OffsetItem kOffsetItems[] = {
    {1, "Param +1"},   {2, "Param +2"},   {3, "Param +3"},   {4, "Param +4"},   {5, "Param +5"},   {6, "Param +6"},
    {7, "Param +7"},   {8, "Param +8"},   {9, "Param +9"},   {10, "Param +10"}, {11, "Param +11"}, {12, "Param +12"},
    {13, "Param +13"}, {14, "Param +14"}, {15, "Param +15"}, {16, "Param +16"},
};

// Position of v between lo and hi; equal limits give 0 instead of a division by zero.
float fractionOf(float v, float lo, float hi) { return hi != lo ? (v - lo) / (hi - lo) : 0.0f; }

}  // namespace

OX_View_Rec_Knob::OX_View_Rec_Knob(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Rec_Knob::create;
    initControl(0, 4, kRecKnobPorts, 0, nullptr, 0, nullptr, 2, kRecKnobGraphics, true);
}

OX_ViewControl* OX_View_Rec_Knob::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_Rec_Knob(owner, rect);
}

void OX_View_Rec_Knob::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // Limits and names are copied only from a real parameter. A null one goes straight to the base
    // and leaves the earlier limits and names in place.
    if (parameter && port == 1) {
        menuMin = parameter->minValue;
        // Cleared before the interface is looked up, so that without an interface no names of an
        // earlier parameter remain.
        valueNames.clear();
        if (OX_View_Interface* vi = viewInterface()) valueNames = OX_ValueToString::buildValueNameList(vi, *parameter, 0);
    } else if (parameter && port == 0) {
        minValue = parameter->minValue;
        maxValue = parameter->maxValue;
        defaultValue = parameter->defaultValue;
        // Only a parameter whose flags carry bit 0x1 takes the fine steps.
        dragScale = OX_KnobDragStep(maxValue - minValue, false, parameter->hasFlag(ParamInfo::kFlagFineDrag));
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

const char* OX_View_Rec_Knob::captionText() const {
    // Values without a name count as "none".
    const double i = std::floor(static_cast<double>(menuValue) - menuMin);
    if (!menuActive || i < 0 || i >= static_cast<double>(valueNames.size())) return "...";
    return valueNames[static_cast<size_t>(i)].data();
}

void OX_View_Rec_Knob::applyMenuValue() {
    const double i = std::floor(static_cast<double>(menuValue) - menuMin);
    const bool named = i >= 0 && i < static_cast<double>(valueNames.size());
    // Must be settled before captionText runs, because captionText answers "..." for an inactive
    // knob. Both an index outside the list and the name "none" make it inactive.
    menuActive = named && std::strcmp(valueNames[static_cast<size_t>(i)].data(), "none") != 0;
    if (getFirstChildControl()) {
        setLabelText(captionText());
        getFirstChildControl()->redraw();
    }
}

void OX_View_Rec_Knob::setParameterValue(int32_t port, const void* v) {
    // The local copy is taken before the base class hears of the value. Values for ports 2 and 3
    // are not passed on; the code reads those parameters' details when it needs them.
    if (port == 0 && v) value = *static_cast<const float*>(v);
    if (port == 1 && v) menuValue = *static_cast<const float*>(v);
    if (port == 0 || port == 1) OX_ViewControl::setParameterValue(port, v);
    if (port == 1 && v) applyMenuValue();
}

void OX_View_Rec_Knob::addSubControl(OX_ViewControl* child, int32_t layerMask, bool relativeBounds) {
    OX_ViewControl::addSubControl(child, layerMask, relativeBounds);
    auto* label = dynamic_cast<OX_View_Label*>(child);
    // A label added before the names exist is left alone here; applyMenuValue fills it when a menu
    // value arrives. Locking comes with the caption, since the text is then governed by the menu
    // parameter.
    if (!label || valueNames.empty()) return;
    label->setTextLocked(true);
    label->setText(captionText());
    label->redraw();
}

void OX_View_Rec_Knob::draw(OX_Context* context) {
    if (!context) return;
    float r = fractionOf(value, minValue, maxValue);
    // While armed or recording, the knob shows the recorded value on the scale of port 2, which
    // may have other limits than the knob's own parameter.
    if (const OX_parameter* p = getParamInfo(2); p && recordState != kIdle)
        r = fractionOf(recordedValue, p->minValue, p->maxValue);
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(context, bounds, 1.0f);
    if (OX_Graphic* g = getGraphic(1)) g->drawScaled(context, bounds, r);
}

bool OX_View_Rec_Knob::mouseDown(const vec2* at, uint32_t modifiers) {
    if (!at) return false;
    gestureStartX = at->x;
    gestureStartY = at->y;
    if ((modifiers & kModControl) && !getParamInfo(1)) return false;
    if (modifiers & kModCommand) {
        // Arming only prepares the state; the timer starts the writing. The last step is set to -1
        // and the last value to 1000 so that the first write does not pass for a repeat, and the
        // drag counts from 0 rather than from the knob's value.
        recordState = kArmed;
        lastWrittenValue = 1000.0f;
        gestureValue = 0;
        recordedValue = 0;
        lastWrittenStep = -1;
        fineDrag = 0;
        redraw();
        return true;
    }
    if (modifiers & kModOption) {
        // Resets to the default and returns false, so no gesture values are set up for a drag.
        ParameterValueSet(0, &defaultValue);
        return false;
    }
    fineDrag = (modifiers & kModShift) ? 1 : 0;
    gestureValue = value;
    sendParameterValue(0, &value);
    return true;
}

void OX_View_Rec_Knob::mouseDrag(const vec2* at) {
    if (!at) return;
    // Moving up is positive. With a dragScale of 1, 20 pixels up add 10; in fine mode they add
    // 0.2, whatever the parameter's range.
    const float d = gestureStartY - at->y;
    const float v = gestureValue + (fineDrag ? 0.01f * d : 0.5f * dragScale * d);
    if (recordState != kIdle) {
        const OX_parameter* p = getParamInfo(2);
        if (!p) return;
        // Recorded values keep to the limits of port 2. While merely armed, the value is stored
        // but writeRecordedValue does not yet send it.
        recordedValue = std::fmin(std::fmax(v, p->minValue), p->maxValue);
        writeRecordedValue();
        return;
    }
    const float clamped = std::fmin(std::fmax(v, minValue), maxValue);
    if (clamped != value) ParameterValueSet(0, &clamped);
}

void OX_View_Rec_Knob::mouseUp(const vec2* at) {
    // The last movement is handled before the state goes idle; in the other order it would change
    // the knob's own parameter instead of the recorded step. A null point is ignored by mouseDrag,
    // yet recording still ends.
    mouseDrag(at);
    recordState = kIdle;
}

void OX_View_Rec_Knob::doubleClick(const vec2*, uint32_t) {
    // The undo entry is created before the value changes.
    if (getParamInfo(0) && viewMan)
        viewMan->addUndo(new OX_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", 0, this));
    ParameterValueSet(0, &defaultValue);
}

void OX_View_Rec_Knob::timer() {
    if (!isShown(true) || recordState <= kIdle) return;
    // The first tick after arming moves the state to recording, and until then nothing is written.
    recordState = kRecording;
    OX_View_Interface* vi = viewInterface();
    if (const OX_parameter* step = getParamInfo(3); step && vi) {
        // Aims one step past the reported one and wraps at the end: with steps 0 to 15, a report
        // of 15 becomes 16 and then 0. If port 3 is unconnected, recStep keeps its value.
        float x = vi->getParameterValue(step->ParamID, false) + 1;
        if (x > step->maxValue) x = step->minValue;
        recStep = static_cast<int32_t>(x);
    }
    writeRecordedValue();
}

void OX_View_Rec_Knob::writeRecordedValue() {
    const OX_parameter* p = getParamInfo(2);
    OX_View_Interface* vi = viewInterface();
    if (!p || !vi || recordState != kRecording) return;
    // The timer and the drag both come here, so an unchanged pair of step and value is skipped.
    // The pair is remembered before the target is checked, which also keeps a missing target from
    // being reported again for the same pair.
    if (recStep == lastWrittenStep && recordedValue == lastWrittenValue) return;
    lastWrittenStep = recStep;
    lastWrittenValue = recordedValue;
    // With RecParam at id 100, step 3 and offset 2, the target is id 106. The sum is made in 64
    // bits so that a large step or offset cannot wrap round into a valid id before the range
    // check.
    const int64_t id = static_cast<int64_t>(p->ParamID) + static_cast<int64_t>(recStep) * recParamOffset;
    // Only a step of the same module and kind as the first one is written.
    const ParamInfo* target =
        id >= 0 && id <= INT32_MAX ? vi->getParamInfo(static_cast<int32_t>(id), false) : nullptr;
    if (!target || target->moduleId != p->moduleId || target->kind != p->kind) {
        OX_STD::print("Rec_Knob %s: step %d has no parameter like %s, nothing recorded", name, recStep, p->longName);
        return;
    }
    vi->view_setParameter(target->ParamID, &recordedValue);
    redraw();
}

bool OX_View_Rec_Knob::performEditMenu(const vec2* at, bool topLevel) {
    if (!viewMan) return false;
    if (topLevel) {
        beginEditMenu(at);
    }
    // The base is told it is not the top level, so that the popup is opened once, below, after
    // this class has added its items.
    OX_ViewControl::performEditMenu(at, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    const int32_t sub = viewMan->addSubMenu(0, "Rec Param Offset", nullptr, false);
    // Each item carries a pointer to its number in the static table, which therefore outlives the
    // menu.
    for (const OffsetItem& item : kOffsetItems)
        viewMan->addMenuItem(sub, 0x10005, item.title, nullptr, item.number == recParamOffset ? 0x60000 : 0x20000,
                             const_cast<int32_t*>(&item.number));
    if (topLevel) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_Rec_Knob::handleMenuItem(const vec2* at, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // An entry id holds the kind in its low 16 bits and a sub-number in the high 16. The unsigned
    // shift keeps a set top bit from being smeared into the sub-number.
    const int32_t kind = entry ? entry->id & 0xffff : -1;
    const auto sub = entry ? static_cast<int32_t>(static_cast<uint32_t>(entry->id) >> 16) : -1;
    if (tag == kEditMenuTag && kind == OX_EditMenuCmd_ControlSpecific && sub == 1 && entry->userData) {
        recParamOffset = *static_cast<const int32_t*>(entry->userData);
        return true;
    }
    if (tag == 0) {
        if (kind == OX_EditMenuCmd_ControlSpecific && sub != 200) {
            // The reverse of the index in captionText: sub-number 2 with menuMin 1 sets the value
            // 3.
            const float v = static_cast<float>(sub) + menuMin;
            ParameterValueSet(1, &v);
        }
        return true;
    }
    return OX_ViewControl::handleMenuItem(at, tag, index, entryData);
}

void OX_View_Rec_Knob::writeControl(FILE* file) {
    OX_ViewControl::writeControl(file);
    if (file) std::fprintf(file, "\nPROPERTY control='%s' name='recParamOffset' id='0' value='%d'", name, recParamOffset);
}

void OX_View_Rec_Knob::setProperty(const char* propertyName, int32_t id, const char* v) {
    if (propertyName && v && std::strcmp(propertyName, "recParamOffset") == 0) {
        int32_t offset = 0;
        // Text that does not start with a number leaves the offset as it was. The number itself is
        // not limited to the 1 to 16 the menu offers.
        if (std::sscanf(v, "%d", &offset) == 1) recParamOffset = offset;
    }
    OX_ViewControl::setProperty(propertyName, id, v);
}
