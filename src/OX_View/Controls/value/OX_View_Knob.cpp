/*
 * Turns mouse, wheel and menu gestures into values of a parameter and draws the current value as
 * background, arc and pointer. Values arriving from the engine enter through setParameterValue,
 * are converted to display units and kept in displayValue, from which displayPosition derives the
 * 0..1 position that draw uses. Gestures run the other way: they compute a new display value and
 * hand it to setValue. mouseDown must come before mouseDrag, because it records the start point,
 * the start value and the fine or ring mode that the drag reads. The value at port 1 picks a name
 * that sets the caption and can make the knob inactive, which changes both the drawing and what a
 * click does.
 */
#include "OX_View/Controls/value/OX_View_Knob.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "OX_View/Controls/displays/OX_View_Label.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_SharedTables.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_ValueToString.h"

const char OX_View_Knob::kTypeName[] = "Knob";

namespace {

constexpr float kKnobPi = 3.14159265358979f;
// Marks the value-to-string entries of the edit menu: performEditMenu passes it when adding them,
// and handleMenuItem finds it again in the low 16 bits of the entry id.
constexpr int32_t kValueToStringKind = 16;

const int32_t kKnobValueKinds[] = {1, 2};
const int32_t kKnobMenuKinds[] = {0};
const OX_PortType kKnobPorts[] = {
    {0, "Knob Value", 2, kKnobValueKinds},
    {1, "Menu", 1, kKnobMenuKinds},
};
// The order matters: draw fetches these by index, 0 for the background, 1 for the arc and 2 for
// the pointer.
const OX_String32 kKnobGraphics[] = {"KnobBackground", "KnobForeGround", "KnobForePointer"};
// Where the value arc starts: the zero of a range that has one inside it,
// the range's start, the middle of the sweep.
const OX_String32 kArcOriginNames[] = {"auto", "minimum", "centre", ""};

// Truncation toward zero, as the integer geometry of the hit tests uses it.
inline float T(float x) { return std::trunc(x); }
inline int64_t I(float x) { return static_cast<int64_t>(x); }

// Shared by all knobs: the mouse-down landed on the ring outside the body;
// only meaningful during the gesture that set it.
bool gRingClick = false;

}  // namespace

OX_View_Knob::OX_View_Knob(OX_ViewMan* owner, const OX_Rect& rect) : OX_View_ModClient(owner, rect) {
    // The 2 and the 3 are the lengths of the port and graphic tables, so they must change together
    // with those tables.
    initControl(0, 2, kKnobPorts, 0, nullptr, 0, nullptr, 3, kKnobGraphics, false);
    makeDefaultName(kTypeName);
    factory = &OX_View_Knob::create;
    wheelEditable = true;
}

OX_ViewControl* OX_View_Knob::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_Knob(owner, rect); }

int32_t OX_View_Knob::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    // The base class fills its rows first and the knob appends thirteen more. No array size is
    // passed, so the caller's array must have room for both sets.
    int32_t n = OX_View_ModClient::getPropertyDescriptors(out);
    using namespace OX_PropertyRows;
    // Every default equals the value a new knob starts with, so a knob that
    // keeps its initial state writes nothing and reads back unchanged.
    out[n++] = intRow("foreGroundBlend", &foreGroundBlend, blendModeNames, 0, 12, 0, 1);
    out[n++] = intRow("pointerBlend", &pointerBlend, blendModeNames, 0, 12, 0, 0.01f);
    out[n++] = boolRow("pointerNeedsRotation", &pointerNeedsRotation, true);
    out[n++] = boolRow("backgroundNeedsValue", &backgroundNeedsValue, false);
    out[n++] = floatRow("customScale", &customScale, 0, 10, 0, 0.01f);
    out[n++] = floatRow("customSnap", &customSnap, 0, 10, 0, 0.01f);
    out[n++] = floatRow("radialExtent", &radialExtent, -0.5f, 3, 0, 0.01f);
    out[n++] = floatRow("quantize step", &quantizeStep, 0, 20, 0, 0.1f);
    out[n++] = boolRow("use modulo", &useModulo, false);
    out[n++] = intRow("normedMouseTravel", &mouseTravelPercent, nullptr, 0, 100, 0, 1);
    out[n++] = floatRow("MatrixRingRadius", &matrixRingRadius, 1, 99, 95, 1);
    out[n++] = floatRow("MatrixRingWidth", &matrixRingWidth, 1, 99, 4, 0.2f);
    out[n++] = intRow("arcOrigin", &arcOrigin, kArcOriginNames, 0, 2, kArcAuto, 1);
    return n;
}

// ---------------------------------------------------------------------------
// Values

