/*
 * Maps pointer, wheel and menu input to one parameter value and draws that value as a handle, a
 * scaled graphic or a bar. The value is kept in display units: setParameterValue converts incoming
 * engine values, and ParameterValueSet clamps what the gestures produce before passing it to the
 * base class. mouseDown chooses the drag mode and stores the starting point, which mouseDrag then
 * relies on. Handle geometry is cached in handleRect and handleLength and recomputed by the
 * drawing and hit-test code. The modulation handling of the base class gets the first chance at
 * mouse and wheel input.
 */
#include "OX_View/Controls/value/OX_View_Slider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "OX_View/Controls/value/OX_ControlFace.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_ValueToString.h"

const char OX_View_Slider::kTypeName[] = "Slider";

namespace {

constexpr int32_t kSliderValueToStringKind = 16;
// The drag-scale search gives up after this many candidates (about 10^15).
constexpr int32_t kMaxScaleSteps = 60;

const int32_t kSliderValueKinds[] = {1, 2, 0};
const int32_t kFeedbackKinds[] = {3};
const int32_t kSnapKinds[] = {4, 260};
const OX_PortType kSliderPorts[] = {
    {0, "Slider Value", 3, kSliderValueKinds},
    {1, "Feedback", 1, kFeedbackKinds},
    {2, "Snapping", 2, kSnapKinds},
};
const OX_String32 kSliderColours[] = {"Background", "Border", "Value"};
const OX_String32 kSliderGraphics[] = {"SliderBackground", "SliderValue", "SliderHandle"};

// Both limits are included, and lo must not exceed hi. A NaN fails both comparisons and comes back
// unchanged.
inline float clampTo(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The i-th drag-scale candidate: 2, 2.5, 5, 10, 20, 25, 50, 100, ...
float scaleCandidate(int32_t i) {
    static const float kMantissas[] = {2.0f, 2.5f, 5.0f, 10.0f};
    // Index 5 gives 2.5 times 10, or 25. The values rise with the index, so the first candidate
    // that fits in getDragScale is also the smallest.
    return kMantissas[i % 4] * std::pow(10.0f, static_cast<float>(i / 4));
}

}  // namespace

OX_View_Slider::OX_View_Slider(OX_ViewMan* owner, const OX_Rect& rect) : OX_View_ModClient(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Slider::create;
    initControl(0, 3, kSliderPorts, 0, nullptr, 3, kSliderColours, 3, kSliderGraphics, false);
    wheelEditable = true;
}

OX_ViewControl* OX_View_Slider::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_Slider(owner, rect); }

int32_t OX_View_Slider::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // Rows are appended after those of the base class and the total is returned, so the caller's
    // array needs room for both. The rows take the addresses of fields and are therefore tied to
    // this control's lifetime.
    int32_t n = OX_View_ModClient::getPropertyDescriptors(out);
    out[n++] = floatRow("leftInset", &leftInset, 0, 16, 0, 1);
    out[n++] = floatRow("rightInset", &rightInset, 0, 16, 0, 1);
    out[n++] = floatRow("topInset", &topInset, 0, 16, 0, 1);
    out[n++] = floatRow("bottomInset", &bottomInset, 0, 16, 0, 1);
    out[n++] = boolRow("feedbackIsValue", &feedbackIsValue, false);
    out[n++] = boolRow("wantRTZ", &wantRTZ, false);
    out[n++] = boolRow("enableRelative", &enableRelative, true);
    return n;
}

// ---------------------------------------------------------------------------
// Values

void OX_View_Slider::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // The timer is requested only for a feedback parameter, because its value is polled in
    // timer().
    if (parameter && port == 1) setWantsTimer(true);
    if (parameter && port == 0) {
        minValue = parameter->minValue;
        maxValue = parameter->maxValue;
        defaultValue = parameter->defaultValue;
        discrete = parameter->baseKind() == ParamInfo::kInteger;
        // Emptied for continuous parameters too, since mouseWheel takes an empty list as a sign
        // that small ranges may move in hundredths.
        valueNames.clear();
        if (discrete)
            if (OX_View_Interface* vi = viewInterface())
                valueNames = OX_ValueToString::buildValueNameList(vi, *parameter, 0);
    }
    OX_View_ModClient::connectParameterPort(port, parameter);
}

void OX_View_Slider::setParameterValue(int32_t port, const void* v) {
    // The base goes first so that the port holds the new value when it is read back below; the
    // passed value serves if the port has none.
    OX_View_ModClient::setParameterValue(port, v);
    if (port != 0 || !v) return;
    // Engine values arrive; the slider works in display units.
    const void* engine = getPortValue(0);
    value = skewValue(0, 1, *static_cast<const float*>(engine ? engine : v));
}

