/*
 * Lets the user pick an interval on a track with two handles and passes it to two parameters, a
 * zoom and scroll pair and a set of client controls. Drags write the interval directly, while the
 * wheel, double clicks, page moves and pinned values go through SetMinMax; both ways store
 * valueMin and valueMax and tell the clients. sendZoomAndScroll then derives zoom and scroll from
 * the stored interval, and setParameterValue does the reverse for incoming values. The link to a
 * client is held on both sides, so connectClient and setSlider must keep the two in step.
 */
#include "OX_View/Controls/value/OX_View_RangeSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/value/OX_View_ModClient.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/Controls/value/OX_ControlFace.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"

const char OX_View_RangeSlider::kTypeName[] = "RangeSlider";

namespace {

// Marks the client entries that performEditMenu adds; handleMenuItem finds them again by the low
// 16 bits of the entry id.
constexpr int32_t kClientKind = 16;
// A page move goes this share of its distance per timer tick.
constexpr float kAutoSlideStep = 0.16f;

const int32_t kRangeSliderFloatKinds[] = {1};
const int32_t kRangeSliderMeterKinds[] = {3};
// The code below uses these ports by number: 0 and 1 are the interval, 2 and 3 are derived from
// it, and timer reads 4 and 5.
const OX_PortType kRangeSliderPorts[] = {
    {0, "Min Value", 1, kRangeSliderFloatKinds}, {1, "Max Value", 1, kRangeSliderFloatKinds}, {2, "Zoom", 1, kRangeSliderFloatKinds},
    {3, "Scroll", 1, kRangeSliderFloatKinds},    {4, "Fixed Max", 1, kRangeSliderMeterKinds}, {5, "Fixed Bar", 1, kRangeSliderMeterKinds},
};
// Drawing picks these by index: 2 fills the handles, 3 the bar and 4 the track outside it.
const OX_String32 kRangeSliderColours[] = {"Background", "Border", "Value", "Bar", "Shade"};
const OX_String32 kRangeSliderGraphics[] = {"SliderBackground", "SliderMin", "SliderMax", "FixedMax"};

bool insideRangeRect(const OX_Rect& r, vec2 p) { return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h; }

}  // namespace

// ---------------------------------------------------------------------------
// The client side

iRangeSliderClient::~iRangeSliderClient() {
    // Empties the slot in the slider, which would otherwise go on calling a destroyed client.
    if (rangeSlider) rangeSlider->connectClient(this, false);
}

void iRangeSliderClient::setRange(float lower, float upper) {
    // The client names itself as the source, so it is not told about its own change.
    if (rangeSlider) rangeSlider->SetMinMax(this, lower, upper);
}

void iRangeSliderClient::setSlider(OX_View_RangeSlider* slider, bool attach) {
    if (!attach) {
        OX_STD::print("disConnect!");
        // A late detach from an earlier slider must not cut the link to the current one.
        if (rangeSlider == slider) {
            OX_STD::print("RangeSlider %p -> NULL", static_cast<void*>(slider));
            rangeSlider = nullptr;
        }
        return;
    }
    OX_STD::print("inConnect! %p", static_cast<void*>(slider));
    // The old slider empties its slot and calls back here with attach false, which clears the
    // pointer. The new pointer is therefore stored after this step.
    if (rangeSlider && rangeSlider != slider) {
        OX_STD::print("disconnecting");
        rangeSlider->connectClient(this, false);
    }
    OX_STD::print("RangeSlider %p", static_cast<void*>(rangeSlider));
    rangeSlider = slider;
}

// ---------------------------------------------------------------------------
// Construction, clients

OX_View_RangeSlider::OX_View_RangeSlider(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_RangeSlider::create;
    initControl(0, 6, kRangeSliderPorts, 0, nullptr, 5, kRangeSliderColours, 4, kRangeSliderGraphics, true);
}

OX_View_RangeSlider::~OX_View_RangeSlider() {
    // Clears the clients' pointers to this slider; the slots need no clearing because they go away
    // with it.
    for (iRangeSliderClient* c : clients)
        if (c) c->setSlider(this, false);
}

OX_ViewControl* OX_View_RangeSlider::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_RangeSlider(owner, rect);
}

iRangeSliderClient* OX_View_RangeSlider::getClient(int32_t slot) const {
    return slot >= 0 && slot < kMaxClients ? clients[slot] : nullptr;
}