float OX_KnobDragStep(float range, bool wideSteps, bool fineSteps) {
    // The tests run from the widest range down and are strict, so a range of exactly 4000 gives
    // 10, not 40. Without wideSteps a range of 5000 falls through to 4.
    if (wideSteps && range > 4000) return 40;
    if (wideSteps && range > 1000) return 10;
    if (range > 190) return 4;
    if (range > 130) return 2;
    if (!fineSteps) return 1;
    return range < 8 ? 0.04f : range < 16 ? 0.2f : range < 75 ? 0.4f : 1.0f;
}

// Caches what the knob needs from the parameter before the base class is told. A null parameter
// leaves the cached range and names as they were.
void OX_View_Knob::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    if (parameter && port == 1) {
        // Entry 0 of the list belongs to the parameter's minimum, which is why menuMinimum is kept
        // beside it for menuValueName to subtract.
        if (OX_View_Interface* vi = viewInterface()) menuNames = OX_ValueToString::buildValueNameList(vi, *parameter, 0);
        menuMinimum = parameter->minValue;
    } else if (parameter && port == 0) {
        minimum = parameter->minValue;
        maximum = parameter->maxValue;
        defaultValue = parameter->defaultValue;
        // A 0..1 parameter gets 0.04 and a 0..100 parameter gets 1. mouseDrag also uses a step
        // above 9 as its sign of a very wide range.
        dragStep = OX_KnobDragStep(maximum - minimum, true, true);
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

const char* OX_View_Knob::menuValueName() const {
    // The cast truncates toward zero: with a minimum of 0, a value of 3.7 selects name 3. The
    // bounds test that follows also covers an empty name list.
    const int64_t index = static_cast<int64_t>(menuValue - menuMinimum);
    if (index < 0 || index >= static_cast<int64_t>(menuNames.size())) return nullptr;
    return menuNames[static_cast<size_t>(index)].data();
}

void OX_View_Knob::applyMenuValue() {
    const char* n = menuValueName();
    if (!n) return;  // an index outside the names changes nothing
    // The literal name "none" switches the knob off, so this depends on the text of the name and
    // not on its index.
    active = std::strcmp(n, "none") != 0;
    // Copies at most 31 characters. The last byte of caption is zero from its initialiser and is
    // not written here, so a longer name is cut but stays terminated.
    std::strncpy(caption, active ? n : "...", sizeof caption - 1);
    if (getFirstChildControl()) setLabelText(caption);
}

void OX_View_Knob::setParameterValue(int32_t port, const void* value) {
    if (port == 0) {
        // The base class runs first so that getPortValue can be asked for the port's value
        // afterwards; the argument serves only as a fallback. With neither at hand, displayValue
        // stays unchanged.
        OX_ViewControl::setParameterValue(port, value);
        const void* engine = getPortValue(0);
        if (!engine) engine = value;
        if (engine) displayValue = skewValue(0, 1, *static_cast<const float*>(engine));
    } else if (port == 1) {
        // Stored before applyMenuValue, which reads it. A null value applies the previous menu
        // value again.
        if (value) menuValue = *static_cast<const float*>(value);
        OX_ViewControl::setParameterValue(port, value);
        applyMenuValue();
    }
}

// Takes display units and does not assign displayValue itself. Callers that need the new value at
// once, such as a ring click, assign it before the call.
void OX_View_Knob::setValue(float display) { ParameterValueSet(0, &display); }

// ---------------------------------------------------------------------------
// Geometry

float OX_View_Knob::angleAt(const vec2& point) {
    const OX_Rect& r = *getRect();
    const float cx = T(r.x + r.w / 2), cy = T(r.y + r.h / 2);
    const float dx = T(point.x) - cx, dy = T(point.y) - cy;
    // Passing dx first measures the angle from straight down, and the minus sign makes it grow
    // clockwise on a screen whose y points down. Subtracting 30 puts zero at the start of the
    // sweep. A point straight left gives 60, straight up 150, straight right 240 and straight down
    // 330, which lies in the gap.
    float a = std::atan2(dx, dy) * (-180.0f / kKnobPi) - 30.0f;
    if (a < 0) a += 360;
    if (a > 360) a -= 360;
    // The 60-degree gap at the bottom gets a 10-degree margin at each side that sticks to the
    // nearer end. Angles from 310 to 350 pass through unchanged, and callers recognise the gap by
    // a result above 300.
    if (a > 350)
        a = 0;
    else if (a > 300 && a < 310)
        a = 300;
    return a;
}

float OX_View_Knob::valueFromPoint(const vec2& point) {
    const float a = angleAt(point);
    // In the gap there is no value to read, so the current one is kept and a ring drag does not
    // jump between the ends.
    if (a > 300) return displayValue;
    const float t = a / 300.0f, r = maximum - minimum;
    // The grid gets finer for small ranges. For 0..10 an angle of 100 degrees gives 3.33, which
    // truncates to 3.25 on the 0.25 grid; for 0..100 an angle of 150 gives 50.
    const float g = r < 25 ? 0.25f : r < 50 ? 0.5f : 1.0f;
    return T((t * r + minimum) / g) * g;
}

float OX_View_Knob::displayPosition() {
    // A modulo period or quantize step of 0 or less has no grid.
    const bool modulo = useModulo && quantizeStep > 0;
    const float q = modulo || quantizeStep <= 0 ? 0.0f : quantizeStep;
    float v = displayValue;
    // Stretches one modulo period over the whole sweep. For 0..360 with a period of 90, a value of
    // 135 becomes 540 and f becomes 1.5, which the wrap below turns into 0.5.
    if (modulo) v = (maximum - minimum) * displayValue / quantizeStep;
    // An empty range divides by 1 instead of 0.
    const float r = maximum != minimum ? maximum - minimum : 1.0f;
    float f = (v - minimum) / r;
    float divisor = r;
    // Shows a quantised value as a step index over the number of steps less one. For 0..100 with
    // step 25 there are 4 steps, and 75 has index 2, so it is drawn at 2/3. With fewer than two
    // steps f keeps the plain proportion.
    if (q != 0 && minimum <= 0) {
        const float steps = T(r / q);
        if (steps - 1 > 0) {
            const float k = v > minimum ? std::ceil((v - minimum) / q) - 1 : 0.0f;
            f = (k < 0 ? 0 : k) / (steps - 1);
        }
    } else if (q != 0) {
        auto R = [](float x) { return T(x + 0.5f); };
        // For a minimum above 0 only divisor changes, and it is read only for the inactive
        // position; f stays proportional. For 10..100 with step 25, maxQ is 85 and minQ is 10, so
        // divisor is 75.
        const float a = R((maximum + r) / q) * q - T(r);
        const float maxQ = maximum < a ? a - q : a;
        const float b = R((minimum + r) / q) * q - T(r);
        const float minQ = b < minimum ? b + q : b;
        if (maxQ != minQ) divisor = maxQ - minQ;
    }
    // The finite test keeps infinity and NaN out of the wrap. A whole number of periods lands on 1
    // and not on 0: an f of 2 loses 1 and shows the full sweep.
    if (modulo && getPort(0)->parameter && std::isfinite(f)) {
        f -= std::ceil(f) - 1;  // into (0, 1]
        if (f <= 0) f += 1;
    }
    // An inactive knob rests at its default position, whatever value it holds.
    if (!active) return (defaultValue - minimum) / divisor;
    // The exact ends are pinned after all the grid work. Without this, a modulo knob at a minimum
    // of 0 would wrap from 0 to 1 and show a full arc.
    if (displayValue == minimum) return 0;
    if (displayValue == maximum) return 1;
    return f;
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_Knob::draw(OX_Context* context) {
    if (!context) return;
    const float f = displayPosition();
    const OX_Rect& b = *getRect();
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(context, b, backgroundNeedsValue ? f : 1.0f);
    // Paints with another blend mode and then restores the previous one, so the pointer and the
    // matrix spot do not inherit the arc's mode. A mode of 0 leaves the context untouched.
    auto blended = [context](int32_t blend, auto&& paint) {
        const int32_t before = context->getBlendMode();
        if (blend > 0) context->setBlendMode(blend);
        paint();
        if (blend > 0) context->setBlendMode(before);
    };
    if (OX_Graphic* g = getGraphic(1)) {
        blended(foreGroundBlend, [&] {
            // A bipolar value grows its arc from its zero, so the zero shows
            // no arc; a graphic that cannot draw a part draws its frame.
            const float origin = arcOriginPosition();
            if (!(origin > 0.0f && g->drawSpan(context, b, origin, f))) g->drawScaled(context, b, f);
        });
    }
    if (OX_Graphic* g = getGraphic(2)) {
        blended(pointerBlend, [&] {
            if (!pointerNeedsRotation) {
                g->drawScaled(context, b, f);
                return;
            }
            // Size is a percentage of the width, radius a percentage of half the width. At width
            // 100 the defaults give a pointer 10 wide whose centre lies 25 from the middle.
            const float s = pointerSize * b.w * 0.01f, rho = pointerRadius * b.w * 0.005f;
            // Position 0.5 points straight up and the ends lie 150 degrees to either side. Hence
            // sine serves x and negated cosine serves y, which grows downward.
            const float a = (f - 0.5f) * 300.0f * kKnobPi / 180.0f;
            const float cx = b.x + b.w / 2, cy = b.y + b.h / 2;
            g->drawScaled(context, OX_Rect{cx + std::sin(a) * rho - s / 2, cy - std::cos(a) * rho - s / 2, s, s}, 1.0f);
        });
    }
    drawMatrixSpot(context);
}

// Returns 0 for an inactive knob, an empty range or the minimum setting, and draw then paints the
// ordinary frame from the start of the sweep.
float OX_View_Knob::arcOriginPosition() {
    if (!active || maximum <= minimum) return 0.0f;
    if (arcOrigin == kArcCentre) return 0.5f;
    if (arcOrigin != kArcAuto || !(minimum < 0.0f && maximum > 0.0f)) return 0.0f;
    // The engine's zero in display units (the skew may move it).
    const float zero = getParamInfo(0) ? skewValue(0, 1, 0.0f) : 0.0f;
    // For -50..100 with an unskewed zero this gives 1/3. A skew that moves zero onto or past an
    // end falls back to 0.
    const float f = (zero - minimum) / (maximum - minimum);
    return f > 0.0f && f < 1.0f ? f : 0.0f;
}

void OX_View_Knob::drawModulationRing(OX_Context* context, int32_t, OX_Colour* outer, OX_Colour* inner,
                                      float depth) {
    if (!context || maximum == minimum) return;
    const float p0 = (displayValue - minimum) / (maximum - minimum);
    // On a symmetric range a depth of 100 covers half the sweep. For -50..50 at 0 the ring runs
    // from 0.5 to 1, while for 0..100 at 20 a depth of 30 runs from 0.2 to 0.5.
    const float factor = minimum == -maximum ? 0.5f : 1.0f;
    float end = p0 + depth * 0.01f * factor;
    if (end < 0) end = 0;
    if (end > 1) end = 1;
    const float span = end - p0;
    if (span == 0 || !std::isfinite(span)) return;
    const OX_Rect& b = *getRect();
    const float rho = matrixRingRadius * b.w * 0.005f;
    // The number of points grows with the arc. At width 100 and radius 95, rho is 47.5 and half a
    // sweep takes 71 points. The cap matches the array below, and at least 2 points are needed
    // because the loop divides by n - 1.
    int64_t n = I(std::fabs(span) * 3 * rho);
    if (n > kMaxRingPoints) n = kMaxRingPoints;
    if (n < 2) return;
    vec2 points[kMaxRingPoints];
    const float cx = b.x + b.w / 2, cy = b.y + b.h / 2;
    for (int64_t i = 0; i < n; ++i) {
        const float position = p0 + static_cast<float>(i) * span / static_cast<float>(n - 1);
        const float a = (position - 0.5f) * 300.0f * kKnobPi / 180.0f;
        points[i] = vec2{cx + std::sin(a) * rho, cy - std::cos(a) * rho};
    }
    const float width = b.w * matrixRingWidth * 0.01f;
    if (outer) context->setColour(outer);
    // The wide stroke must come first, since the half-width stroke is laid over it and leaves an
    // outer edge on both sides. A null colour keeps the one already set in the context.
    context->strokePath(points, static_cast<int32_t>(n), false, width);
    if (inner) context->setColour(inner);
    context->strokePath(points, static_cast<int32_t>(n), false, width / 2);
}

// ---------------------------------------------------------------------------
// Hit test and mouse

OX_ViewControl* OX_View_Knob::getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) {
    OX_ViewControl* base = OX_View_ModClient::getControlInPoint(point, relative, best);
    if (!point || isInEditMode() || !isShown(true) || radialExtent == 0) return base;
    const OX_Rect& r = *getRect();
    const float half = r.w / 2;
    const int64_t dx = I(point->x) - I(r.x + half), dy = I(point->y) - I(r.y + r.h / 2);
    // The hit circle comes from the width alone: width 60 with an extent of 0.5 gives radius 45,
    // and -0.5 shrinks it to 15. The circle can therefore claim points outside the rectangle and
    // give up corners inside it.
    const float radius = radialExtent * half + half;
    const bool hit = dx * dx + dy * dy < I(radius * radius);
    if (base == this) return hit ? this : nullptr;
    return hit ? this : base;
}

// Returns true when a drag should follow, which mouseWheel relies on for its simulated drag. Menu
// clicks and the Option reset return false.
bool OX_View_Knob::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    // The modulation client gets the first look. If it takes the click, no drag state of the knob
    // is touched.
    if (MC_mouseDown(*point, modifiers)) return true;
    dragStartPoint = lastPoint = *point;
    const OX_parameter* menuParameter = getParamInfo(1);
    // Cleared before any of the early returns below, because the flag is shared by all knobs and
    // may still hold the state of another gesture.
    gRingClick = false;
    if ((modifiers & kModControl) && !menuParameter) {
        performContextMenu(*point, modifiers);
        return false;
    }
    if ((modifiers & kModControl) || !active) {
        performContextMenu_withMenuInfo(*point, modifiers, menuParameter);
        return false;
    }
    // The current menu value's name selects what carries that name.
    if (menuParameter && touchSelect && viewMan)
        if (const char* n = menuValueName()) viewMan->setTouchSelection(n);
    OX_View_Interface* vi = viewInterface();
    if (const OX_parameter* p = getParamInfo(0); p && vi) {
        const OX_ModuleTableEntry* module = vi->getModuleInfo(p->moduleId);
        // Applies when the module of port 0 has a short id starting with "MM". Its Source value,
        // if above 0, is sent out as the modulation source to attach.
        if (module && std::strncmp(module->shortId, "MM", 2) == 0) {
            if (const ParamInfo* source = vi->findParameter(module->shortId, "Source")) {
                const auto s = static_cast<int32_t>(vi->getParameterValue(source->ParamID, false));
                if (s > 0) send(kControlMask, kMsgModAttach, s, nullptr);
            }
        }
    }
    if (modifiers & kModOption) {
        setValue(skewValue(0, 1, defaultValue));
        return false;
    }
    bool fineDecided = false;
    if (radialExtent != 0) {
        const OX_Rect& r = *getRect();
        const float half = r.w / 2;
        const int64_t dx = I(point->x) - I(r.x + half), dy = I(point->y) - I(r.y + r.h / 2);
        // Beyond half the width the click is on the ring. With width 60, a click 40 to the right
        // compares 1600 with 900 and counts as outside the body.
        if (dx * dx + dy * dy > I(half * half)) {
            if (angleAt(*point) <= 300) {
                // Assigned here as well as sent, because dragStartValue and the engine value below
                // are both taken from displayValue.
                displayValue = valueFromPoint(*point);
                setValue(displayValue);
                gRingClick = true;
            } else {
                // A ring click in the bottom gap has no value to jump to, so it starts a fine
                // drag. The second flag stops the general rule below from overwriting that choice.
                fineDrag = true;
                fineDecided = true;
            }
        }
    }
    if (!fineDecided) fineDrag = (modifiers & kModShift) != 0 || customScale == 0.01f;
    dragStartValue = displayValue;
    const float engine = skewValue(0, 0, displayValue);
    sendParameterValue(0, &engine);
    return true;
}