void OX_View_Slider::ParameterValueSet(int32_t port, const void* v) {
    // Clamping applies to port 0 alone; other ports and null values reach the base unchanged.
    if (port != 0 || !v) {
        OX_View_ModClient::ParameterValueSet(port, v);
        return;
    }
    // Callers may pass values beyond the limits, as relative drags do, and rely on this clamp. For
    // limits 0 and 10, a 12 becomes 10 and the layer selection receives the fraction 1.
    const float x = clampTo(*static_cast<const float*>(v), minValue, maxValue);
    const float range = maxValue - minValue;
    // With equal limits the clamped x is the minimum, so the fraction passed is 0.
    layerSelection.setFromFraction(range != 0 ? (x - minValue) / range : x - minValue);
    OX_View_ModClient::ParameterValueSet(0, &x);
    if (discrete && getParamInfo(0)) fillStatus();
}

void OX_View_Slider::fillStatus() {
    const OX_parameter* p = getParamInfo(0);
    OX_View_Interface* vi = viewInterface();
    OX_ViewStatusInfo* info = viewMan ? viewMan->getStatusInfo(0) : nullptr;
    if (!p || !vi || !info) return;
    // A converter chosen for the port takes precedence over the name list. It is given the engine
    // value, so the display value is converted back first.
    if (getPort(0)->valueToString) {
        // The formatter's text, through the control base.
        const float engine = skewValue(0, 0, value);
        displayParameterValue(0, &engine);
        return;
    }
    nameStatus(info, p);
    // Names are counted from the minimum: with a minimum of 1, value 3 picks index 2. A value
    // outside the list is shown as a plain integer.
    const double i = std::floor(static_cast<double>(value) - p->minValue);
    if (i >= 0 && i < static_cast<double>(valueNames.size()))
        info->setValueTextString(valueNames[static_cast<size_t>(i)].data());
    else
        info->setValueTextString(std::to_string(static_cast<int32_t>(value)));
    viewMan->setStatusInfoState(0, 1);
}

bool OX_View_Slider::wantsMouseMoved() {
    const OX_parameter* p = getParamInfo(0);
    // A hidden parameter answers false before any status text is produced. Otherwise the question
    // itself refreshes the status display.
    if (p && (p->flags & ParamInfo::kFlagHidden)) return false;
    if (discrete) {
        fillStatus();
    } else {
        const float engine = skewValue(0, 0, value);
        displayParameterValue(0, &engine);
    }
    return true;
}

void OX_View_Slider::timer() {
    const OX_parameter* feedback = getParamInfo(1);
    OX_View_Interface* vi = viewInterface();
    if (!feedback || !vi || !isShown(true)) return;
    const float v = vi->getParameterValue(feedback->ParamID, false);
    // Redraws on a change only, so a steady feedback value costs no painting on each tick.
    if (v != feedbackValue) {
        feedbackValue = v;
        redraw();
    }
}

// ---------------------------------------------------------------------------
// Geometry

OX_Rect OX_View_Slider::track() const {
    // The area left inside the four insets. Nothing stops the insets from exceeding the bounds, so
    // width or height can become negative; pointToValue checks for that before dividing.
    return OX_Rect{bounds.x + leftInset, bounds.y + topInset, bounds.w - leftInset - rightInset,
                   bounds.h - topInset - bottomInset};
}

float OX_View_Slider::getNormalizedPosition() {
    const float range = maxValue - minValue;
    // Equal limits count as position 0, which upsideDown then turns into 1.
    const float p = range != 0 ? (value - minValue) / range : 0.0f;
    return upsideDown ? 1.0f - p : p;
}

void OX_View_Slider::updateHandleRect() {
    const OX_Rect t = track();
    OX_Graphic* g = getGraphic(2);
    if (!g || g->getWidth() <= 0 || g->getHeight() <= 0) {
        // Without a usable graphic the whole track stands for the handle. handleLength is not
        // touched on this path and keeps its earlier value.
        handleRect = t;
        return;
    }
    const float p = getNormalizedPosition();
    if (vertical) {
        // The graphic is scaled to the track's width with its proportions kept: a 20 by 10 graphic
        // on a track 40 wide becomes 20 long. On a track 200 high, position 0.25 then puts its top
        // 0.75 * 180 = 135 below the track's top, so the handle stays within the track at both
        // ends.
        handleLength = g->getHeight() * t.w / g->getWidth();
        handleRect = OX_Rect{t.x, t.y + (1 - p) * (t.h - handleLength), t.w, handleLength};
    } else {
        handleLength = g->getWidth() * t.h / g->getHeight();
        handleRect = OX_Rect{t.x + p * (t.w - handleLength), t.y, handleLength, t.h};
    }
}