bool OX_View_RangeSlider::isClient(iRangeSliderClient* client) const {
    // The null test is needed because a null client would match an empty slot.
    return client && std::find(std::begin(clients), std::end(clients), client) != std::end(clients);
}

void OX_View_RangeSlider::getLimits(float out[4]) const {
    out[0] = lowerMinimum;
    out[1] = lowerMaximum;
    out[2] = upperMinimum;
    out[3] = upperMaximum;
}

void OX_View_RangeSlider::connectClient(iRangeSliderClient* client, bool attach) {
    if (!client) return;
    // Runs for attaching too, so a client that is attached again leaves its old slot first and
    // never holds two. The slot is emptied before the client is told.
    for (iRangeSliderClient*& c : clients) {
        if (c != client) continue;
        c = nullptr;
        client->setSlider(this, false);
    }
    if (!attach) return;
    auto* slot = std::find(std::begin(clients), std::end(clients), nullptr);
    if (slot == std::end(clients)) return;  // a ninth client stays detached
    // If the client still belongs to another slider, this call detaches it there first.
    client->setSlider(this, true);
    *slot = client;
    // The client attached last sets the limits. A range of 1000 with a minimum span of 10 gives 0
    // to 990 for the lower end and 10 to 1000 for the upper, and the interval opens to 0 to 1000.
    // No port is written and no client told at this point.
    minimumSpan = client->getMinimumSpan();
    lowerMinimum = 0;
    lowerMaximum = client->getRangeMaximum() - minimumSpan;
    upperMaximum = client->getRangeMaximum();
    upperMinimum = minimumSpan;
    valueMin = 0;
    valueMax = upperMaximum;
}

// Reads the stored interval, so callers update valueMin and valueMax first. A null argument leaves
// nobody out.
void OX_View_RangeSlider::tellClients(iRangeSliderClient* except) {
    for (iRangeSliderClient* c : clients)
        if (c && c != except) c->rangeChanged(valueMin, valueMax);
}

// Slots hold the client interface while the sender is an OX_Object, so a slot is cast to OX_Object
// before the addresses are compared. Detaching inside the loop is fine since it only nulls entries
// of a fixed array.
intptr_t OX_View_RangeSlider::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // A client control going away is detached.
    if (message == kMsgControlDeleted && sender)
        for (iRangeSliderClient* c : clients)
            if (c && dynamic_cast<OX_Object*>(c) == sender) connectClient(c, false);
    return OX_ViewControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Values

int32_t OX_View_RangeSlider::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The rows follow those of the base class, so the array needs room for six more than the base
    // writes.
    int32_t n = OX_ViewControl::getPropertyDescriptors(out);
    out[n++] = floatRow("triangle Height", &triangleHeight, 3, 16, 6, 1);
    // The default is the starting value, so a reload keeps what was written.
    out[n++] = floatRow("Glue Distance", &glueDistance, 3, 24, 12, 1);
    out[n++] = boolRow("Vertical", &vertical, true);
    out[n++] = boolRow("Flip Triangles", &flipTriangles, false);
    out[n++] = boolRow("Drag Middle", &dragMiddle, false);
    out[n++] = boolRow("Slidable", &slidable, false);
    return n;
}

void OX_View_RangeSlider::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    OX_ViewControl::connectParameterPort(port, parameter);
    if (!parameter) return;
    // These limits replace the ones taken from a client, and the other way round: whichever came
    // last holds.
    if (port == 0) lowerMinimum = parameter->minValue, lowerMaximum = parameter->maxValue;
    if (port == 1) upperMinimum = parameter->minValue, upperMaximum = parameter->maxValue;
}

float OX_View_RangeSlider::liveLower() {
    const OX_parameter* p = getParamInfo(0);
    OX_View_Interface* vi = viewInterface();
    // Asks the host for the current value, which may have changed since valueMin was stored; the
    // stored value serves when no parameter or interface is there.
    return p && vi ? vi->getParameterValue(p->ParamID, false) : valueMin;
}

float OX_View_RangeSlider::liveUpper() {
    const OX_parameter* p = getParamInfo(1);
    OX_View_Interface* vi = viewInterface();
    return p && vi ? vi->getParameterValue(p->ParamID, false) : valueMax;
}

void OX_View_RangeSlider::setPort(int32_t port, float v) { ParameterValueSet(port, &v); }

