/*
 * Shows two offset markers over a sliding scale of the target parameter and turns mouse input into
 * parameter changes. A value arriving on the Param port picks the target and rescales both offset
 * ranges to its span; values on the other two ports move the markers. The target and source have
 * no port here, so timer polls them. Drawing and hit tests share markerX and scaleRect, which
 * keeps clicks in line with the picture. mouseDown records the part and its start values, and
 * mouseDrag depends on them. The double-click cycle and the slot text buffer are file-level state,
 * shared by all instances.
 */
#include "OX_View/Controls/value/OX_View_MetaRange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_MetaRange::kTypeName[] = "MetaRange";

namespace {

const int32_t kMetaRangeFloatKinds[] = {1};
const int32_t kIndexKinds[] = {5};
// The port numbers equal the Port enum, and the marker values of Part equal them too, which lets
// mouseDrag pass dragPart straight on as a port.
const OX_PortType kMetaRangePorts[] = {{0, "Upper", 1, kMetaRangeFloatKinds}, {1, "Lower", 1, kMetaRangeFloatKinds}, {2, "Param", 1, kIndexKinds}};
enum MetaRangeColour : int32_t { kMetaRangeBackground, kMetaRangeBorder, kMetaRangeValue, kMetaRangeMetaLine };
// The order must follow MetaRangeColour, because draw indexes the colours with that enum. The
// graphic names below pair with Graphic in the same way.
const OX_String32 kMetaRangeColours[] = {"Background", "Border", "Value", "MetaLine"};
enum Graphic : int32_t { kRangeBackground, kRangeUpper, kRangeLower, kUniPolar, kBiPolar };
const OX_String32 kMetaRangeGraphics[] = {"MetaRangeBackground", "MetaRangeUpper", "MetaRangeLower", "MetaUniPolar",
                                 "MetaBiPolar"};
// Meta source s (1..8) is the axis of this entry.
const char* const kSources[] = {"X_1", "Y_1", "X_2", "Y_2", "X_3", "Y_3", "X_4", "Y_4"};
constexpr int32_t kSourceCount = 8;

int32_t gDoubleClickCycle = 0;
// Handed to the in-place editor by doubleClick and read later in receive, so it has to outlive the
// call that starts the editing.
char gSlotText[32] = {};

// Yields 0 when the interface, the parameter or its value is missing, so callers need no null
// checks of their own.
float floatAt(OX_View_Interface* vi, const OX_parameter* p) {
    const void* v = vi && p ? vi->getParameterValue(p->ParamID) : nullptr;
    return v ? *static_cast<const float*>(v) : 0.0f;
}

}  // namespace

OX_View_MetaRange::OX_View_MetaRange(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_MetaRange::create;
    // The counts 3, 4 and 5 are the lengths of the port, colour and graphic tables; a new entry
    // needs its count raised here.
    initControl(0, 3, kMetaRangePorts, 0, nullptr, 4, kMetaRangeColours, 5, kMetaRangeGraphics, true);
}

OX_ViewControl* OX_View_MetaRange::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_MetaRange(owner, rect);
}

int32_t OX_View_MetaRange::getDoubleClickCycle() { return gDoubleClickCycle; }
void OX_View_MetaRange::setDoubleClickCycle(int32_t cycle) { gDoubleClickCycle = cycle; }

// The caller's last argument is ignored and true is passed on for every child.
void OX_View_MetaRange::addSubControl(OX_ViewControl* child, int32_t layerMask, bool) {
    OX_ViewControl::addSubControl(child, layerMask, true);
}

// ---------------------------------------------------------------------------
// Binding and values