float OX_View_Slider::handleAlong() const {
    OX_Graphic* g = const_cast<OX_View_Slider*>(this)->getGraphic(2);
    if (!g) return 0.0f;
    // The handle's size depends on bounds, insets and graphic, so the cached rectangle is
    // refreshed before its length is read. The casts are needed because this method is const and
    // the refresh is not.
    const_cast<OX_View_Slider*>(this)->updateHandleRect();
    return vertical ? handleRect.h : handleRect.w;
}

bool OX_View_Slider::isPointInHandle(const vec2& at) {
    // With no handle graphic there is nothing to grab, although updateHandleRect would report the
    // whole track. Points on the edges count as inside.
    if (!getGraphic(2)) return false;
    updateHandleRect();
    const OX_Rect& r = handleRect;
    return at.x >= r.x && at.x <= r.x + r.w && at.y >= r.y && at.y <= r.y + r.h;
}

float OX_View_Slider::pointToValue(const vec2& at) {
    const OX_Rect t = track();
    const float c = vertical ? at.y : at.x, s = vertical ? t.y : t.x, length = vertical ? t.h : t.w;
    float f;
    if (discrete) {
        // Discrete values ignore the handle and divide the track by the number of values. With
        // limits 0 and 3, a fraction of 0.6 gives 4 * 0.6 = 2.4 and so 2; the far end gives 4,
        // which the clamp brings back to 3.
        f = length > 0 ? clampTo((c - s) / length, 0, 1) : 0.0f;
        // Screen coordinates grow downwards while values grow upwards, hence the flip; upsideDown
        // flips once more.
        if (vertical) f = 1 - f;
        if (upsideDown) f = 1 - f;
        const float v = std::trunc((maxValue - minValue + 1) * f + minValue);
        return clampTo(v, minValue, maxValue);
    }
    float hl = handleAlong();
    // A handle as long as the track would leave no travel to divide by, so one pixel of travel is
    // kept.
    if (hl == length) hl = length - 1;
    // A track without travel stands at its start.
    f = length - hl > 0 ? clampTo((c - s - hl / 2) / (length - hl), 0, 1) : 0.0f;
    // The fraction refers to the handle's centre: on a horizontal track of 200 with a handle of
    // 20, a pointer 100 from the start gives (100 - 10) / 180 = 0.5.
    if (vertical) f = 1 - f;
    if (upsideDown) f = 1 - f;
    return minValue + (maxValue - minValue) * f;
}

// Finds the value change per pixel for relative drags, rounded to a step from the candidate
// series, so that the full range takes a distance comparable to the handle's travel. mouseDrag
// multiplies it by the distance from the press.
float OX_View_Slider::getDragScale() {
    const OX_Rect t = track();
    const float length = vertical ? t.h : t.w;
    const float hl = handleAlong();
    const float travel = length == hl ? 1.0f : length - hl;
    const float range = maxValue - minValue;
    // A scale of 0 keeps a relative drag at its starting value when the range is empty, reversed
    // or not finite.
    if (!(range > 0) || !std::isfinite(range)) return 0.0f;
    const float g = 1.5f * travel;
    // For a range of 1000 and a travel of 180, g is 270: 2 and 2.5 reach only 540 and 675, so 5 is
    // chosen and 200 pixels cover the range.
    if (range > g) {
        for (int32_t i = 0; i < kMaxScaleSteps; ++i)
            if (range <= g * scaleCandidate(i)) return scaleCandidate(i);
        return scaleCandidate(kMaxScaleSteps - 1);
    }
    // Small ranges use the reciprocal of a candidate: with range 1 and g at 270, 250 is still too
    // small and 500 fits, which gives 1/500 per pixel. Ranges from travel up to g move one unit
    // per pixel.
    if (range < travel) {
        for (int32_t i = 0; i < kMaxScaleSteps; ++i)
            if (g / scaleCandidate(i) <= range) return 1.0f / scaleCandidate(i);
        return 1.0f / scaleCandidate(kMaxScaleSteps - 1);
    }
    return 1.0f;
}

// ---------------------------------------------------------------------------
// Snap points