void OX_View_RangeSlider::setParameterValue(int32_t port, const void* v) {
    OX_ViewControl::setParameterValue(port, v);
    // While sendZoomAndScroll is sending, its own values must not come back and overwrite the
    // interval they were computed from.
    if (!v || sendingZoomScroll || (port != 2 && port != 3)) return;
    const float x = *static_cast<const float*>(v);
    const OX_parameter* p = getParamInfo(port);
    if (!p) return;
    if (port == 2) {
        // One octave of zoom is a twentieth of the parameter's maximum: with a maximum of 1, a
        // value of 0.05 means one octave and 1 means twenty.
        const float unit = p->maxValue * 0.05f;
        if (unit == 0) return;  // a zoom without range says nothing
        zoomOctaves = x / unit;
    } else {
        const float span = p->maxValue - p->minValue;
        if (span == 0) return;
        // Zoom and scroll are both remembered, so a change of one combines with the last value of
        // the other.
        scrollFraction = (x - p->minValue) / span;
    }
    // The visible share halves with each octave, and scroll moves it within the share left over.
    // One octave with scroll 0.5 gives w 0.5 and c 0.25, the middle half of the extent; scroll 1
    // gives the upper half.
    const float w = std::pow(2.0f, -zoomOctaves);
    const float c = (1 - w) * scrollFraction;
    const float r = fullExtent();
    valueMin = lowerMinimum + c * r;
    valueMax = lowerMinimum + (w + c) * r;
    redraw();
}

void OX_View_RangeSlider::SetMinMax(iRangeSliderClient* source, float lo, float hi) {
    // -1 means the upper end is free. Otherwise the pinned value replaces the requested upper end,
    // and the lower end may not pass it.
    if (rightHandleFixed != -1) {
        hi = rightHandleFixed;
        if (lo > rightHandleFixed) lo = rightHandleFixed;
    }
    // An attached source may have changed its range since it was connected, so the limits are read
    // from it again before the request is checked.
    if (source && isClient(source)) {
        minimumSpan = source->getMinimumSpan();
        lowerMinimum = 0;
        lowerMaximum = source->getRangeMaximum() - minimumSpan;
        upperMaximum = source->getRangeMaximum();
        upperMinimum = minimumSpan;
    }
    const OX_parameter* lower = getParamInfo(0);
    const OX_parameter* upper = getParamInfo(1);
    if (lower && upper) {
        // With both parameters connected, a request outside their limits is refused as a whole and
        // this call leaves the interval alone; the path further down moves the request inside
        // instead.
        if (lo < lower->minValue || hi > upper->maxValue) {
            OX_STD::print("OX_View_RangeSlider::SetMinMax not in Range...");
            return;
        }
        setPort(0, lo);
        setPort(1, hi);
        valueMin = lo;
        valueMax = hi;
        tellClients(source);
        return;
    }
    // This is the stored span, not the requested one. With limits 0 to 100 and an interval of 20
    // to 50, a request for -5 to 25 becomes 0 to 30.
    const float d = valueMax - valueMin;
    if (lo < lowerMinimum) lo = lowerMinimum, hi = lowerMinimum + d;
    if (hi > upperMaximum) hi = upperMaximum, lo = upperMaximum - d;
    // Catches a span wider than the limits: a span of 120 against a maximum of 100 pushes the
    // lower end to -20, and the request is dropped.
    if (lo >= 0 && hi <= upperMaximum) {
        valueMin = lo;
        valueMax = hi;
        tellClients(source);
        redraw();
    } else {
        OX_STD::print("OX_View_RangeSlider::SetMinMax not in Range... !(paramInfoUpper && paramInfoLower)");
    }
}

