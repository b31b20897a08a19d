/*
 * Turns one pointer drag into moves of up to eight parameters and draws their state in the chosen
 * display mode. Ports 0 to 3 form the horizontal group, 4 to 7 the vertical one;
 * connectParameterPort caches limits and a step size for the input code. A press snapshots the
 * current values, a drag writes snapshot plus offset, and the release runs a last drag before
 * clearing the pressed state. Drawing reads values back through the view interface, not from the
 * snapshot. Assigning from the selection unbinds a group, then refills it from answers reaching
 * receive.
 */
#include "OX_View/Controls/value/OX_View_MetaXY.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/Controls/common/OX_EditMenuKit.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_ValueToString.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_MetaXY::kTypeName[] = "MetaXY";

namespace {

const int32_t kMetaXYValueKinds[] = {1, 2};
// The position in this table is the port number, and other methods rely on the split at
// kGroupPorts: index 4 and above means the Y group.
const OX_PortType kMetaXYPorts[] = {
    {0, "MetaX Value1", 2, kMetaXYValueKinds}, {1, "MetaX Value2", 2, kMetaXYValueKinds}, {2, "MetaX Value3", 2, kMetaXYValueKinds},
    {3, "MetaX Value4", 2, kMetaXYValueKinds}, {4, "MetaY Value1", 2, kMetaXYValueKinds}, {5, "MetaY Value2", 2, kMetaXYValueKinds},
    {6, "MetaY Value3", 2, kMetaXYValueKinds}, {7, "MetaY Value4", 2, kMetaXYValueKinds},
};
const OX_String32 kMetaXYColours[] = {"DisplayInfoColour"};
// These values index graphics[], so they must keep the order of kMetaXYGraphics. Indicators 2 to 4
// have no enumerator; drawGrabFeedback reaches them as kMetaXYIndicator1 + k, which needs the four
// names to stay adjacent.
enum MetaXYGraphic : int32_t { kMetaXYBackground, kMetaXYActiveState, kMetaXYGrabFeedback, kMetaXYIndicator1 };
const OX_String32 kMetaXYGraphics[] = {"MetaXYBackground",  "MetaXYActiveState", "MetaXYGrabFeedback", "MetaXYIndicator1",
                                 "MetaXYIndicator2", "MetaXYIndicator3",  "MetaXYIndicator4"};
// Pairs first: X1, Y1, X2, Y2, ...
constexpr int32_t kPairOrder[] = {0, 4, 1, 5, 2, 6, 3, 7};

int32_t gAssignAxis = 0;

// Picks the value change per unit of movement from the width of a parameter range. The tests run
// from wide to narrow and the first hit wins, so their order matters. A range of 2000 gives 20 for
// the Y group (above 1500) but 10 for the X group (not above 2500, yet above 500). Widths from 75
// up to 130 pass every test and end at 1.
float stepForRange(float r, bool yGroup) {
    if (r > 10000) return 200;
    if (r > (yGroup ? 6400 : 5000)) return 100;
    if (r > (yGroup ? 1500 : 2500)) return yGroup ? 20 : 50;
    if (r > (yGroup ? 640 : 500)) return 10;
    if (r > 190) return 4;
    if (r > 130) return 2;
    if (r < 8) return 0.04f;
    if (r < 16) return 0.2f;
    if (r < 75) return 0.4f;
    return 1;
}

}  // namespace

OX_View_MetaXY::OX_View_MetaXY(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_MetaXY::create;
    initControl(0, 8, kMetaXYPorts, 0, nullptr, 1, kMetaXYColours, 7, kMetaXYGraphics, true);
}

OX_ViewControl* OX_View_MetaXY::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_MetaXY(owner, rect); }

int32_t OX_View_MetaXY::getAssignAxis() { return gAssignAxis; }