void OX_View_Slider::loadSnapPoints() {
    // Reset first, so that each early return leaves the slider without snap points rather than
    // with those of an earlier press.
    snapCount = 0;
    const OX_parameter* p = getParamInfo(2);
    OX_View_Interface* vi = viewInterface();
    // Only a block of the full size is read.
    if (!p || !vi || p->maxValue < static_cast<float>(kSnapBlockBytes)) return;
    const auto* block = static_cast<const unsigned char*>(vi->getParameterValue(p->ParamID));
    if (!block) return;
    uint64_t count = 0;
    // The count is stored behind the full array of entries, not in front of it. It is copied
    // bytewise, so the block needs no particular alignment.
    std::memcpy(&count, block + kMaxSnapPoints * kSnapEntryBytes, sizeof count);
    // Limited while still 64 bits wide; narrowing first could turn a huge count into a small or
    // negative one.
    const auto n = static_cast<int32_t>(std::min<uint64_t>(count, kMaxSnapPoints));
    for (int32_t i = 0; i < n; ++i) {
        SnapPoint& s = snapPoints[static_cast<size_t>(i)];
        const unsigned char* entry = block + static_cast<size_t>(i) * kSnapEntryBytes;
        std::memcpy(&s.position, entry, sizeof s.position);
        std::memcpy(s.name, entry + 4, sizeof s.name - 1);
        // The stored name need not end in a zero byte; the last byte of the buffer is reserved for
        // one.
        s.name[sizeof s.name - 1] = '\0';
        // A NaN would break the ordering that std::sort demands of its comparison, so non-finite
        // positions become 0.
        if (!std::isfinite(s.position)) s.position = 0;
    }
    snapCount = n;
    // Highest position first. The menu in mouseDown walks the array backwards and so lists the
    // points in rising order.
    std::sort(snapPoints.begin(), snapPoints.begin() + n,
              [](const SnapPoint& a, const SnapPoint& b) { return a.position > b.position; });
}

float OX_View_Slider::snapValue(float v) const {
    const float range = maxValue - minValue;
    // With no points or an empty range the value passes through unchanged.
    if (snapCount == 0 || range == 0) return v;
    const float n = (v - minValue) / range;
    bool haveBelow = false, haveAbove = false;
    float below = 0, above = 1;
    // Finds the nearest point on each side by a full scan, without relying on the sorted order.
    for (int32_t i = 0; i < snapCount; ++i) {
        const float s = snapPoints[static_cast<size_t>(i)].position;
        if (s <= n && (!haveBelow || s > below)) below = s, haveBelow = true;
        if (s >= n && (!haveAbove || s < above)) above = s, haveAbove = true;
    }
    // The ends of the range act as snap points on a side that has none. With limits 0 and 100 and
    // points at 0.3 and 0.6, the value 44 is 0.14 from the lower and 0.16 from the upper and goes
    // to 30. The value 90 has only 0.6 below it and lies nearer to the end, so it goes to 100. A
    // tie between two points picks the lower.
    float chosen;
    if (haveBelow && haveAbove)
        chosen = n - below <= above - n ? below : above;
    else if (haveAbove)
        chosen = above - n < n ? above : 0.0f;
    else
        chosen = n - below < 1 - n ? below : 1.0f;
    return minValue + range * chosen;
}

// ---------------------------------------------------------------------------
// Mouse and wheel

bool OX_View_Slider::iterativeClick() const {
    // Tells whether a press steps to the next value instead of starting a drag. In the buttons
    // mode this holds for two-valued parameters, such as 0 to 1; the rounding tolerates limits
    // that are not exact integers.
    if (!discrete) return false;
    return iterativeMode == kIterativeAll ||
           (iterativeMode == kIterativeButtons && std::floor(maxValue - minValue + 0.5f) == 1.0f);
}