void OX_View_RangeSlider::sendZoomAndScroll() {
    const OX_parameter* zoom = getParamInfo(2);
    const OX_parameter* scroll = getParamInfo(3);
    const double r = fullExtent();
    if (!zoom || !scroll || r <= 0) return;
    // The interval is shrunk slightly and 0.01 is added back to its width. An empty interval then
    // still has a width of 0.01 and a finite logarithm, while the full one comes out at the full
    // extent and so at zoom 0.
    const double k = (r - 0.01) / r;
    const double a = k * (valueMin - lowerMinimum), b = k * (valueMax - lowerMinimum);
    const double width = b + 0.01 - a;
    if (!(width > 0)) return;
    // The inverse of the width formula in setParameterValue. For 25 to 75 of 100 the width is
    // about 50, so this is about one octave, and the fraction below is 24.9975 / 49.995 = 0.5.
    const double octaves = std::log(1.0 / (width / r)) / std::log(2.0);
    // At full width there is no room to scroll, and the division would be by zero.
    const double fraction = r != width ? a / (r - width) : 0.0;
    const float z = static_cast<float>(octaves) * zoom->maxValue * 0.05f;
    const float s = scroll->minValue + (scroll->maxValue - scroll->minValue) * static_cast<float>(fraction);
    // Stays set over both sends: if the first led back into setParameterValue, the new zoom would
    // be paired with the old scroll.
    sendingZoomScroll = true;
    setPort(2, z);
    setPort(3, s);
    sendingZoomScroll = false;
}

// ---------------------------------------------------------------------------
// Geometry

float OX_View_RangeSlider::trackLength() const {
    // One triangle height is kept free at either end, so a handle at its limit stays inside the
    // bounds: 212 long with triangles of 6 leaves 200. A small control can give zero or less,
    // which the mouse code tests before dividing.
    return (vertical ? bounds.h : bounds.w) - 2 * triangleHeight;
}

float OX_View_RangeSlider::position(float v) const {
    const float r = fullExtent();
    const float f = r != 0 ? (v - lowerMinimum) / r : 0.0f;
    const float t = triangleHeight;
    // A vertical track grows upwards, so y falls as the value rises. With a track of 200 starting
    // at 6 and a range of 0 to 100, the value 25 lands at 6 + 0.75 * 200 = 156.
    return vertical ? bounds.y + t + (1 - f) * trackLength() : bounds.x + t + f * trackLength();
}

OX_Rect OX_View_RangeSlider::getLowerHandleRect() {
    const float p = position(valueMin), t = triangleHeight;
    // The handle lies outside the bar, below it or to its left, and touches it at the value. The
    // upper handle mirrors this, so the two meet but do not overlap when the interval is empty.
    return vertical ? OX_Rect{bounds.x, p, bounds.w, t} : OX_Rect{p - t, bounds.y, t, bounds.h};
}

OX_Rect OX_View_RangeSlider::getUpperHandleRect() {
    const float p = position(valueMax), t = triangleHeight;
    return vertical ? OX_Rect{bounds.x, p - t, bounds.w, t} : OX_Rect{p, bounds.y, t, bounds.h};
}

OX_Rect OX_View_RangeSlider::getRangeBarRect() {
    const float a = position(valueMin), b = position(valueMax);
    // On a vertical track the upper value has the smaller y, so the ends are ordered to keep the
    // size from going negative.
    return vertical ? OX_Rect{bounds.x, std::min(a, b), bounds.w, std::fabs(a - b)}
                    : OX_Rect{std::min(a, b), bounds.y, std::fabs(b - a), bounds.h};
}

// ---------------------------------------------------------------------------
// Mouse and wheel

bool OX_View_RangeSlider::mouseDown(const vec2* at, uint32_t modifiers) {
    // With the span and the upper end both pinned, nothing is left to drag.
    if (!at || (fixedBar > 0 && rightHandleFixed > 0)) return false;
    // A press stops a running page move. The distance is cleared so that doubleClick can tell
    // whether this press started a new one.
    autoSliding = false;
    autoSlideDistance = 0;
    const float c = vertical ? at->y : at->x;
    const OX_Rect lower = getLowerHandleRect(), upper = getUpperHandleRect();
    const float lowerCentre = vertical ? lower.y + lower.h / 2 : lower.x + lower.w / 2;
    const float upperCentre = vertical ? upper.y + upper.h / 2 : upper.x + upper.w / 2;
    const float dU = std::fabs(c - upperCentre), dL = std::fabs(c - lowerCentre);
    // The nearer handle is chosen, the lower one on a tie, and it is grabbed only if its centre is
    // closer than the glue distance along the track.
    if (dL > dU)
        dragMode = glueDistance > dU ? kDragUpper : kDragNothing;
    else
        dragMode = glueDistance > dL ? kDragLower : kDragNothing;
    const OX_Rect bar = getRangeBarRect();
    // Comes after the handle test, so a press on the bar moves the whole interval even close to a
    // handle.
    if (dragMiddle && insideRangeRect(bar, *at)) dragMode = kDragBoth;
    if (slidable && dragMode == kDragNothing) {
        // A page is as long as the current interval. On a vertical track a press below the lower
        // handle pages towards smaller values.
        const float d = liveUpper() - liveLower();
        if (vertical ? c > lowerCentre : c < lowerCentre)
            startAutoSlide(-d);
        else if (vertical ? c < upperCentre : c > upperCentre)
            startAutoSlide(d);
    }
    // A fixed span cannot be stretched, so grabbing either handle moves both ends.
    if (fixedBar > 0 && dragMode != kDragNothing) dragMode = kDragBoth;
    // A pinned upper end leaves only the lower handle free to move.
    if (rightHandleFixed > 0 && dragMode != kDragLower) dragMode = kDragNothing;
    if (!insideRangeRect(bar, *at)) fullRangeShown = false;
    dragStartMin = liveLower();
    dragStartMax = liveUpper();
    mouseDownPoint = *at;
    fineDrag = (modifiers & kModShift) != 0;
    dragging = true;
    return true;
}