// Fills six rows that point straight at the fields, so the caller must provide room for six and
// the returned count must match the rows written. The two sensitivity rows are named differently
// from the script properties in writeControl.
int32_t OX_View_MetaXY::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    out[0] = intRow("displayMode", &displayMode, nullptr, 0, 3, 0, 1);
    out[1] = floatRow("displayLineWidth", &displayLineWidth, 0.1f, 5, 0.1f, 0.01f);
    out[2] = floatRow("displayPaddingSides", &displayPaddingSides, 0, 50, 0, 0.1f);
    out[3] = floatRow("displayPaddingHigh", &displayPaddingHigh, 0, 50, 0, 0.1f);
    out[4] = floatRow("sensitivityX", &sensitivityX, 0.1f, 10, 1, 0.1f);
    out[5] = floatRow("sensitivityY", &sensitivityY, 0.1f, 10, 1, 0.1f);
    return 6;
}

// ---------------------------------------------------------------------------
// Binding and values

void OX_View_MetaXY::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // Guards the three arrays against a port outside 0 to 7 and against an unbinding call. After
    // unbinding, the old limits and step stay cached; the input code skips such a port because it
    // asks getParamInfo first.
    if (parameter && port >= 0 && port < 8) {
        portValue[port] = 0;
        portMin[port] = parameter->minValue;
        portMax[port] = parameter->maxValue;
        // One step serves a whole group, so the parameter bound last decides it for its neighbours
        // too. Binding a range of 100 and then one of 1000 to X ports leaves stepX at 10.
        const bool yGroup = port >= kGroupPorts;
        (yGroup ? stepY : stepX) = stepForRange(parameter->maxValue - parameter->minValue, yGroup);
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

void OX_View_MetaXY::setParameterValue(int32_t, const void*) {
    // Only the pan-width bar asks for a redraw when a value changes from elsewhere; the arguments
    // are not needed because getPanWidth fetches the values itself.
    if (displayMode == 1) redraw();
}

// Fetches the current value of a port's parameter and passes it through skewValue. An unbound port
// or an absent interface yields 0, which looks like a real value, so callers test getParamInfo
// first.
float OX_View_MetaXY::skewed(int32_t port) {
    const OX_parameter* p = getParamInfo(port);
    OX_View_Interface* vi = viewInterface();
    if (!p || !vi) return 0.0f;
    return skewValue(port, 1, vi->getParameterValue(p->ParamID, false));
}

void OX_View_MetaXY::setPort(int32_t port, float v) { ParameterValueSet(port, &v); }

// The formatter comes from formatterPort, not from the port being changed: mouseDrag passes 0 or
// 4, so one converter formats the whole group. With no converter set there, the status display is
// left untouched.
void OX_View_MetaXY::showValueStatus(const OX_parameter* parameter, float value, int32_t formatterPort) {
    const OX_ControlPort* fp = getPort(formatterPort);
    OX_View_Interface* vi = viewInterface();
    if (!fp || !fp->valueToString || !parameter || !vi || !viewMan) return;
    OX_ViewStatusInfo* status = viewMan->getStatusInfo(0);
    if (!status) return;
    nameStatus(status, parameter);
    status->setValueTextString(formatValueString(fp->valueToString->convert(vi, parameter, &value, 0)));
    viewMan->setStatusInfoState(0, 1);
}

void OX_View_MetaXY::timer() {
    if (displayMode != 2 || grabFade >= 1 || mouseIsDown) return;
    // The fade-in starts at half strength: from 0 it runs 0.58, 0.66 and so on to 0.98, then is
    // capped at 1 on the seventh tick. Reaching 1 ends the redraws through the test above.
    // drawGrabFeedback sets the value back to 0 during a press, which lets the fade start again
    // after release.
    grabFade = std::min(1.0f, std::max(grabFade, 0.5f) + 0.08f);
    redraw();
}

// ---------------------------------------------------------------------------
// Drawing

vec2 OX_View_MetaXY::getPanWidth() {
    vec2 out{0, 0};
    for (int32_t group = 0; group < 2; ++group) {
        // Walks down from the highest port of the group and uses the first bound one. If that one
        // has an empty range, the search stops and the axis stays 0; lower ports are not
        // consulted.
        for (int32_t port = group * kGroupPorts + kGroupPorts - 1; port >= group * kGroupPorts; --port) {
            const OX_parameter* p = getParamInfo(port);
            if (!p) continue;
            const float r = p->maxValue - p->minValue;
            if (r == 0) break;  // a range without extent has no position
            const float v = skewed(port);
            // A range reaching below zero is measured from zero against half its width: -100 to
            // 100 with value 50 gives 0.5. Otherwise the result is the share of the range above
            // its minimum, so the centre cannot go negative.
            if (group == 0)
                out.x = p->minValue < 0 ? v / (r / 2) : (v - p->minValue) / r;
            else
                // The width is a share of the range whether or not the range
                // crosses zero.
                out.y = (v - p->minValue) / r;
            break;
        }
    }
    return out;
}

// Takes both edges as shares of the width from 0 to 1, draws a line at each and fills the space
// between them.
void OX_View_MetaXY::drawPanWidth(OX_Context* context, float left, float right) {
    const OX_Rect b = bounds;
    const float L = displayLineWidth, S = displayPaddingSides, H = displayPaddingHigh;
    OX_Colour* colour = colours[0];
    if (colour) context->setColour(colour);
    auto place = [&](float share) {
        // Keeps the whole line thickness inside the side padding. With a width of 100, no padding
        // and a line of 2, share 0 lands at offset 1 and share 1 at 99. The left limit is applied
        // last, so it wins when the control is too narrow for both.
        return std::max(std::min(b.x + S + (b.w - 2 * S) * share, b.x + b.w - S - L / 2), b.x + S + L / 2);
    };
    const float x1 = place(left), x2 = place(right);
    context->drawLine(vec2{x1, b.y + H}, vec2{x1, b.y + b.h - H}, L);
    // Edges no further apart than one line thickness would overlap, so a single line stands for
    // the closed bar and no fill follows.
    if (std::fabs(x2 - x1) <= L) return;
    context->drawLine(vec2{x2, b.y + H}, vec2{x2, b.y + b.h - H}, L);
    if (!colour) return;
    OX_Colour fill;
    // A gradient with several elements is sampled at the bar width, so the fill colour changes as
    // the bar opens. Otherwise the line colour is copied and given an alpha of 0.4, leaving the
    // shared colour object unchanged.
    if (colour->isGradient() && colour->getElementCount() > 1) {
        fill.sampleGradient(colour, right - left, 1.0f);
    } else {
        fill.copyFrom(colour, false);
        fill.alpha = 0.4f;
    }
    context->setColour(&fill);
    context->fillRect(OX_Rect{x1, b.y + H, x2 - x1, b.h - 2 * H});
}

void OX_View_MetaXY::drawGrabFeedback(OX_Context* context) {
    const OX_Rect b = bounds;
    if (OX_Graphic* grab = graphics[kMetaXYGrabFeedback]) {
        const float s = grab->getWidth();
        if (mouseIsDown) {
            // The grab image follows the pointer and fades with the distance from the press: at 25
            // units its alpha is 0.5, and from 50 on it is not drawn.
            const float d = std::hypot(currentPoint.x - downPoint.x, currentPoint.y - downPoint.y);
            const float a = 1 - std::min(50.0f, d) / 50;
            if (a > 0) grab->draw(context, OX_Rect{currentPoint.x - s / 2, currentPoint.y - s / 2, s, s}, 0, 0, 1.0f, 0, a);
            grabFade = 0;
        } else if (grabFade > 0) {
            grab->draw(context, OX_Rect{b.x + b.w / 2 - s / 2, b.y + b.h / 2 - s / 2, s, s}, 0, 0, 1.0f, 0, grabFade);
        }
    }
    float g[2] = {0, 0};
    for (int32_t group = 0; group < 2; ++group)
        for (int32_t port = group * kGroupPorts; port < (group + 1) * kGroupPorts; ++port) {
            const OX_parameter* p = getParamInfo(port);
            // Skipping an empty range avoids a division by zero below.
            if (!p || p->maxValue == p->minValue) continue;
            // Maps the value to -1 to 1 around the middle of its range: 75 in 0 to 100 becomes
            // 0.5. The group is represented by its parameter furthest from the middle, with the
            // sign kept; on a tie the lower port stays.
            const float v = ((skewed(port) - p->minValue) / (p->maxValue - p->minValue) - 0.5f) * 2;
            if (std::fabs(v) > std::fabs(g[group])) g[group] = v;
        }
    const float gx = g[0], gy = g[1];
    // Strengths for top left, top right, bottom left and bottom right, in the order of quarters.
    // With gx and gy both 0.5 they are 0, 1, -1 and 0, so only the top right lights up. With gx 1
    // and gy 0 both right quarters do. Values at or below 0 are skipped and values above 1 are
    // capped.
    const float shares[4] = {gy - gx, gy + gx, -gy - gx, gx - gy};
    const OX_Rect quarters[4] = {{b.x, b.y, b.w / 2, b.h / 2},
                                 {b.x + b.w / 2, b.y, b.w / 2, b.h / 2},
                                 {b.x, b.y + b.h / 2, b.w / 2, b.h / 2},
                                 {b.x + b.w / 2, b.y + b.h / 2, b.w / 2, b.h / 2}};
    for (int32_t k = 0; k < 4; ++k) {
        const float a = std::min(1.0f, shares[k]);
        if (a > 0 && graphics[kMetaXYIndicator1 + k]) graphics[kMetaXYIndicator1 + k]->draw(context, quarters[k], 0, 0, 0.0f, 0, a);
    }
}

void OX_View_MetaXY::draw(OX_Context* context) {
    const OX_Rect b = bounds;
    if (graphics[kMetaXYBackground]) graphics[kMetaXYBackground]->drawScaled(context, b, 1.0f);
    if (mouseIsDown && graphics[kMetaXYActiveState]) graphics[kMetaXYActiveState]->drawScaled(context, b, 1.0f);
    if (displayMode == 1) {
        const vec2 pw = getPanWidth();
        // The half width shrinks as the centre nears an end, so the bar stays symmetric around it.
        // Centre 0.5 and width 0.8 give w = 0.5, hence edges at 0 and 1, which the next line maps
        // from the -1 to 1 scale to shares 0.5 and 1.
        const float w = std::min(1 - std::fabs(pw.x), pw.y);
        drawPanWidth(context, std::max(-1.0f, pw.x - w) * 0.5f + 0.5f, std::min(1.0f, pw.x + w) * 0.5f + 0.5f);
    } else if (displayMode == 2) {
        drawGrabFeedback(context);
    }
}

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_MetaXY::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    if (displayMode == 2) {
        const float radius = graphics[kMetaXYGrabFeedback] ? graphics[kMetaXYGrabFeedback]->getWidth() / 2 : 30.0f;
        const float d = std::hypot(point->x - (bounds.x + bounds.w / 2), point->y - (bounds.y + bounds.h / 2));
        // A press outside the grab circle is consumed but starts nothing: mouseIsDown stays false,
        // and mouseDrag ignores the movement in this mode. Without a grab image the radius is 30.
        if (d > radius) return true;
    }
    mouseIsDown = true;
    downPoint = currentPoint = *point;
    // These snapshots are the base for the whole drag, so they must be taken before the first
    // mouseDrag call writes a value.
    for (int32_t p : kPairOrder)
        if (getParamInfo(p)) portValue[p] = skewed(p);
    if (displayMode == 0) invertOdd = (modifiers & kModCommand) != 0;
    fineDrag = (modifiers & kModShift) != 0;
    redraw();
    return true;
}