void OX_View_MetaRange::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    if (parameter && port == kUpper) {
        // Takes the limits and default from the parameter but keeps the current value, so binding
        // alone does not move the marker.
        upperRange = Range{parameter->minValue, parameter->maxValue, parameter->defaultValue, upperRange.value};
        int32_t b = 0;
        if (std::sscanf(parameter->shortName, "ML%d", &b) != 1) b = 0;
        if (b >= 10) {
            // Only sources 1..8 exist: "ML9x" and above name none.
            const int32_t s = b / 10;
            OX_View_Interface* vi = viewInterface();
            // "ML42" gives b = 42 and s = 4, hence kSources[3], "Y_2". The b >= 10 test above
            // keeps s at 1 or more, so the index cannot go negative.
            source = s <= kSourceCount && vi ? vi->findParameter("PCore", kSources[s - 1]) : nullptr;
        }
    } else if (parameter && port == kLower) {
        lowerRange = Range{parameter->minValue, parameter->maxValue, parameter->defaultValue, lowerRange.value};
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

void OX_View_MetaRange::setParameterValue(int32_t port, const void* value) {
    redraw();
    if (port == kUpper || port == kLower) {
        // A null value leaves the stored offset alone, while the base class still gets the call.
        if (value) (port == kUpper ? upperRange : lowerRange).value = *static_cast<const float*>(value);
        OX_ViewControl::setParameterValue(port, value);
        return;
    }
    if (port != kParam || !value) return;
    const float index = *static_cast<const float*>(value);
    // Written as a negation so that NaN lands here together with negative indices. Both mean no
    // target, and the ranges return to their initial -100..100.
    if (!(index >= 0)) {
        upperRange = lowerRange = Range{-100, 100, 0, 0};
        target = nullptr;
        return;
    }
    OX_View_Interface* vi = viewInterface();
    // The cap keeps the float inside the int32_t range; converting a larger one would be undefined
    // behaviour.
    const OX_parameter* found = vi ? vi->getParamInfo(static_cast<int32_t>(std::min(index, 2e9f)), false) : nullptr;
    // An index that names no parameter keeps the previous target and ranges.
    if (!found) return;
    target = found;
    // True for ranges symmetric about zero: -64..64 gives 1, 0..127 gives 0. It selects the scale
    // graphic in scaleRect and draw.
    bipolar = -target->minValue == target->maxValue ? 1 : 0;
    const float r = target->maxValue - target->minValue;
    // An offset may carry the target from one end to the other, so it spans the full width both
    // ways: a 0..127 target gives -127..127.
    upperRange = Range{-r, r, 0, upperRange.value};
    lowerRange = Range{-r, r, 0, lowerRange.value};
    // Every control bound to the offsets sees them in target units; the
    // engine takes the new descriptions between render blocks.
    for (int32_t p : {kUpper, kLower})
        if (const OX_parameter* offset = getParamInfo(p); offset && vi)
            vi->changeParameterRange(offset->ParamID, -r, r, 0.0f);
    // Read at once, so that the next draw does not place the new scale with the old target's
    // value.
    targetValue = floatAt(vi, target);
    for (int32_t p : {kUpper, kLower}) {
        Range& range = p == kUpper ? upperRange : lowerRange;
        // The stored offsets, as the engine holds them, in target units.
        if (const void* stored = getPortValue(p)) range.value = *static_cast<const float*>(stored);
        // Needed because the value may date from a wider target. std::clamp requires -r <= r, so
        // this relies on maxValue being no less than minValue.
        range.value = std::clamp(range.value, -r, r);
        // Calls the base directly, since the range already holds the value and only the base class
        // still has to learn it.
        OX_ViewControl::setParameterValue(p, &range.value);
    }
}

void OX_View_MetaRange::timer() {
    if (!isShown(true) || !target) return;
    OX_View_Interface* vi = viewInterface();
    const float t = floatAt(vi, target);
    // Without a source the old value is compared with itself, so only a change of the target
    // causes a redraw.
    const float s = source ? floatAt(vi, source) : sourceValue;
    if (t == targetValue && s == sourceValue) return;
    targetValue = t;
    sourceValue = s;
    redraw();
}

// ---------------------------------------------------------------------------
// Drawing and hit tests

float OX_View_MetaRange::markerX(const Range& r) const {
    // The 3.5 inset is half a marker's width, so markers at either limit stay inside the bounds.
    // With w = 107 and a range of -127..127, value 0 lands at x + 53.5, the centre. An empty range
    // also gives the centre.
    const float span = r.max - r.min;
    const float share = span != 0 ? (r.value - r.min) / span : 0.5f;
    return bounds.x + 3.5f + (bounds.w - 7) * share;
}

bool OX_View_MetaRange::scaleRect(OX_Rect* out) {
    if (!target) return false;
    OX_Graphic* g = graphics[bipolar ? kBiPolar : kUniPolar];
    if (!g) return false;
    const float gw = g->getWidth(), gh = g->getHeight();
    const float span = target->maxValue - target->minValue;
    // p is the target's position in its range, and the scale is shifted left by that share of its
    // width. At the minimum its left edge meets the centre line, at the maximum its right edge
    // does.
    const float p = span != 0 ? (targetValue - target->minValue) / span : 0.0f;
    *out = OX_Rect{bounds.x + bounds.w / 2 - p * gw, bounds.y + (bounds.h - gh) / 2, gw, gh};
    return true;
}

void OX_View_MetaRange::draw(OX_Context* context) {
    const OX_Rect b = bounds;
    if (colours[kMetaRangeBackground]) {
        context->setColour(colours[kMetaRangeBackground]);
        context->fillRect(b);
    }
    if (graphics[kRangeBackground]) graphics[kRangeBackground]->drawScaled(context, b, 1.0f);
    OX_Rect scale{};
    if (scaleRect(&scale)) {
        // The scale moves under the fixed centre line; its edges sit on
        // whole device pixels so it does not blur while it moves.
        const float k = context->getScale() > 0 ? context->getScale() : 1.0f;
        // With a scale factor of 2, 10.3 becomes floor(20.6) / 2 = 10. Both edges are snapped and
        // the size is taken from their difference.
        auto snap = [k](float v) { return std::floor(v * k) / k; };
        const float x0 = snap(scale.x), y0 = snap(scale.y);
        const float x1 = snap(scale.x + scale.w), y1 = snap(scale.y + scale.h);
        graphics[bipolar ? kBiPolar : kUniPolar]->drawScaled(context, OX_Rect{x0, y0, x1 - x0, y1 - y0}, 1.0f);
    }
    if (target && source && colours[kMetaRangeMetaLine]) {
        // f is the active offset as a share of its limit. With sourceValue 100, f = 0.5 and the
        // factor 0.005 the line covers a quarter of the usable width, which is exactly where
        // markerX puts that offset. Dividing by the negative lower limit keeps the direction right
        // for negative source values.
        const float f = sourceValue < 0 ? (lowerRange.min != 0 ? lowerRange.value / lowerRange.min : 0.0f)
                                        : (upperRange.max != 0 ? upperRange.value / upperRange.max : 0.0f);
        context->setColour(colours[kMetaRangeMetaLine]);
        const vec2 centre{b.x + b.w / 2, b.y + b.h / 2};
        context->drawLine(centre, vec2{centre.x + (b.w - 7) * sourceValue * f * 0.005f, centre.y}, 0.8f);
    }
    if (colours[kMetaRangeBorder]) {
        context->setColour(colours[kMetaRangeBorder]);
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1}, 0.8f);
        context->drawLine(vec2{b.x + b.w / 2, b.y + 0.5f}, vec2{b.x + b.w / 2, b.y + b.h - 0.5f}, 0.8f);
    }
    if (colours[kMetaRangeValue]) {
        context->setColour(colours[kMetaRangeValue]);
        const float xu = markerX(upperRange), xl = markerX(lowerRange);
        // The upper triangle hangs from the top edge and the lower one stands on the bottom edge;
        // their tips meet at mid-height when the offsets are equal.
        const vec2 upper[] = {{xu - 3.5f, b.y}, {xu, b.y + b.h / 2}, {xu + 3.5f, b.y}};
        const vec2 lower[] = {{xl + 3.5f, b.y + b.h}, {xl, b.y + b.h / 2}, {xl - 3.5f, b.y + b.h}};
        context->fillPolygon(upper, 3, nullptr);
        context->fillPolygon(lower, 3, nullptr);
    }
}