void OX_View_Knob::mouseDrag(const vec2* point) {
    if (!point) return;
    if (MC_adjustMatrixParameter(*point)) return;
    // Positive when the mouse moves up, as screen y grows downward. It is measured from the start
    // of the drag, so rounding does not build up between events.
    const float dy = dragStartPoint.y - point->y;
    const float q = useModulo || quantizeStep <= 0 ? 0.0f : quantizeStep;
    lastPoint = *point;
    const float r = maximum - minimum;
    if (gRingClick && !fineDrag) {
        float v = valueFromPoint(*point);
        // Moves by whole steps from the current value, which keeps its offset from the grid. With
        // step 4, going from 10 toward 21 crosses 3 grid lines and gives 22.
        if (q != 0) v = displayValue + (std::floor(v / q) - std::floor(displayValue / q)) * q;
        if (v != displayValue) setValue(v);
        return;
    }
    float v;
    if (fineDrag) {
        // One pixel is 0.01 units, or a full unit for ranges above 1000, where dragStep is at
        // least 10.
        v = dragStartValue + (dragStep > 9 ? dy : dy * 0.01f);
    } else if (customScale != 0) {
        const float g = r < 11 ? 0.1f : r < 25 ? 0.2f : r < 50 ? 0.5f : 1.0f;
        // For a range of 100 the grid is 1, so 7 pixels at a scale of 0.5 make 3.5 and move the
        // value by 3.
        v = dragStartValue + T(dy * customScale / g) * g;
    } else if (mouseTravelPercent != 0) {
        OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
        const float h = root ? root->getRect()->h : 0.0f;
        // The percentage says how much of the root control's height covers the full range. At 50
        // percent of 800, a 40-pixel drag over a range of 100 adds 10. Without a usable height the
        // value stays at its start.
        v = h > 0 ? dragStartValue + dy / (static_cast<float>(mouseTravelPercent) / 100.0f * h) * r : dragStartValue;
    } else {
        // Half a step per pixel: a 0..1 range needs 50 pixels for its full travel.
        v = dragStartValue + dy * 0.5f * dragStep;
    }
    // An infinite target would keep the stepping loops below from ending.
    if (!std::isfinite(v)) return;
    auto onSnapGrid = [this] {
        if (customSnap == 0) return false;
        const float k = displayValue / customSnap;
        return k == std::floor(k);
    };
    // After landing on a multiple of customSnap, the next three drag events are swallowed so the
    // value is felt to stick. The travel is not lost, since v is measured from the drag's start.
    if (!fineDrag && onSnapGrid() && snapHoldCount > 0) {
        --snapHoldCount;
        return;
    }
    bool clamped = false;
    // Small steps and fine drags stop at the range ends. Steps of 6 or more are left unclamped
    // here and are brought back by whole steps further down, so they stay on their own grid.
    if (q < 6 || fineDrag) {
        if (v < minimum) v = minimum, clamped = true;
        if (v > maximum) v = maximum, clamped = true;
    }
    if (v != displayValue) {
        // Rounds to two decimals by magnitude and restores the sign, so 3.14159 becomes 3.14 and
        // negative values mirror positive ones.
        v = std::copysign(std::round(std::fabs(v) * 100.0f) / 100.0f, v);
        if (q == 0 || fineDrag || clamped) {
            if (clamped) displayValue = v;
            setValue(v);
        } else {
            // Walks from the current value in whole steps without passing the target. From 10 with
            // step 4 and a target of 19 it stops at 18; a move shorter than one step leaves the
            // value as it is.
            float c = displayValue;
            if (c - q >= v) {
                while (c - q >= v) c -= q;
            } else {
                while (c + q <= v) c += q;
            }
            if (q >= 6) {
                while (c < minimum) c += q;
                while (c > maximum) c -= q;
            }
            displayValue = c;
            setValue(c);
        }
    }
    if (onSnapGrid()) snapHoldCount = 3;
}