// Computes new values from the total distance since the press and leaves portValue alone. A
// parameter held at its limit therefore picks up its original offset again when the pointer
// returns. With step 1 and sensitivity 1, moving 40 units right adds 20: a value of 10 becomes 30,
// while 90 stops at a maximum of 100.
void OX_View_MetaXY::mouseDrag(const vec2* point) {
    if (!point || (displayMode == 2 && !mouseIsDown)) return;
    currentPoint = *point;
    // The vertical difference is reversed so that upward movement raises values.
    float dx = point->x - downPoint.x, dy = downPoint.y - point->y;
    if (fineDrag) {
        // Fine movement is a hundredth of the step per unit but at least 0.01, so small steps do
        // not shrink further: step 10 gives 0.1, step 0.4 still gives 0.01.
        dx *= std::max(0.01f, 0.01f * stepX);
        dy *= std::max(0.01f, 0.01f * stepY);
    } else {
        dx *= 0.5f * stepX;
        dy *= 0.5f * stepY;
    }
    const float dX = dx * sensitivityX, dY = dy * sensitivityY;
    for (int32_t i = 0; i < kGroupPorts; ++i) {
        // The inversion affects odd i, that is Value2 and Value4 of both groups, which then move
        // against their neighbours.
        const float s = (i % 2 == 1 && invertOdd) ? -1.0f : 1.0f;
        for (int32_t group = 0; group < 2; ++group) {
            const int32_t p = i + group * kGroupPorts;
            const OX_parameter* parameter = getParamInfo(p);
            if (!parameter) continue;
            const float v = std::max(std::min(portValue[p] + (group ? dY : dX) * s, portMax[p]), portMin[p]);
            setPort(p, v);
            showValueStatus(parameter, v, group * kGroupPorts);
        }
    }
    redraw();
}