bool OX_View_Slider::mouseDown(const vec2* at, uint32_t modifiers) {
    if (!at) return false;
    if (MC_mouseDown(*at, modifiers)) return true;
    // Read afresh on each press, so that the drag and the menu below work with the block's present
    // contents.
    loadSnapPoints();
    // Snapping needs a horizontal slider and the Command key at the press; releasing the key
    // during the drag does not end it.
    snapping = !vertical && (modifiers & kModCommand);
    const OX_parameter* p = getParamInfo(0);
    if ((modifiers & kModControl) && p && viewMan) {
        OX_Menu::Menu menu(viewMan, 0);
        fillMenuInfo(&menu);
        addMetaAssignMenu(&menu);
        if (snapCount > 0) {
            menu.addSeparator();
            const int32_t instance = getInstanceId();
            OX_ViewMan* vm = viewMan;
            for (int32_t i = snapCount - 1; i >= 0; --i) {
                const float position = snapPoints[static_cast<size_t>(i)].position;
                // The action finds the slider again by its instance id instead of holding a
                // pointer, so it does nothing if the control no longer exists. The position is
                // captured by value because snapPoints may be reloaded in the meantime.
                menu.addActionNoData(std::string("set to ") + snapPoints[static_cast<size_t>(i)].name, true,
                                     [vm, instance, position] {
                                         auto* s = dynamic_cast<OX_View_Slider*>(vm->findControlByInstanceId(instance));
                                         if (!s) return;
                                         const float v = s->minValue + (s->maxValue - s->minValue) * position;
                                         s->ParameterValueSet(0, &v);
                                     });
            }
        }
        if (std::unique_ptr<OX_Menu::Menu> modulation = MC_createMenu(p); modulation && modulation->getNumItems() > 0) {
            menu.addSeparator();
            menu.mergeItems(*modulation, 0);
        }
        viewMan->popupMenu(*at, static_cast<int32_t>(modifiers), &menu);
        // The press was spent on the menu, so false is returned before any drag state is set.
        return false;
    }
    const bool feedbackFirst = feedbackIsValue && getParamInfo(1);
    if (iterativeClick()) {
        // The feedback value is written to the parameter before the step below reads value.
        if (feedbackFirst) ParameterValueSet(0, &feedbackValue);
        // Rounds and adds one: 2 becomes 3, and a step past the maximum wraps to the minimum, so a
        // 0 to 1 parameter toggles.
        float v = std::floor(value + 1.5f);
        if (v > maxValue) v = minValue;
        ParameterValueSet(0, &v);
        return false;
    }
    if (modifiers & kModOption) {
        // The default is held in engine units and has to be converted before it is set.
        const float v = skewValue(0, 1, defaultValue);
        ParameterValueSet(0, &v);
        return false;
    }
    if (feedbackFirst) ParameterValueSet(0, &feedbackValue);
    if (discrete) {
        absoluteClick = true;
    } else {
        absoluteClick = relativeDrag = false;
        fineDrag = (modifiers & kModShift) != 0;
        // A relative drag keeps the value at the press and then adds the movement. Vertical
        // sliders and fine drags use it wherever the press lands, while horizontal ones need a
        // press on the handle, enableRelative and no snapping.
        if (vertical || (!snapping && enableRelative && isPointInHandle(*at)) || fineDrag) {
            // Absolute drags round to whole numbers, which would leave a 0 to 1 range with just
            // its two ends. Ranges up to 3 therefore take neither mode here and follow the pointer
            // at the end of mouseDrag.
            relativeDrag = true;
        } else if (maxValue - minValue > 3) {
            OX_STD::print("click ain't in handle, we set a straight value");
            absoluteClick = true;
        }
    }
    if (!relativeDrag || discrete || absoluteClick) {
        // Modes that follow the pointer apply the press position at once, without waiting for a
        // movement.
        mouseDrag(at);
    } else {
        // The reference for relative drags: each one adds its whole distance to this value, so
        // clamping or rounding errors do not pile up.
        gestureValue = value;
        gestureStartX = at->x;
        gestureStartY = at->y;
    }
    const float engine = skewValue(0, 0, value);
    sendParameterValue(0, &engine);
    return true;
}

void OX_View_Slider::mouseDrag(const vec2* at) {
    // Leaves before touching the value if the base uses the drag for a modulation amount, or if
    // the press has already stepped the value.
    if (!at || MC_adjustMatrixParameter(*at) || iterativeClick()) return;
    const float range = maxValue - minValue;
    const bool snaps = !discrete && snapping && getParamInfo(2);
    auto set = [this](float v) { ParameterValueSet(0, &v); };
    if (absoluteClick) {
        // Rounded to a whole number first and snapped second; the snapped result may again be a
        // fraction.
        const float v = std::floor(pointToValue(*at) + 0.5f);
        set(snaps ? snapValue(v) : v);
        return;
    }
    // Moving up or to the right counts as positive. The modes below are tried in a fixed order,
    // fine drag first, so that Shift gives 0.01 per pixel even on a slider large enough for the
    // hundredths mode.
    const float d = vertical ? gestureStartY - at->y : at->x - gestureStartX;
    if (fineDrag) {
        set(clampTo(gestureValue + 0.01f * d, minValue, maxValue));
        return;
    }
    // Small ranges on large sliders follow the pointer in hundredths.
    if ((vertical ? bounds.h : bounds.w) > 100 * range) {
        set(std::floor(pointToValue(*at) * 100 + 0.5f) * 0.01f);
        return;
    }
    // The sum may leave the limits here; ParameterValueSet clamps it, and moving back past the
    // limit picks the value up again at the same pointer position.
    if (relativeDrag && !discrete) {
        set(gestureValue + getDragScale() * d);
        return;
    }
    // The pointer leads the handle's middle, with one pixel kept free at each end of the bounds.
    // For a horizontal slider 202 wide with a handle of 20, travel is 180, and a pointer 101 from
    // the left gives (101 - 11) / 180 = 0.5, or 1.5 on a 0 to 3 range.
    const float k = std::floor(handleLength / 2);
    const float travel = (vertical ? bounds.h : bounds.w) - 2 - handleLength;
    if (travel <= 0) return;  // no travel: nothing to follow
    float f = vertical ? 1 - (at->y - (bounds.y + 1 + k)) / travel : (at->x - (bounds.x + 1 + k)) / travel;
    if (discrete) f = range != 0 ? std::floor(f * range + 0.5f) / range : 0.0f;
    float v = upsideDown ? maxValue - f * range : minValue + f * range;
    if (snaps) v = snapValue(v);
    // Skips the call when the pointer's movement did not change the value.
    if (v != value) set(v);
}