void OX_View_Knob::mouseUp(const vec2*) { MC_mouseUp(); }

void OX_View_Knob::mouseWheel(int32_t amount, uint32_t modifiers) {
    if (MC_mouseWheel(amount, modifiers) || !active) return;
    // The undo entry is made before the change and once per group: while the group is held,
    // further wheel events add none.
    if (const OX_parameter* p = getParamInfo(0); p && viewMan && !viewMan->isUndoGroupHeld()) {
        viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
        viewMan->setUndoGroupHeld(true);
    }
    if (mouseHeld) {
        // During a drag the wheel shifts the drag's start point and replays the last position. An
        // amount of 5 acts like one more pixel upward, and later mouse moves continue from there
        // without a jump.
        dragStartPoint.y += static_cast<float>(amount) * 0.2f;
        const vec2 at = lastPoint;
        mouseDrag(&at);
        return;
    }
    if (modifiers & kModShift) {
        float v = displayValue + (amount > 0 ? 0.01f : -0.01f);
        if (v < minimum) v = minimum;
        if (v > maximum) v = maximum;
        if (v != displayValue) setValue(v);
        return;
    }
    if (quantizeStep != 0 && !useModulo) {
        const float v = displayValue + (amount > 0 ? quantizeStep : -quantizeStep);
        // A step that would leave the range is refused, not clamped, so the value stays on its
        // grid.
        if (v >= minimum && v <= maximum) setValue(v);
        return;
    }
    const float keptScale = customScale;
    // Clearing customScale makes the simulated drag below use ordinary travel. It must be restored
    // afterwards, as it is a stored property of the knob.
    customScale = 0;
    const OX_Rect& r = *getRect();
    const vec2 centre{T(r.x + r.w / 2), T(r.y + r.h / 2)};
    if (mouseDown(&centre, 0)) {
        // Two pixels per unit of amount cancel the factor of one half in mouseDrag, so without a
        // travel percentage an amount of 1 moves the value by one dragStep.
        const vec2 to{centre.x, centre.y - 2.0f * static_cast<float>(amount)};
        mouseDrag(&to);
    }
    customScale = keptScale;
}