void OX_View_MetaXY::mouseUp(const vec2* point) {
    // The final drag must come before mouseIsDown is cleared, since grab mode ignores drags
    // without a press. A null point skips the move, yet the release still takes effect.
    OX_View_MetaXY::mouseDrag(point);
    mouseIsDown = false;
    redraw();
}

// Records the four Y parameters once and then marks the undo group as held. Further wheel calls
// return early while it is held, so they add no more entries. With no Y port bound nothing is
// recorded and the group is not held.
void OX_View_MetaXY::pushWheelUndo() {
    if (!viewMan || viewMan->isUndoGroupHeld()) return;
    bool pushed = false;
    for (int32_t p = kGroupPorts; p < 2 * kGroupPorts; ++p)
        if (const OX_parameter* parameter = getParamInfo(p)) {
            viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", parameter, this));
            pushed = true;
        }
    if (pushed) viewMan->setUndoGroupHeld(true);
}

void OX_View_MetaXY::mouseWheel(int32_t amount, uint32_t modifiers) {
    const float step = (modifiers & kModShift) ? std::max(0.01f, 0.01f * stepY) : stepY;
    const float d = static_cast<float>(amount) * step;
    // The undo entries have to be created before the loop changes any value.
    pushWheelUndo();
    for (int32_t p = kGroupPorts; p < 2 * kGroupPorts; ++p) {
        if (!getParamInfo(p)) continue;
        // Unlike a drag, the wheel rebases on the live value at each call, so turns add up and
        // clamping loses the excess. Ports 5 and 7 are the second and fourth Y parameters, the
        // ones a drag would also invert.
        portValue[p] = skewed(p);
        const bool invert = (modifiers & kModCommand) && (p == 5 || p == 7);
        setPort(p, std::max(std::min(portValue[p] + (invert ? -d : d), portMax[p]), portMin[p]));
    }
    redraw();
}