void OX_View_RangeSlider::mouseDrag(const vec2* at) {
    if (!at) return;
    const float distance = vertical ? mouseDownPoint.y - at->y : at->x - mouseDownPoint.x;
    const float length = trackLength();
    // Measured from the press rather than from the last event, so rounding does not build up. With
    // an extent of 100 on a track of 200, 20 pixels give 10, or 0.1 with fine dragging.
    float delta = length > 0 ? fullExtent() * distance / length : 0.0f;
    if (fineDrag) delta *= 0.01f;
    float gap = 0;
    // The smallest distance between the ends: a fixed bar comes first, then the client's minimum
    // span, then the offset between the two parameters' limits if it is the same at both ends.
    // Limits of 0 to 990 and 10 to 1000 give 10.
    if (fixedBar >= 0)
        gap = fixedBar;
    else if (minimumSpan > 0)
        gap = minimumSpan;
    else if (upperMinimum - lowerMinimum == upperMaximum - lowerMaximum)
        gap = upperMinimum - lowerMinimum;
    const bool moveLower = dragMode == kDragBoth || dragMode == kDragLower;
    const bool moveUpper = dragMode == kDragBoth || dragMode == kDragUpper;
    // The end that leads the movement is handled first, because it may shorten delta at its limit
    // and the other end must follow by the same amount. Moving 20 to 50 by -30 against 0 shortens
    // delta to -20 and gives 0 to 30.
    if (delta < 0) {
        float l = dragStartMin;
        if (moveLower) {
            l = dragStartMin + delta;
            if (l < lowerMinimum) l = lowerMinimum, delta = lowerMinimum - dragStartMin;
            setPort(0, l);
            valueMin = l;
        }
        if (moveUpper) {
            float u = dragStartMax + delta;
            if (u < l + gap) u = l + gap;
            if (u < upperMinimum) u = upperMinimum;
            setPort(1, u);
            valueMax = u;
        }
    } else {
        // The same in the other direction, with the upper end leading: 60 to 90 moved by 25
        // against 100 becomes 70 to 100.
        float u = dragStartMax;
        if (moveUpper) {
            u = dragStartMax + delta;
            if (u > upperMaximum) u = upperMaximum, delta = upperMaximum - dragStartMax;
            setPort(1, u);
            valueMax = u;
        }
        if (moveLower) {
            float l = dragStartMin + delta;
            // If the upper end is not being dragged, u is its value at the press, and the lower
            // end stops a gap short of it.
            if (l > u - gap) l = u - gap;
            if (l > lowerMaximum) l = lowerMaximum;
            setPort(0, l);
            valueMin = l;
        }
    }
    // The drag writes its ports without SetMinMax, so it has to tell the clients itself. Zoom and
    // scroll come last since they are computed from the new interval.
    tellClients(nullptr);
    sendZoomAndScroll();
}

// A page move started by the press goes on after the release.
void OX_View_RangeSlider::mouseUp(const vec2*) { dragging = false; }

void OX_View_RangeSlider::mouseWheel(int32_t amount, uint32_t modifiers) {
    fullRangeShown = false;
    // A drag works from its starting values and would overwrite a wheel step made in between.
    if (dragging) return;
    // One unit is a hundredth of the upper end's travel: with limits of 10 to 1000 that is 9.9, or
    // 0.099 with Shift.
    float step = (upperMaximum - upperMinimum) * static_cast<float>(amount) / 100;
    if (modifiers & kModShift) step *= 0.01f;
    SetMinMax(nullptr, liveLower() + step, liveUpper() + step);
    sendZoomAndScroll();
}

