/*
 * Turns an angle and a radius into a place on the dial and turns mouse movement back into the two
 * values. Limits arrive through connectParameterPort and values through setParameterValue;
 * graphicRect maps them to a rectangle that both draw and the hit test in mouseDown use. mouseDown
 * must run before mouseDrag, because it stores the kind of drag and the starting point that the
 * drag works from. The timer feeds meter readings through the same setParameterValue.
 */
#include "OX_View/Controls/value/OX_View_RadiusDial.h"

#include <cmath>
#include <cstring>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"

const char OX_View_RadiusDial::kTypeName[] = "RadiusDial";

namespace {

constexpr float kRadiusDialTwoPi = 6.28318530717958647692f;
const int32_t kRadiusDialValueKinds[] = {ParamInfo::kContinuous, 2};
const int32_t kRadiusDialMeterKinds[] = {ParamInfo::kMeter};
// The third field is the length of the kinds array beside it, so the two change together. The row
// order is the one the Port enum and setParameterValue index by.
const OX_PortType kRadiusDialPorts[] = {
    {0, "RadiusDial Angle", 2, kRadiusDialValueKinds},
    {1, "RadiusDial Radius", 2, kRadiusDialValueKinds},
    {2, "RadiusDial AngleMeter", 1, kRadiusDialMeterKinds},
    {3, "RadiusDial RadiusMeter", 1, kRadiusDialMeterKinds},
};
// The order must match the Graphic enum, which indexes graphics[].
const OX_String32 kRadiusDialGraphics[] = {"RadiusDialBackground", "RadiusDialBall", "RadiusDialMeter"};

float dialDistance(vec2 a, vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

OX_View_RadiusDial::OX_View_RadiusDial(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_RadiusDial::create;
    initControl(0, 4, kRadiusDialPorts, 0, nullptr, 0, nullptr, 3, kRadiusDialGraphics, true);
}

OX_ViewControl* OX_View_RadiusDial::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_RadiusDial(owner, rect);
}

// The high limits are tested downwards and the low ones upwards, so the first hit is the tightest
// band. The comparisons are strict: 320 gives 3, 75 gives 1. With a range of 360 the factor is 4,
// and a 10 pixel drag turns the angle by 10 * 0.5 * 4 = 20.
float OX_View_RadiusDial::sensitivityForRange(float range) {
    if (range > 320) return 4.0f;
    if (range > 190) return 3.0f;
    if (range > 130) return 2.0f;
    if (range < 8) return 0.04f;
    if (range < 16) return 0.2f;
    if (range < 75) return 0.4f;
    return 1.0f;
}

void OX_View_RadiusDial::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // A null parameter leaves the last limits in place; the base class is told either way.
    if (parameter && port == kPortAngle) {
        angleMin = parameter->minValue;
        angleMax = parameter->maxValue;
        angleDefault = parameter->defaultValue;
        angleSensitivity = sensitivityForRange(angleMax - angleMin);
    } else if (parameter && port == kPortRadius) {
        radiusMin = parameter->minValue;
        radiusMax = parameter->maxValue;
        radiusDefault = parameter->defaultValue;
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

void OX_View_RadiusDial::setParameterValue(int32_t port, const void* value) {
    if (value && port >= 0 && port < 4) {
        // Listed in port order, since the port number is the index.
        float* fields[] = {&angleValue, &radiusValue, &angleMeterValue, &radiusMeterValue};
        std::memcpy(fields[port], value, sizeof(float));
    }
    OX_ViewControl::setParameterValue(port, value);
}

// The farthest a graphic's centre may move sideways with the graphic still inside the bounds: 200
// wide with a 20 wide ball gives 90.
float OX_View_RadiusDial::fullRadius(float graphicWidth) const { return (bounds.w - graphicWidth) / 2; }

float OX_View_RadiusDial::wrapAngle(float a) const {
    // fmod keeps the sign of its first argument, so a negative rest needs one turn added. With a
    // maximum of 100, 130 becomes 30 and -20 becomes 80.
    a = std::fmod(a, angleMax);
    return a < 0 ? a + angleMax : a;
}

OX_Rect OX_View_RadiusDial::graphicRect(float gw, float gh, float a, float r) {
    // With a maximum of 360, an angle of 45 gives phi 0, which is straight up; 135 gives a quarter
    // turn, which is to the right. mouseDrag holds the inverse, so the eighth of a turn must stay
    // the same in both.
    const float phi = angleMax > 0 ? a / angleMax * kRadiusDialTwoPi - kRadiusDialTwoPi / 8 : -kRadiusDialTwoPi / 8;
    const float d = radiusMax > 0 ? fullRadius(gw) * r / radiusMax : 0.0f;
    return OX_Rect{bounds.x + (bounds.w - gw) / 2 + d * std::sin(phi), bounds.y + (bounds.h - gh) / 2 - d * std::cos(phi),
                   gw, gh};
}

// Callers record the undo step before they send the new value. A port without a parameter gets
// none.
void OX_View_RadiusDial::addUndoFor(int32_t port) {
    if (viewMan && getParamInfo(port))
        viewMan->addUndo(new OX_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", port, this));
}

void OX_View_RadiusDial::draw(OX_Context* context) {
    if (!context) return;
    if (OX_Graphic* g = graphics[kBackground]) g->drawScaled(context, bounds, 1.0f);
    // The meter is drawn before the ball so that the ball stays on top where they overlap.
    if (OX_Graphic* g = graphics[kMeter])
        g->drawScaled(context, graphicRect(g->getWidth(), g->getHeight(), angleMeterValue, radiusMeterValue), 1.0f);
    if (OX_Graphic* g = graphics[kBall])
        g->drawScaled(context, graphicRect(g->getWidth(), g->getHeight(), angleValue, radiusValue), 1.0f);
}

void OX_View_RadiusDial::doubleClick(const vec2* point, uint32_t) {
    if (!point) return;
    const vec2 p = *point;
    const float h = bounds.w / 2;
    const float x = bounds.x, y = bounds.y, w = bounds.w, hh = bounds.h;
    const float range = angleMax - angleMin;
    // These starting values already describe the upper left corner, which is why the first branch
    // below is empty.
    float angle = angleMin, radius = radiusMax;
    // The order matters where circles overlap: the upper left corner wins over the centre, and the
    // centre wins over the other corners. On a 200 x 200 dial the middle of the top edge lies
    // exactly 100 from both corners, hits no circle and changes nothing.
    if (dialDistance(p, {x, y}) < h) {
    } else if (dialDistance(p, {x + w / 2, y + hh / 2}) < h / 2) {
        radius = radiusMin;
    } else if (dialDistance(p, {x + w, y}) < h) {
        angle += 0.25f * range;
    } else if (dialDistance(p, {x + w, y + hh}) < h) {
        angle += 0.5f * range;
    } else if (dialDistance(p, {x, y + hh}) < h) {
        angle += 0.75f * range;
    } else {
        return;
    }
    if (radius < 0) return;
    addUndoFor(kPortAngle);
    addUndoFor(kPortRadius);
    ParameterValueSet(kPortAngle, &angle);
    ParameterValueSet(kPortRadius, &radius);
}

bool OX_View_RadiusDial::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    // A ball drag moves this point along with the mouse, while an angle drag keeps it at the
    // press.
    dragPoint = *point;
    if ((modifiers & kModControl) && viewMan) {
        OX_Menu::Menu menu(viewMan, 0);
        fillMenuInfo(&menu);
        addMetaAssignMenu(&menu);
        viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
        return true;
    }
    // Without a ball graphic there is nothing to hit, so the press turns the angle.
    OX_Graphic* ball = graphics[kBall];
    const OX_Rect r = ball ? graphicRect(ball->getWidth(), ball->getHeight(), angleValue, radiusValue) : OX_Rect{};
    if (ball && point->x >= r.x && point->x <= r.x + r.w && point->y >= r.y && point->y <= r.y + r.h) {
        addUndoFor(kPortAngle);
        addUndoFor(kPortRadius);
        sendParameterValue(kPortRadius, &radiusValue);
        ballCentre = {r.x + r.w / 2, r.y + r.h / 2};
        dragKind = 1;
    } else {
        addUndoFor(kPortAngle);
        dragKind = 0;
        angleAtPress = angleValue;
        sendParameterValue(kPortAngle, &angleValue);
    }
    return true;
}

void OX_View_RadiusDial::mouseDrag(const vec2* point) {
    // Without a positive angle maximum there is no turn to wrap into.
    if (!point || !(angleMax > 0)) return;
    const vec2 p = *point;
    OX_Graphic* ball = graphics[kBall];
    if (dragKind == 1 && ball) {
        const float full = fullRadius(ball->getWidth());
        if (!(full > 0)) return;
        // The centre follows the mouse without a limit; only the radius is capped. After an
        // overshoot past the rim, the mouse must come back the same way before the radius shrinks.
        ballCentre.x += p.x - dragPoint.x;
        ballCentre.y += p.y - dragPoint.y;
        dragPoint = p;
        const vec2 v{bounds.x + bounds.w / 2 - ballCentre.x, bounds.y + bounds.h / 2 - ballCentre.y};
        float radius = std::hypot(v.x, v.y) / full * radiusMax;
        if (radius > radiusMax) radius = radiusMax;
        // The vector runs from the ball to the centre, so a ball straight above gives atan2 0 and
        // an eighth of the maximum, 45 of 360. A ball to the left gives -45, which wraps to 315.
        float angle = wrapAngle(-angleMax * (std::atan2(v.x, v.y) / kRadiusDialTwoPi - 0.125f));
        ParameterValueSet(kPortAngle, &angle);
        ParameterValueSet(kPortRadius, &radius);
        return;
    }
    // Worked out from the press and not step by step, so returning to the press point restores the
    // angle. Moving up raises it.
    float angle = wrapAngle(angleAtPress + (dragPoint.y - p.y) * 0.5f * angleSensitivity);
    if (angle != angleValue) ParameterValueSet(kPortAngle, &angle);
}

void OX_View_RadiusDial::mouseUp(const vec2* point) { mouseDrag(point); }

void OX_View_RadiusDial::timer() {
    OX_View_Interface* vi = viewInterface();
    if (!vi) return;
    float v = 0;
    // The comparison is with the last accepted reading, so slow drift adds up until it passes the
    // threshold.
    if (const OX_parameter* p = getParamInfo(kPortAngleMeter); p && OX_PolledBlock::readFloat(vi, p, &v) &&
                                                                 std::fabs(v - angleMeterValue) > 0.01f)
        setParameterValue(kPortAngleMeter, &v);
    if (const OX_parameter* p = getParamInfo(kPortRadiusMeter); p && OX_PolledBlock::readFloat(vi, p, &v) &&
                                                                  std::fabs(v - radiusMeterValue) > 1.0f)
        setParameterValue(kPortRadiusMeter, &v);
}