// In modes 0 and 2 the bound parameters return to their defaults. In mode 1 the X group does so
// while the Y group toggles between its limits.
void OX_View_MetaXY::doubleClick(const vec2*, uint32_t) {
    if (displayMode == 0 || displayMode == 2) {
        for (int32_t p : kPairOrder) {
            const OX_parameter* parameter = getParamInfo(p);
            if (!parameter) continue;
            pushParameterUndo(p);
            portValue[p] = skewValue(p, 1, parameter->defaultValue);
            setPort(p, portValue[p]);
        }
    } else if (displayMode == 1) {
        bool atMax = false;
        for (int32_t p = kGroupPorts; p < 2 * kGroupPorts; ++p) {
            const OX_parameter* parameter = getParamInfo(p);
            if (!parameter) continue;
            pushParameterUndo(p);
            portValue[p] = skewed(p);
            if (portValue[p] == parameter->maxValue) atMax = true;
            portValue[p] = skewValue(p, 1, portValue[p]);
            setPort(p, portValue[p]);
        }
        // Runs only after the scan above has covered the whole Y group, because a single Y
        // parameter at its maximum sends all bound ones to their minimum; otherwise they go to
        // their maximum. Y undo entries were already pushed in that scan, so only X adds its own
        // here.
        for (int32_t i = 0; i < kGroupPorts; ++i) {
            if (const OX_parameter* x = getParamInfo(i)) {
                pushParameterUndo(i);
                setPort(i, skewValue(i, 1, x->defaultValue));
            }
            if (const OX_parameter* y = getParamInfo(i + kGroupPorts))
                setPort(i + kGroupPorts, skewValue(i + kGroupPorts, 1, atMax ? y->minValue : y->maxValue));
        }
    }
    redraw();
}