int32_t OX_View_MetaRange::partAt(const vec2& point) {
    const float xu = markerX(upperRange), xl = markerX(lowerRange);
    // Squared distances to the middle of each marker's base on the top or bottom edge. The limit
    // of 100 below therefore means a radius of 10, and markers win over the scale beneath them.
    const float du = (point.x - xu) * (point.x - xu) + (point.y - bounds.y) * (point.y - bounds.y);
    const float dl = (point.x - xl) * (point.x - xl) + (point.y - bounds.y - bounds.h) * (point.y - bounds.y - bounds.h);
    // The Lower marker wins ties: markers on one spot still both move.
    if (std::min(du, dl) < 100) return dl <= du ? kLowerMarker : kUpperMarker;
    OX_Rect r{};
    if (scaleRect(&r) && point.x >= r.x && point.x <= r.x + r.w && point.y >= r.y && point.y <= r.y + r.h)
        return kTarget;
    return kNone;
}

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_MetaRange::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    fineDrag = (modifiers & kModShift) != 0;
    downPoint = *point;
    // The part is fixed at the press, so a drag that crosses the other marker keeps moving the
    // first one.
    dragPart = partAt(*point);
    if (dragPart == kUpperMarker || dragPart == kLowerMarker) {
        const Range& r = dragPart == kUpperMarker ? upperRange : lowerRange;
        dragStart = r.value;
        // These limits serve the fine drag, which clamps dragStart plus the movement to them.
        dragMin = r.min;
        dragMax = r.max;
    } else if (dragPart == kTarget) {
        dragStart = targetAtPress = targetValue;
        dragMin = target->minValue;
        dragMax = target->maxValue;
    }
    return dragPart != kNone;
}

void OX_View_MetaRange::setTargetValue(float v) {
    OX_View_Interface* vi = viewInterface();
    if (!vi || !target) return;
    vi->view_setParameter(target->ParamID, &v);
    vi->extern_setParameter(target->ParamID, &v, 0);
    // Updated here rather than at the next timer call, so the scale follows the pointer without
    // delay.
    targetValue = v;
    redraw();
}

// Does not touch the ranges itself; setParameterValue is where a new offset gets stored.
void OX_View_MetaRange::sendOffset(int32_t port, float v) { ParameterValueSet(port, &v); }