void OX_View_RangeSlider::doubleClick(const vec2* at, uint32_t) {
    if (!at) return;
    // Relies on what the preceding press left behind: no handle grabbed and a page move started.
    // The page move is dropped and the interval is centred on the click instead.
    if (slidable && dragMode == kDragNothing && autoSlideDistance != 0) {
        autoSliding = false;
        const double d = liveUpper() - liveLower();
        const double r = fullExtent(), length = trackLength(), t = triangleHeight;
        // Distance from the low end of the track, the inverse of position: with bounds from 0 to
        // 212 and triangles of 6, y 56 gives 150 of 200, which is 75 in a range of 0 to 100.
        const double along = vertical ? (bounds.y + bounds.h - t) - at->y : at->x - (bounds.x + t);
        const double v = lowerMinimum + (length > 0 ? r * along / length : 0.0);
        // A span of 20 around 75 gives 65 to 85. Around 95 it would end at 105, so it is moved
        // down to 80 to 100 with its width kept.
        double hi = v + d / 2, lo = v - d / 2;
        if (hi > upperMaximum) lo = upperMaximum - d, hi = upperMaximum;
        if (lo < lowerMinimum) lo = lowerMinimum, hi = lowerMinimum + d;
        SetMinMax(nullptr, static_cast<float>(lo), static_cast<float>(hi));
    } else if (insideRangeRect(getRangeBarRect(), *at)) {
        // Double clicks on the bar switch between the full range and the saved interval. The wheel
        // or a press outside the bar clears the flag, and the next double click then saves a new
        // interval.
        if (fullRangeShown) {
            fullRangeShown = false;
            SetMinMax(nullptr, savedMin, savedMax);
        } else {
            savedMin = liveLower();
            savedMax = liveUpper();
            fullRangeShown = true;
            SetMinMax(nullptr, lowerMinimum, upperMaximum);
        }
    }
    sendZoomAndScroll();
}

// ---------------------------------------------------------------------------
// Page moves and pinned values

void OX_View_RangeSlider::startAutoSlide(float distance) {
    OX_STD::print("startAutoSlide %f", static_cast<double>(distance));
    const float lo = liveLower(), hi = liveUpper();
    autoSlideDistance = distance;
    // The target is the final upper end. For a downward move that would pass the lower limit it is
    // the limit plus the span: 15 to 35 moved by -20 stops at 20, not 15.
    autoSlideTarget = std::min(hi + distance, upperMaximum);
    if (lo + distance < lowerMinimum) autoSlideTarget = lowerMinimum + (hi - lo);
    // Kept so that the last step can rebuild the lower end from the target with the width the move
    // began with.
    autoSlideSpan = hi - lo;
    if (!wantsTimer()) setWantsTimer(true);
    autoSliding = true;
}

void OX_View_RangeSlider::stepAutoSlide() {
    // Six steps cover 0.96 of the distance and the seventh would overshoot, so a full page ends on
    // the seventh tick, provided the values are taken as sent.
    const float s = kAutoSlideStep * autoSlideDistance;
    float hi = liveUpper() + s, lo = liveLower() + s;
    if ((autoSlideDistance > 0 && hi > autoSlideTarget) || (autoSlideDistance <= 0 && hi < autoSlideTarget)) {
        hi = autoSlideTarget;
        lo = autoSlideTarget - autoSlideSpan;
        autoSliding = false;
    }
    SetMinMax(nullptr, lo, hi);
    sendZoomAndScroll();
}