void OX_View_Slider::mouseUp(const vec2*) {
    if (MC_mouseUp()) return;
    // With wantRTZ the value holds only while the button is down and then goes back to the
    // default.
    if (wantRTZ) {
        const float v = skewValue(0, 1, defaultValue);
        ParameterValueSet(0, &v);
    }
}

void OX_View_Slider::doubleClick(const vec2* at, uint32_t modifiers) {
    if (at && MC_doubleClick(*at, modifiers)) return;
    // The second press of a quick pair steps the value once more, so fast clicking on a button is
    // not taken for a reset.
    if (iterativeClick()) {
        mouseDown(at, modifiers);
        return;
    }
    if (!getParamInfo(0)) return;
    if (viewMan) viewMan->addUndo(new OX_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", 0, this));
    const float v = skewValue(0, 1, defaultValue);
    ParameterValueSet(0, &v);
}

void OX_View_Slider::mouseWheel(int32_t amount, uint32_t modifiers) {
    // Wheel changes have no release that could return the value to its default, so a wantRTZ
    // slider ignores the wheel.
    if (MC_mouseWheel(amount, modifiers) || wantRTZ) return;
    // One undo entry is made for a run of wheel events: the held flag stops further entries until
    // it is cleared elsewhere.
    if (const OX_parameter* p = getParamInfo(0); p && viewMan && !viewMan->isUndoGroupHeld()) {
        viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
        viewMan->setUndoGroupHeld(true);
    }
    // Hundredths are used for a range of at most 1 without value names, or with Shift; otherwise a
    // tick moves by 1.
    fineDrag = (maxValue - minValue <= 1 && valueNames.empty()) || (modifiers & kModShift);
    const float step = fineDrag ? 0.01f : 1.0f;
    // Only the sign of the amount matters, not its size, and 0 counts as up.
    bool up = amount >= 0;
    if (upsideDown) up = !up;
    gestureValue = clampTo(value + (up ? step : -step), minValue, maxValue);
    if (gestureValue != value) {
        const float v = gestureValue;
        ParameterValueSet(0, &v);
    }
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_Slider::draw(OX_Context* context) {
    if (!context) return;
    // Overwrites the slider's own value, so the handle drawn below and a later relative drag both
    // start from the feedback.
    if (feedbackIsValue) value = feedbackValue;
    const OX_Rect& r = bounds;
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(context, r, 1.0f);
    if (OX_Graphic* g = getGraphic(2)) {
        // The value, bounds or insets may have changed since the last use, so the handle is placed
        // anew before it is drawn.
        updateHandleRect();
        g->drawScaled(context, handleRect, 1.0f);
    }
    // The background graphic went first, under the handle.
    drawControlFace(*this, context, -1, 0, 1);
    const float range = maxValue - minValue;
    if (OX_Graphic* g = getGraphic(1)) g->drawScaled(context, r, range != 0 ? (value - minValue) / range : 0.0f);
    if (OX_Colour* c = getColour(2)) {
        const OX_parameter* feedback = getParamInfo(1);
        // A connected feedback parameter supplies both the bar's value and its scale, which can
        // differ from the limits used for the handle.
        const float a = feedback ? feedback->minValue : minValue;
        const float span = feedback ? feedback->maxValue - feedback->minValue : range;
        const float shown = feedback ? feedbackValue : value;
        // The bar grows from the position of 0; a zero range draws none.
        if (span != 0) {
            const OX_Rect bar{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
            OX_Rect fill;
            if (vertical) {
                const float height = std::fabs(shown / span) * bar.h;
                float top = bar.y + bar.h + a * bar.h / span;
                if (shown > 0) top -= height;
                fill = OX_Rect{bar.x, top, bar.w, height};
            } else {
                // With limits -50 and 50 on a bar 200 wide, 0 lies 100 from the left. A value of
                // 25 fills 50 to the right of it; -25 moves the left edge back by 50 and fills up
                // to it.
                const float width = std::fabs(shown / span) * bar.w;
                float left = bar.x - a * bar.w / span;
                if (shown < 0) left -= width;
                fill = OX_Rect{left, bar.y, width, bar.h};
            }
            context->setColour(c);
            context->fillRect(fill);
        }
    }
    // In edit mode the track is outlined if insets make it differ from the bounds. The half-pixel
    // shift centres the one-pixel line on whole pixels.
    if ((getEditFlags() & kEditMode) && (leftInset + rightInset != 0 || topInset + bottomInset != 0)) {
        const OX_Rect t = track();
        context->setColourComponents(0xff880044u);
        context->strokeRect(OX_Rect{t.x + 0.5f, t.y + 0.5f, t.w - 1, t.h - 1}, 1.0f);
    }
    drawMatrixSpot(context);
}

// Marks a modulation amount as a vertical line from the handle's centre, reading amount as a
// percentage of the handle's travel. With a height of 200, a handle of 20 and no insets, 50 draws
// 90 pixels upwards, or 45 with half set. Without a usable handle graphic the handle is the whole
// track, so the travel is 0 and the line has no length.
void OX_View_Slider::drawModulationRing(OX_Context* context, int32_t half, OX_Colour* outer, OX_Colour* inner,
                                        float amount) {
    if (!context || amount == 0) return;
    updateHandleRect();
    const float cx = handleRect.x + handleRect.w / 2, cy = handleRect.y + handleRect.h / 2;
    const float f = half ? 0.5f : 1.0f;
    const OX_Rect& b = *getRect();
    float y1 = cy - amount * 0.01f * f * (b.h - handleRect.h - topInset - bottomInset);
    // Keeps the line's end where the handle's centre could still lie within the bounds.
    y1 = clampTo(y1, b.y + handleRect.h / 2, b.y + b.h - handleRect.h / 2);
    const vec2 line[2] = {{cx, cy}, {cx, y1}};
    if (outer) context->setColour(outer);
    // The wide stroke goes first, so that the thinner one leaves it visible as a border.
    context->strokePath(line, 2, false, 3.0f);
    if (inner) context->setColour(inner);
    context->strokePath(line, 2, false, 1.5f);
}

// ---------------------------------------------------------------------------
// Menus, messages, preferences

intptr_t OX_View_Slider::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgCollectLinkTargets) {
        if (!isStateBitBClear() || !viewMan) return 0;
        // The slider offers itself as a menu entry, with its own pointer as user data. The
        // collecting menu's number goes into the high half of the id, and the current target is
        // recognised by comparing data with this.
        viewMan->addMenuItem(argument, argument * 65536 + 16, name, nullptr, data == this ? 0x60000 : 0, this);
        return 0;
    }
    // The layer selection must drop a control that is going away, or it would keep a dangling
    // pointer. The message still travels on to the base class.
    if (message == kMsgControlDeleted && sender)
        if (auto* gone = dynamic_cast<OX_ViewControl*>(sender)) layerSelection.forget(gone);
    return OX_View_ModClient::receive(sender, message, argument, data);
}

bool OX_View_Slider::handleMenuItem(const vec2* at, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    // The layer selection is asked first and ends the handling if the entry was one of its own.
    if (layerSelection.handleMenuItem(tag, index, entryData)) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (tag == kEditMenuTag && entry) {
        const int32_t kind = entry->id & 0xffff;
        const int32_t sub = static_cast<int32_t>(static_cast<uint32_t>(entry->id) >> 16);
        // Has to come before the converter case: these entries share its kind but carry null user
        // data, which would otherwise erase the port's converter.
        if (kind == OX_EditMenuCmd_ControlSpecific && (sub == 1 || sub == 2)) {
            bool& flag = sub == 1 ? vertical : upsideDown;
            flag = !flag;
            redraw();
            return true;
        }
        if (kind == kSliderValueToStringKind || kind == OX_EditMenuCmd_ControlSpecific) {
            if (OX_ControlPort* p = getPort(0))
                p->valueToString = static_cast<const OX_ValueToString::Converter*>(entry->userData);
            redraw();
            return true;
        }
    }
    return OX_View_ModClient::handleMenuItem(at, tag, index, entryData);
}

bool OX_View_Slider::performEditMenu(const vec2* at, bool topLevel) {
    if (!viewMan) return false;
    if (topLevel) {
        beginEditMenu(at);
    }
    // Passing false leaves the popup to the outermost call, after the items below have been added.
    OX_View_ModClient::performEditMenu(at, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // The high half of the id, 1 here and 2 for the next entry, is the sub-number by which
    // handleMenuItem picks the flag.
    viewMan->addMenuItem(0, 0x10005, "vertical", nullptr, vertical ? 0x60000 : 0x20000, nullptr);
    viewMan->addMenuItem(0, 0x20005, "upsideDown", nullptr, upsideDown ? 0x60000 : 0x20000, nullptr);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    addValueStringChoices(0, "Value To String", kSliderValueToStringKind);
    layerSelection.addMenuItems(viewMan, 2);
    if (topLevel) return viewMan->popupItemMenu() != 0;
    return true;
}

void OX_View_Slider::addEditMenuItems(OX_Menu::Menu* menu, const vec2* at, uint32_t modifiers) {
    OX_View_ModClient::addEditMenuItems(menu, at, modifiers);
    if (!menu || !viewMan) return;
    menu->addSeparator();
    const int32_t instance = getInstanceId();
    OX_ViewMan* vm = viewMan;
    for (int32_t which : {1, 2}) {
        OX_Menu::Action* a = menu->addActionNoData(which == 1 ? "vertical" : "upsideDown", true, [vm, instance, which] {
            // Looked up by instance id when the action runs, since the control may be gone by
            // then.
            auto* s = dynamic_cast<OX_View_Slider*>(vm->findControlByInstanceId(instance));
            if (!s) return;
            bool& flag = which == 1 ? s->vertical : s->upsideDown;
            flag = !flag;
            s->redraw();
        });
        a->setCheckable();
        // The check mark shows the flag as it stands while the menu is being built.
        a->setChecked(which == 1 ? vertical : upsideDown);
    }
    menu->addSeparator();
    addValueToStringEditMenu(menu);
    menu->addSeparator();
    layerSelection.addMenuItems(menu, viewMan, instance);
}

bool OX_View_Slider::listensToPreference(const char* prefName) {
    return prefName && std::strcmp(prefName, "Iterative Mode") == 0;
}

void OX_View_Slider::notifyPreferenceChanged(const char* prefName, const char* v) {
    if (!listensToPreference(prefName)) return;
    // Off is the starting point, so a null or unfamiliar text switches the mode off rather than
    // keeping the previous one.
    iterativeMode = kIterativeOff;
    if (v && std::strcmp(v, "Only Buttons") == 0) iterativeMode = kIterativeButtons;
    if (v && std::strcmp(v, "All") == 0) iterativeMode = kIterativeAll;
}

// ---------------------------------------------------------------------------
// Script and style

void OX_View_Slider::copyStyleTo(OX_ViewControl* other) {
    OX_View_ModClient::copyStyleTo(other);
    // Direction and order are copied only to another slider; for other controls the base class's
    // part is all that applies.
    if (auto* s = dynamic_cast<OX_View_Slider*>(other)) {
        s->vertical = vertical;
        s->upsideDown = upsideDown;
    }
}

void OX_View_Slider::writeControl(FILE* file) {
    OX_View_ModClient::writeControl(file);
    if (!file) return;
    // The direction is written in both cases, the order only when reversed, so a slider loaded
    // without an order line keeps the order it already has.
    std::fprintf(file, "\nPROPERTY control='%s' name='direction' id='0' value='%s'", name,
                 vertical ? "vertical" : "horizontal");
    if (upsideDown) std::fprintf(file, "\nPROPERTY control='%s' name='order' id='0' value='upsideDown'", name);
}

void OX_View_Slider::outputProperties(FILE* file) {
    OX_View_ModClient::outputProperties(file);
    layerSelection.writeClientPanes(file, name);
}

void OX_View_Slider::setProperty(const char* propertyName, int32_t id, const char* v) {
    if (propertyName && v) {
        // A direction other than "vertical" means horizontal, and an order other than "upsideDown"
        // means normal; unknown text is not rejected.
        if (std::strcmp(propertyName, "direction") == 0) vertical = std::strcmp(v, "vertical") == 0;
        if (std::strcmp(propertyName, "order") == 0) upsideDown = std::strcmp(v, "upsideDown") == 0;
        layerSelection.setProperty(propertyName, id, v, viewMan);
    }
    // The base class receives the property as well, even when it was recognised above.
    OX_View_ModClient::setProperty(propertyName, id, v);
}