void OX_View_MetaRange::mouseDrag(const vec2* point) {
    if (!point || dragPart == kNone) return;
    const float dx = point->x - downPoint.x;
    if (fineDrag) {
        // Fine drags count whole steps of 0.01: a movement of 12.4 rounds to 12 and changes the
        // value by 0.12. The sign flips for the target because its scale moves against its value.
        float d = std::floor(dx + 0.5f) * 0.01f;
        if (dragPart == kTarget) d = -d;
        const float v = std::clamp(dragStart + d, dragMin, dragMax);
        if (dragPart == kTarget)
            setTargetValue(v);
        else
            sendOffset(dragPart, v);
        return;
    }
    const float usable = bounds.w - 7;
    // A control no wider than the marker insets leaves nothing to divide by.
    if (usable <= 0) return;
    // With w = 107 and a 0..127 target, dragging 10 to the right lowers the value by 12.7 from
    // where it stood at the press.
    if (dragPart == kTarget) {
        if (dx == 0 || !target) return;
        // The scale follows the pointer: moving right lowers the value.
        const float v = std::clamp(targetAtPress - dx * (target->maxValue - target->minValue) / usable,
                                   target->minValue, target->maxValue);
        if (v != targetValue) setTargetValue(v);
        return;
    }
    // Unlike the fine drag this is absolute: the marker goes to the pointer, and clamping t keeps
    // the offset within its range.
    const float t = std::clamp((point->x - (bounds.x + 3)) / usable, 0.0f, 1.0f);
    const Range& r = dragPart == kUpperMarker ? upperRange : lowerRange;
    const float v = r.min + t * (r.max - r.min);
    if (v != r.value) sendOffset(dragPart, v);
}

void OX_View_MetaRange::mouseUp(const vec2*) {}

void OX_View_MetaRange::mouseMoved(const vec2*, const vec2* current) {
    if (!current) return;
    downPoint = *current;
    const int32_t part = partAt(*current);
    // Acts only when the pointer reaches a different part, so resting on a marker does not send
    // its value again. mouseExited clears hoverPart, so coming back does.
    if (part == hoverPart) return;
    hoverPart = part;
    if (part == kUpperMarker || part == kLowerMarker) {
        const float v = (part == kUpperMarker ? upperRange : lowerRange).value;
        sendParameterValue(part, &v);
    }
}

void OX_View_MetaRange::doubleClick(const vec2*, uint32_t) {
    if (isInEditMode()) {
        // The slot number is typed in place; message 68 brings it back.
        std::memset(gSlotText, 0, sizeof gSlotText);
        if (viewMan) viewMan->startTextInputInplace(this, static_cast<int32_t>(sizeof gSlotText), gSlotText, nullptr);
        return;
    }
    if (!target) {
        gDoubleClickCycle = 0;
    } else {
        float upper = upperRange.def, lower = lowerRange.def;
        // For a 0..127 target at 40, setting 1 gives upper -40 and lower 87, an inverted full
        // sweep, and setting 2 gives upper 87 and lower -40. Setting 0 restores the defaults.
        if (gDoubleClickCycle == 1) {
            upper = target->minValue - targetValue;
            lower = target->maxValue - targetValue;
        } else if (gDoubleClickCycle == 2) {
            upper = target->maxValue - targetValue;
            lower = target->minValue - targetValue;
        }
        sendOffset(kUpper, upper);
        sendOffset(kLower, lower);
    }
    // The >= test also brings larger numbers given to setDoubleClickCycle back to 0.
    gDoubleClickCycle = gDoubleClickCycle >= 2 ? 0 : gDoubleClickCycle + 1;
}

intptr_t OX_View_MetaRange::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgTextInputDone && isInEditMode()) {
        int32_t number = 0;
        if (argument == 0 && std::sscanf(gSlotText, "%d", &number) == 1 && number >= 11 && number <= 88) {
            const int32_t a = number / 10, b = number % 10;
            // The range test above already holds the first digit to 1..8; this one rejects numbers
            // such as 19 or 20. Typing 42 binds ML42, MR42 and MT42.
            if (b >= 1 && b <= 8) {
                char name[32];
                std::snprintf(name, sizeof name, "ML%d%d", a, b);
                connectParameter("Upper", "PCore", name, "generic");
                std::snprintf(name, sizeof name, "MR%d%d", a, b);
                connectParameter("Lower", "PCore", name, "generic");
                std::snprintf(name, sizeof name, "MT%d%d", a, b);
                // Bound last, because a value on Param looks up the parameters of the other two
                // ports to rescale them.
                connectParameter("Param", "PCore", name, "generic");
            }
        }
        // Cleared after rejected input as well, since every instance uses the same buffer.
        std::memset(gSlotText, 0, sizeof gSlotText);
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}