// ---------------------------------------------------------------------------
// Script lines

void OX_View_MetaXY::writeControl(FILE* file) {
    OX_ViewControl::writeControl(file);
    // The names written below must match the comparisons in setProperty, or a saved value would
    // not be read back. Mode 0 adds no lines beyond those of the base class.
    if (!file || displayMode == 0) return;
    std::fprintf(file, "\nPROPERTY control='%s' name='displayMode' id='0' value='%d'", name, displayMode);
    std::fprintf(file, "\nPROPERTY control='%s' name='displayLineWidth' id='0' value='%f'", name,
                 static_cast<double>(displayLineWidth));
    std::fprintf(file, "\nPROPERTY control='%s' name='displayPaddingHigh' id='0' value='%f'", name,
                 static_cast<double>(displayPaddingHigh));
    std::fprintf(file, "\nPROPERTY control='%s' name='displayPaddingSides' id='0' value='%f'", name,
                 static_cast<double>(displayPaddingSides));
    std::fprintf(file, "\nPROPERTY control='%s' name='controlSensitivityX' id='0' value='%f'", name,
                 static_cast<double>(sensitivityX));
    std::fprintf(file, "\nPROPERTY control='%s' name='controlSensitivityY' id='0' value='%f'", name,
                 static_cast<double>(sensitivityY));
}

void OX_View_MetaXY::setProperty(const char* property, int32_t id, const char* value) {
    if (property && value) {
        float f = 0;
        if (std::strcmp(property, "displayMode") == 0) {
            int32_t m = 0;
            if (std::sscanf(value, "%d", &m) == 1) displayMode = m;
        } else if (std::sscanf(value, "%f", &f) == 1) {
            if (std::strcmp(property, "displayLineWidth") == 0) displayLineWidth = f;
            if (std::strcmp(property, "displayPaddingSides") == 0) displayPaddingSides = f;
            if (std::strcmp(property, "displayPaddingHigh") == 0) displayPaddingHigh = f;
            if (std::strcmp(property, "controlSensitivityX") == 0) sensitivityX = f;
            if (std::strcmp(property, "controlSensitivityY") == 0) sensitivityY = f;
        }
    }
    OX_ViewControl::setProperty(property, id, value);
    redraw();
}

// ---------------------------------------------------------------------------
// The edit menu and the assignment from the selection

void OX_View_MetaXY::addFormatterChoices(int32_t port, const char* title, int32_t noneCode, int32_t formatterCode) {
    const int32_t menu = viewMan->addSubMenu(0, title, nullptr, false);
    const OX_ControlPort* p = getPort(port);
    const OX_ValueToString::Converter* current = p ? p->valueToString : nullptr;
    viewMan->addMenuItem(menu, noneCode, "None", nullptr, current ? 0x20000 : 0x60000, nullptr);
    OX_View_ControlsRegistrar* registrar = OX_View_ControlsRegistrar::existing();
    if (!registrar) return;
    for (const OX_ValueToString::Converter* converter : registrar->getValueToStringObjects()) {
        const bool checked = current && std::strcmp(converter->getNameText(), current->getNameText()) == 0;
        // The converter pointer travels in the entry's user data; handleMenuItem casts it back to
        // const and stores it in the port, so the object must outlive that binding.
        viewMan->addMenuItem(menu, formatterCode, converter->getNameText(), nullptr, checked ? 0x60000 : 0x20000,
                             const_cast<OX_ValueToString::Converter*>(converter));
    }
}