void OX_View_Knob::doubleClick(const vec2* point, uint32_t modifiers) {
    if (point && MC_doubleClick(*point, modifiers)) return;
    if (getParamInfo(0) && viewMan)
        viewMan->addUndo(new OX_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", 0, this));
    // The default is an engine value: take it to display units first.
    float t = skewValue(0, 1, defaultValue);
    const float period = quantizeStep;
    if (useModulo && period > 0) {
        // Picks the copy of the default nearest the current value, so a reset turns the knob by
        // half a period at most. With period 12, value 40 and default 0, the result is 36. The
        // loops after it pull the copy back into the range.
        const float u = displayValue, w = period / 2;
        if (t >= u + w) t -= (std::floor((t - (u + w)) / period) + 1) * period;
        if (t <= u - w) t += (std::floor(((u - w) - t) / period) + 1) * period;
        while (t < minimum) t += period;
        while (t > maximum) t -= period;
    }
    setValue(t);
}

// Besides answering, this shows the current value in engine units. A hidden parameter is neither
// shown nor tracked.
bool OX_View_Knob::wantsMouseMoved() {
    const OX_parameter* p = getParamInfo(0);
    if (p && (p->flags & ParamInfo::kFlagHidden)) return false;
    const float engine = skewValue(0, 0, displayValue);
    displayParameterValue(0, &engine);
    return true;
}

bool OX_View_Knob::acceptsKeyValueControl() { return active && OX_ViewControl::acceptsKeyValueControl(); }

// Offers at most the parameter of port 0; the menu parameter is not included. A parameter whose
// minimum equals its maximum is left out, since it has nothing to control.
void OX_View_Knob::collectMidiParameters(std::vector<const OX_parameter*>& out) {
    const OX_parameter* p = getParamInfo(0);
    if (!p) return;
    const int32_t kind = p->baseKind();
    if (kind == 3 || kind == 4 || kind == 5) return;
    if (p->flags & (ParamInfo::kFlagHiddenFromMidiLearn | 0x400u | ParamInfo::kFlagHidden)) return;
    if (p->minValue == p->maxValue) return;
    out.push_back(p);
}

void OX_View_Knob::addSubControl(OX_ViewControl* child, int32_t layerMask, bool) {
    // Passes true whatever the caller asked for, so children are added with relative bounds.
    OX_ViewControl::addSubControl(child, layerMask, true);
    auto* label = dynamic_cast<OX_View_Label*>(child);
    const char* n = menuValueName();
    if (!label || !n) return;
    // A label added after the menu value has arrived gets its text here; later changes reach it
    // through applyMenuValue.
    label->setTextLocked(true);
    label->setText(active ? n : "...");
    label->redraw();
}

intptr_t OX_View_Knob::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgCollectLinkTargets) {
        if (!isStateBitBClear() || !viewMan) return 0;
        // The argument goes into the high half of the id and 16 into the low half, so an argument
        // of 3 gives 196624. The flags differ when the sender's data is this knob.
        viewMan->addMenuItem(argument, argument * 65536 + 16, name, nullptr, data == this ? 0x60000 : 0, this);
        return 0;
    }
    return OX_View_ModClient::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Menus