void OX_View_RangeSlider::timer() {
    if (autoSliding) stepAutoSlide();
    // Gives false and leaves v alone when the port has no parameter or no value yet.
    auto meter = [this](int32_t port, float& v) {
        const void* p = getParamInfo(port) ? getPortValue(port) : nullptr;
        if (p) v = *static_cast<const float*>(p);
        return p != nullptr;
    };
    float v = 0;
    if (meter(4, v) && v != rightHandleFixed) {
        // Stored before SetMinMax is called, since that replaces the requested upper end with this
        // value.
        rightHandleFixed = v;
        if (v != -1 && v != valueMax) {
            OX_STD::print("before valueMax != rightHandleFixed %.7f %f.7", static_cast<double>(valueMax),
                          static_cast<double>(rightHandleFixed));
            // The lower end moves by the same amount to keep the width: 20 to 50 pinned at 80
            // becomes 50 to 80.
            SetMinMax(nullptr, valueMin + (v - valueMax), v);
            if (valueMax != rightHandleFixed)
                OX_STD::print("after valueMax != rightHandleFixed %.7f %f.7", static_cast<double>(valueMax),
                              static_cast<double>(rightHandleFixed));
        }
        redraw();
    }
    if (meter(5, v) && v != fixedBar) {
        fixedBar = v;
        // The upper end stays and the lower one is moved to fit, so 40 to 60 with a bar of 30
        // becomes 30 to 60. If that falls below the limit, both ends shift up: 0 to 20 becomes 0
        // to 30.
        if (valueMax - valueMin != v) {
            float lo = valueMax - v;
            if (lo < lowerMinimum) {
                valueMax += lowerMinimum - lo;
                lo = lowerMinimum;
            }
            SetMinMax(nullptr, lo, valueMax);
        }
        redraw();
    }
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_RangeSlider::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect& r = bounds;
    drawControlFace(*this, context, 0, 0, 1);
    const OX_Rect bar = getRangeBarRect();
    if (OX_Colour* c = getColour(4)) {
        context->setColour(c);
        // The part towards smaller values, which is below the bar on a vertical track. Both parts
        // also cover the handle areas, so the handles are drawn later.
        const OX_Rect before = vertical ? OX_Rect{r.x, bar.y + bar.h, r.w, r.y + r.h - (bar.y + bar.h)}
                                        : OX_Rect{r.x, r.y, bar.x - r.x, r.h};
        const OX_Rect after = vertical ? OX_Rect{r.x, r.y, r.w, bar.y - r.y}
                                       : OX_Rect{bar.x + bar.w, r.y, r.x + r.w - (bar.x + bar.w), r.h};
        for (const OX_Rect& part : {before, after})
            if (part.w > 0 && part.h > 0) context->fillRect(part);
    }
    if (OX_Colour* c = getColour(3)) {
        context->setColour(c);
        context->fillRect(bar);
    }
    // Corners top-left, top-right, bottom-left, bottom-right; the right
    // angle of each triangle sits on the edge that touches the bar.
    auto triangle = [&](const OX_Rect& h, bool upperHandle) {
        OX_Colour* c = getColour(2);
        if (!c) return;
        const vec2 tl{h.x, h.y}, tr{h.x + h.w, h.y}, bl{h.x, h.y + h.h}, br{h.x + h.w, h.y + h.h};
        vec2 p[3];
        // Flipping changes just the first point; the other two stay on the edge that meets the
        // bar.
        const bool flip = flipTriangles != 0;
        if (!upperHandle && !vertical)
            p[0] = flip ? bl : tl, p[1] = br, p[2] = tr;
        else if (!upperHandle)
            p[0] = flip ? bl : br, p[1] = tl, p[2] = tr;
        else if (!vertical)
            p[0] = flip ? br : tr, p[1] = tl, p[2] = bl;
        else
            p[0] = flip ? tl : tr, p[1] = bl, p[2] = br;
        context->setColour(c);
        context->fillPolygon(p, 3, nullptr);
    };
    const OX_Rect lower = getLowerHandleRect(), upper = getUpperHandleRect();
    if (OX_Graphic* g = getGraphic(1))
        g->drawScaled(context, lower, 1.0f);
    else
        triangle(lower, false);
    // A pinned upper end gets its own graphic if one is loaded, and the normal one otherwise.
    OX_Graphic* top = rightHandleFixed >= 0 && getGraphic(3) ? getGraphic(3) : getGraphic(2);
    if (top)
        top->drawScaled(context, upper, 1.0f);
    else
        triangle(upper, true);
}

// ---------------------------------------------------------------------------
// Menus and script

bool OX_View_RangeSlider::handleMenuItem(const vec2* at, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (tag == kEditMenuTag && entry && (entry->id & 0xffff) == kClientKind) {
        // The entry carries an OX_ViewControl pointer as plain data, so it must be cast back to
        // exactly that type before the cast across to the client interface.
        auto* client = dynamic_cast<iRangeSliderClient*>(static_cast<OX_ViewControl*>(entry->userData));
        if (client) connectClient(client, !isClient(client));
        return true;
    }
    return OX_ViewControl::handleMenuItem(at, tag, index, entryData);
}