bool OX_View_MetaXY::performEditMenu(const vec2* point, bool ownMenu) {
    if (!viewMan) return false;
    OX_EditMenuKit::begin(this, point, ownMenu);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    const int32_t modes = viewMan->addSubMenu(0, "Display Mode", nullptr, false);
    // The array position is the display mode, while the upper half of the code is the mode plus 3;
    // handleMenuItem subtracts 3 again. Pan width, 0x40010, splits into kind 16 and value 4,
    // giving mode 1.
    const int32_t codes[] = {kCodeNoDisplay, kCodePanWidth, kCodeGrabFeedback};
    const char* const titles[] = {"no display", "pan width", "grab feedback"};
    for (int32_t m = 0; m < 3; ++m)
        viewMan->addMenuItem(modes, codes[m], titles[m], nullptr, displayMode == m ? 0x60000 : 0x20000, nullptr);
    viewMan->addMenuItem(0, kCodeSelectionX, "Selection 2 X", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, kCodeSelectionY, "Selection 2 Y", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // Display modes, X formatters and Y formatters carry codes of their own,
    // so a formatter choice is never taken for a display mode.
    addFormatterChoices(0, "Value To String X", kCodeFormatterNoneX, kCodeFormatterX);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    addFormatterChoices(kGroupPorts, "Value To String Y", kCodeFormatterNoneY, kCodeFormatterY);
    if (ownMenu) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_MetaXY::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    const int32_t code = entry ? entry->id : 0;
    // A missing entry gives code 0, so any branch that matches a menu code below can rely on entry
    // being set.
    const int32_t kind = code & 0xffff, value = code >> 16;
    if (tag == 0) {
        const OX_parameter* first = getParamInfo(0);
        if (kind == OX_EditMenuCmd_ControlSpecific && first && viewMan) {
            if (value == 200) viewMan->learnMidiTarget(first->ParamID);
            if (value == 201) viewMan->cancelMidiLearn();
        }
        return true;
    }
    if (tag != kEditMenuTag) return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    if (kind == 16 && value >= 3 && value <= 5) {
        displayMode = value - 3;
        redraw();
        return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    }
    // Whole codes are compared here, since the kind is the same 16 as for display modes. The
    // converter goes to the first port of the group, where showValueStatus is told to look.
    if (kind == 16 && (code == kCodeFormatterNoneX || code == kCodeFormatterX || code == kCodeFormatterNoneY ||
                       code == kCodeFormatterY)) {
        const bool xGroup = code == kCodeFormatterNoneX || code == kCodeFormatterX;
        OX_ControlPort* port = getPort(xGroup ? 0 : kGroupPorts);
        const bool none = code == kCodeFormatterNoneX || code == kCodeFormatterNoneY;
        if (port) port->valueToString = none ? nullptr : static_cast<const OX_ValueToString::Converter*>(entry->userData);
        return true;
    }
    if (kind == OX_EditMenuCmd_ControlSpecific && (value == 1 || value == 2)) {
        assignFromSelection(value);
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

// Replaces the bindings of one axis with parameters of the selected controls. The ports are
// emptied first because receive fills only unbound ones. gAssignAxis is set just around the send,
// so answers outside it are ignored.
void OX_View_MetaXY::assignFromSelection(int32_t axis) {
    OX_STD::print(axis == 1 ? "assign X from selection\n" : "assign Y from selection\n");
    const int32_t first = axis == 1 ? 0 : kGroupPorts;
    for (int32_t p = first; p < first + kGroupPorts; ++p) connectParameterPort(p, nullptr);
    gAssignAxis = axis;
    send(0, kMsgCollectSelected, kMsgAssignAnswer, this);
    gAssignAxis = 0;
}

intptr_t OX_View_MetaXY::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // Accepts an answer only if it names this pad, an assignment is running and the pad is not
    // answering itself.
    if (message == kMsgAssignAnswer && data == this && gAssignAxis != 0 && sender != this) {
        auto* control = dynamic_cast<OX_ViewControl*>(sender);
        const OX_parameter* parameter = control && control->getNumPorts() > 0 ? control->getParamInfo(0) : nullptr;
        if (parameter) {
            const int32_t first = gAssignAxis == 1 ? 0 : kGroupPorts;
            // An answer takes the first free port of the group and then stops, so parameters line
            // up in the order of arrival. Once all four are taken, a further answer changes
            // nothing.
            for (int32_t p = first; p < first + kGroupPorts; ++p)
                if (!getParamInfo(p)) {
                    connectParameterPort(p, parameter);
                    break;
                }
        }
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}