bool OX_View_Knob::performContextMenu_withMenuInfo(const vec2& point, uint32_t modifiers,
                                                   const OX_parameter* menuParameter) {
    if (!viewMan) return false;
    OX_Menu::Menu menu(viewMan, 0);
    if (!menuNames.empty() && menuParameter) {
        const auto lo = static_cast<int64_t>(menuParameter->minValue);
        const auto hi = static_cast<int64_t>(menuParameter->maxValue);
        const auto current = static_cast<int64_t>(menuValue);
        // Ends at the parameter's maximum or at the last name, whichever comes first, so the list
        // is not read past its end.
        for (int64_t i = lo; i <= hi && i - lo < static_cast<int64_t>(menuNames.size()); ++i) {
            // The action keeps the instance id and not a pointer to the knob. If the knob is gone
            // when the item is chosen, the lookup finds nothing and no value is set.
            const int32_t instance = getInstanceId();
            OX_ViewMan* vm = viewMan;
            const auto value = static_cast<float>(i);
            OX_Menu::Action* a = menu.addActionNoData(menuNames[static_cast<size_t>(i - lo)].data(), true,
                                                      [vm, instance, value] {
                                                          if (OX_ViewControl* c = vm->findControlByInstanceId(instance))
                                                              c->ParameterValueSet(1, &value);
                                                      });
            a->setCheckable();
            a->setChecked(i == current);
        }
        menu.addSeparator();
    }
    fillMenuInfo(&menu);
    addMetaAssignMenu(&menu);
    viewMan->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

bool OX_View_Knob::performContextMenu(const vec2& point, uint32_t modifiers) {
    const OX_parameter* p = getParamInfo(0);
    if (!p || !viewMan) return false;
    OX_Menu::Menu menu(viewMan, 0);
    fillMenuInfo(&menu);
    addMetaAssignMenu(&menu);
    if (std::unique_ptr<OX_Menu::Menu> modulation = MC_createMenu(p); modulation && modulation->getNumItems() > 0) {
        menu.addSeparator();
        menu.mergeItems(*modulation, 0);
    }
    viewMan->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// Takes the value the knob currently shows as its new setting. Quantise and modulo share
// quantizeStep, so choosing one replaces the other. An unknown id returns without a redraw.
void OX_View_Knob::applyEditItem(int32_t id) {
    switch (id) {
        case kItemTouchSelect: touchSelect = touchSelect ? 0 : 1; break;
        case kItemValueToCustomScale: customScale = displayValue; break;
        case kItemValueToCustomSnap: customSnap = displayValue; break;
        case kItemValueToQuantise: quantizeStep = displayValue, useModulo = 0; break;
        case kItemValueToModulo: quantizeStep = displayValue, useModulo = 1; break;
        case kItemValueToPointerRadius: pointerRadius = displayValue; break;
        case kItemValueToPointerSize: pointerSize = displayValue; break;
        default: return;
    }
    redraw();
}

namespace {
struct EditItem {
    int32_t id;
    const char* title;
};
// Feeds both edit menus, so an entry added here appears in each. It also needs a case in
// applyEditItem and an id within the range that handleMenuItem tests.
const EditItem kEditItems[] = {
    {OX_View_Knob::kItemTouchSelect, "touchSelect"},
    {OX_View_Knob::kItemValueToCustomScale, "Value To CustomScale"},
    {OX_View_Knob::kItemValueToCustomSnap, "Value To CustomSnap"},
    {OX_View_Knob::kItemValueToQuantise, "Value To Quantise"},
    {OX_View_Knob::kItemValueToModulo, "Value To Modulo"},
    {OX_View_Knob::kItemValueToPointerRadius, "Value To PointerRadius"},
    {OX_View_Knob::kItemValueToPointerSize, "Value To PointerSize"},
};
}  // namespace

// With topLevel the menu is opened and shown here. Otherwise the items are appended to a menu the
// caller has already begun, which is also how the base class is called below.
bool OX_View_Knob::performEditMenu(const vec2* point, bool topLevel) {
    if (!viewMan) return false;
    if (topLevel) {
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    for (const EditItem& item : kEditItems) {
        int32_t flags = 0;
        if (item.id == kItemTouchSelect) flags = touchSelect ? 0x60000 : 0x20000;
        viewMan->addMenuItem(0, item.id, item.title, nullptr, flags, nullptr);
    }
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    addValueStringChoices(0, "Value To String", kValueToStringKind);
    if (topLevel) viewMan->popupItemMenu();
    return true;
}

bool OX_View_Knob::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (tag == kEditMenuTag && entry) {
        // The low 16 bits tell the kind of entry and the high bits tell the items apart: 0x20005
        // and 0x30005 are both of kind 5.
        const int32_t kind = entry->id & 0xffff;
        if (kind == kValueToStringKind) {
            if (OX_ControlPort* p = getPort(0))
                p->valueToString = static_cast<const OX_ValueToString::Converter*>(entry->userData);
            redraw();
            return true;
        }
        if (kind == OX_EditMenuCmd_ControlSpecific && entry->id >= kItemTouchSelect &&
            entry->id <= kItemValueToPointerSize) {
            applyEditItem(entry->id);
            return true;
        }
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

// Offers the same items as performEditMenu, but each action calls applyEditItem directly and does
// not pass through handleMenuItem.
void OX_View_Knob::addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) {
    OX_ViewControl::addEditMenuItems(menu, point, modifiers);
    if (!menu || !viewMan) return;
    menu->addSeparator();
    const int32_t instance = getInstanceId();
    OX_ViewMan* vm = viewMan;
    for (const EditItem& item : kEditItems) {
        const int32_t id = item.id;
        OX_Menu::Action* a = menu->addActionNoData(item.title, true, [vm, instance, id] {
            if (auto* k = dynamic_cast<OX_View_Knob*>(vm->findControlByInstanceId(instance))) k->applyEditItem(id);
        });
        if (id == kItemTouchSelect) {
            a->setCheckable();
            a->setChecked(touchSelect != 0);
        }
    }
    menu->addSeparator();
    addValueToStringEditMenu(menu);
}

// ---------------------------------------------------------------------------
// Script

void OX_View_Knob::writeControl(FILE* file) {
    OX_ViewControl::writeControl(file);
    if (!file) return;
    // Values equal to a new knob's are not written, so the 10, 50 and 0 tested here must match the
    // field initialisers. The names must match those setProperty compares.
    if (!touchSelect) std::fprintf(file, "\nPROPERTY control='%s' name='touchSelect' id='0' value='NO'", name);
    if (pointerSize != 10.0f)
        std::fprintf(file, "\nPROPERTY control='%s' name='pointerSize' id='0' value='%.2f'", name,
                     static_cast<double>(pointerSize));
    if (pointerRadius != 50.0f)
        std::fprintf(file, "\nPROPERTY control='%s' name='pointerRadius' id='0' value='%.2f'", name,
                     static_cast<double>(pointerRadius));
    if (mouseTravelPercent != 0)
        std::fprintf(file, "\nPROPERTY control='%s' name='mouseTravelInPercentageOfUISize' id='0' value='%d'", name,
                     mouseTravelPercent);
}

void OX_View_Knob::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_View_ModClient::setProperty(propertyName, id, value);
    if (!propertyName || !value) return;
    if (std::strcmp(propertyName, "touchSelect") == 0) {
        // Only "NO" has an effect; any other text leaves the flag as it was.
        if (std::strcmp(value, "NO") == 0) touchSelect = 0;
    } else if (std::strcmp(propertyName, "quantize") == 0) {
        // Text that is not a number reads as 0, which means no quantising.
        quantizeStep = std::strtof(value, nullptr);
        useModulo = 0;
        OX_STD::print("%s quantise->quantise_mod %f", name, static_cast<double>(quantizeStep));
    } else if (std::strcmp(propertyName, "modulo") == 0) {
        quantizeStep = std::strtof(value, nullptr);
        // A period of 0 also turns modulo off, so the knob goes back to plain, unstepped values.
        useModulo = quantizeStep != 0 ? 1 : 0;
        OX_STD::print("%s modulo->quantise_mod %f", name, static_cast<double>(quantizeStep));
    } else if (std::strcmp(propertyName, "pointerSize") == 0) {
        pointerSize = std::strtof(value, nullptr);
    } else if (std::strcmp(propertyName, "pointerRadius") == 0) {
        pointerRadius = std::strtof(value, nullptr);
    } else if (std::strcmp(propertyName, "mouseTravelInPercentageOfUISize") == 0) {
        mouseTravelPercent = static_cast<int32_t>(std::strtol(value, nullptr, 10));
    }
}