bool OX_View_RangeSlider::performEditMenu(const vec2* at, bool topLevel) {
    if (!viewMan) return false;
    if (topLevel) {
        beginEditMenu(at);
    }
    // The base adds its entries with topLevel false, because opening and popping up the menu is
    // done here.
    OX_ViewControl::performEditMenu(at, false);
    const int32_t sub = viewMan->addSubMenu(0, "Range Slider Clients", nullptr, false);
    int32_t visited = 0, found = 0;
    if (OX_ViewControl* root = viewMan->getRootControl()) {
        forEachViewControl(root, [&](OX_ViewControl* c) {
            ++visited;
            // Controls marked for disposal are not offered, as a link to them would not last.
            if (c->getEditFlags() & kEditDispose) return;
            auto* client = dynamic_cast<iRangeSliderClient*>(c);
            if (!client) return;
            ++found;
            viewMan->addMenuItem(sub, kClientKind, c->getName(), nullptr, client->getRangeSlider() == this ? 0x60000 : 0,
                                 c);
        });
    }
    OX_STD::print("RangeSlider_MenuMaker visitied %d controls, found %d sliders", visited, found);
    if (topLevel) return viewMan->popupItemMenu() != 0;
    return true;
}

void OX_View_RangeSlider::addEditMenuItems(OX_Menu::Menu* menu, const vec2* at, uint32_t modifiers) {
    OX_ViewControl::addEditMenuItems(menu, at, modifiers);
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!menu || !root) return;
    OX_Menu::Menu* sub = menu->addSubMenu("Range Slider Clients", true, nullptr);
    const int32_t instance = getInstanceId();
    OX_ViewMan* vm = viewMan;
    forEachViewControl(root, [&](OX_ViewControl* c) {
        auto* client = dynamic_cast<iRangeSliderClient*>(c);
        if (!client || (c->getEditFlags() & kEditDispose)) return;
        const int32_t clientId = c->getInstanceId();
        // The action keeps instance ids instead of pointers, because either control may be gone by
        // the time the entry is chosen. A failed lookup gives null and the action does nothing.
        OX_Menu::Action* a = sub->addActionNoData(c->getName(), true, [vm, instance, clientId] {
            auto* s = dynamic_cast<OX_View_RangeSlider*>(vm->findControlByInstanceId(instance));
            auto* chosen = dynamic_cast<iRangeSliderClient*>(vm->findControlByInstanceId(clientId));
            if (s && chosen) s->connectClient(chosen, !s->isClient(chosen));
        });
        a->setCheckable();
        a->setChecked(client->getRangeSlider() == this);
    });
}

void OX_View_RangeSlider::outputProperties(FILE* file) {
    OX_ViewControl::outputProperties(file);
    if (!file) return;
    for (int32_t slot = 0; slot < kMaxClients; ++slot) {
        // An empty slot casts to null and is skipped.
        auto* control = dynamic_cast<OX_ViewControl*>(clients[slot]);
        if (!control) continue;
        OX_STD::print("Name %d %s", slot, control->getName());
        // setProperty reads this back by control name and takes the first free slot, so the id
        // does not restore the slot number.
        std::fprintf(file, "\nPROPERTY control='%s' name='client' id='%d' value='%s'", name, slot, control->getName());
    }
}

void OX_View_RangeSlider::setProperty(const char* propertyName, int32_t id, const char* v) {
    if (propertyName && v && std::strcmp(propertyName, "client") == 0) {
        OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
        OX_GuiObject* found = root ? OX_GuiObject::findSiblingByName(root, v) : nullptr;
        // The search returns a general GUI object, so the flag has to confirm that it is a control
        // before the static cast.
        if (found && (found->getFlags() & kControlMask)) {
            // The client must already exist under this name, or the property falls through to the
            // base class. Connecting also resets the limits and the interval.
            if (auto* client = dynamic_cast<iRangeSliderClient*>(static_cast<OX_ViewControl*>(found)))
                connectClient(client, true);
            else
                OX_STD::print("NULL -> iRangeSliderClient* client = dynamic_cast<iRangeSliderClient*>( inClient );");
            return;
        }
    }
    OX_ViewControl::setProperty(propertyName, id, v);
}
