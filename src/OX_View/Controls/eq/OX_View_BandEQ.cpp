/*
 * Draws an equaliser response as a polyline and lets the user drag its handles. Each band adds its
 * shape to a flat line of kPoints points, so overlapping bands simply sum. The values array holds
 * the settings first and, from meterOffset() on, their metered counterparts in the same order,
 * which lets buildCurve draw either set. Settings arrive through setParameterValue and meters are
 * polled by the timer through that same method; mouse edits and menu commands leave through
 * sendValue.
 */
#include "OX_View/Controls/eq/OX_View_BandEQ.h"

#include <algorithm>
#include <cmath>

#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace OX_EQBandShapes {

namespace {

constexpr float kPi = 3.14159265358979f;

// The sine as an odd polynomial; the shapes pass angles within -pi/2..pi/2.
float sine(float a) {
    // A Taylor series up to the ninth power, accurate only near zero; an angle well outside the
    // range above would run away instead of repeating.
    const float a2 = a * a;
    return a * (1.0f + a2 * (-0.16666667f + a2 * (0.008333334f + a2 * (-0.0001984127f + a2 * 2.7557319e-6f))));
}

// The upper limit is n itself, not n - 1, because the results serve as exclusive loop ends.
int32_t clampIndex(int32_t v, int32_t n) { return std::clamp(v, 0, n); }

// Adds dy to point i when the curve has it.
void add(vec2* points, int32_t n, int32_t i, float dy) {
    if (i < 0 || i >= n) {
        OX_STD::print("SETPOINT OUT OF BOUNDS");
        return;
    }
    points[i].y += dy;
}

// Runs from the plateau B at u = 0, where it is level, to the corner height Pk at u = 1.
// lowPassSecond takes over at Pk and ends at 0; both have slope -0.5 B at the join, so halves of
// equal width meet without a kink.
float lowPassFirst(float B, float Pk, float u) { return B + (3 * Pk - 2.5f * B) * u * u + (1.5f * B - 2 * Pk) * u * u * u; }
float lowPassSecond(float B, float Pk, float u) {
    return Pk - 0.5f * B * u + (B - 2 * Pk) * u * u + (Pk - 0.5f * B) * u * u * u;
}
// The corner is 6 short of the plateau at q 0, level with it at q 50 (24 * 0.25 = 6) and 18 beyond
// it at q 100.
float passCorner(float B, float q) {
    const auto w = static_cast<float>(static_cast<double>(q) * 0.01);
    return B + 6 - 24 * w * w;
}

}  // namespace

// A bump whose half width shrinks with q: 50 points at q 0, 7 at q 100. t runs from 0 at the foot
// to 1 at the centre, and the sine turns that into a smooth rise from 0 to g. The amount is
// subtracted because y grows downwards. The right side includes the centre and the left side stops
// before it, so the centre is not counted twice.
void addPeak(vec2* points, int32_t n, float f, float g, float q) {
    const int32_t c = clampIndex(static_cast<int32_t>(f), n);
    const float wq = 1.0f + 0.06f * q;
    const auto half = static_cast<int32_t>(50.0f / wq);
    const float step = 0.02f * wq;
    auto term = [&](float t) { return g * (0.5f + 0.5f * sine(kPi * t * t - kPi / 2)); };
    float t = 1.0f;
    for (int32_t i = c; i < std::min(c + half, n); ++i, t -= step) add(points, n, i, -term(t));
    const int32_t start = c - half;
    // When the left foot lies before point 0, t starts as far along as the skipped points would
    // have taken it. With centre 10 and q 0 the foot is at -40, so t begins at 40 * 0.02 = 0.8 and
    // the bump is cut off, not squeezed.
    t = start < 0 ? static_cast<float>(-start) * step : 0.0f;
    for (int32_t i = std::max(start, 0); i < c; ++i, t += step) add(points, n, i, -term(t));
}

namespace {

// The shelf on indexes counted from the full-gain end: index(j) gives the
// point of counter j.
template <class Index>
void shelf(vec2* points, int32_t n, int32_t st, float g, float q, Index index) {
    // k falls from 1 at q 0 to 1/6 at q 100, which shortens the slope from 85 points to 18. The
    // added 5 keeps W above zero for the division below.
    const float k = 1.0f / (1.0f + 5.0f * (q * 0.01f) * (q * 0.01f));
    const auto W = static_cast<int32_t>(80.0f * k + 5.0f);
    const int32_t end = std::min(st + W, n);
    // Counters below st get the full gain; after them t falls from 1 towards 0 and takes the gain
    // with it.
    for (int32_t j = 0; j < st; ++j) add(points, n, index(j), -g);
    float t = 1.0f;
    for (int32_t j = st; j < end; ++j, t -= 1.0f / static_cast<float>(W))
        add(points, n, index(j), -g * (0.5f + 0.5f * sine((t * t + 2 * t) * kPi / 3 - kPi / 2)));
}

float shelfK(float q) { return 1.0f / (1.0f + 5.0f * (q * 0.01f) * (q * 0.01f)); }

}  // namespace

void addLowShelf(vec2* points, int32_t n, float f, float g, float q) {
    // The plateau ends before f, and closer to it as q grows: for f 50 it ends at 30 with q 0 and
    // at 42 with q 100.
    const int32_t st = clampIndex(static_cast<int32_t>(f - 5.0f - 15.0f * shelfK(q)), n);
    shelf(points, n, st, g, q, [](int32_t j) { return j; });
}

void addHighShelf(vec2* points, int32_t n, float f, float g, float q) {
    // The mirror image of the low shelf, counted from the right: f 50 with q 0 again gives a
    // plateau of 100 - 70 = 30 points.
    const int32_t st = clampIndex(100 - static_cast<int32_t>(f + 5.0f + 15.0f * shelfK(q)), n);
    shelf(points, n, st, g, q, [n](int32_t j) { return n - 1 - j; });
}

namespace {

// The low pass on counters 0..: index(k) gives the point of counter k.
template <class Index>
void pass(vec2* points, int32_t n, int32_t P0, int32_t P2, int32_t P1, float g, float q, Index index) {
    // The passband is lifted by g + 48 from the zero line, and points past P1 stay on that line.
    // At g = -48 the lift is 0 and only the corner term is left.
    const float B = -(g + 48.0f);
    const float Pk = passCorner(B, q);
    for (int32_t k = 0; k < P0; ++k) add(points, n, index(k), B);
    // A stretch shorter than two points is skipped, which also rules out a division by zero.
    // Stretches clipped at the edge of the curve are squeezed into the room that is left.
    if (P2 - P0 >= 2)
        for (int32_t k = P0; k < P2; ++k)
            add(points, n, index(k), lowPassFirst(B, Pk, static_cast<float>(k - P0) / static_cast<float>(P2 - P0)));
    if (P1 - P2 >= 2)
        for (int32_t k = P2; k < P1; ++k)
            add(points, n, index(k), lowPassSecond(B, Pk, static_cast<float>(k - P2) / static_cast<float>(P1 - P2)));
}

}  // namespace

void addLowPass(vec2* points, int32_t n, float f, float g, float q) {
    const auto F = static_cast<int32_t>(f);
    const auto W = static_cast<int32_t>(0.26f * q);
    // The transition reaches 30 points to either side of F at q 0 and only 4 at q 100, where W is
    // 26.
    pass(points, n, clampIndex(F + W - 30, n), clampIndex(F, n), clampIndex(F - W + 30, n), g, q,
         [](int32_t k) { return k; });
}

void addHighPass(vec2* points, int32_t n, float f, float g, float q) {
    const auto F = static_cast<int32_t>(f);
    const auto W = static_cast<int32_t>(0.26f * q);
    // These are the low pass limits with F replaced by 100 - F, since counter k stands for point
    // 100 - k. For F 30 and q 0 the plateau has 40 counters, points 100 down to 61.
    pass(points, n, clampIndex(W - F + 70, n), clampIndex(100 - F, n), clampIndex(130 - F - W, n), g, q,
         [](int32_t k) { return 100 - k; });
}

void addBandPass(vec2* points, int32_t n, float f, float g, float q) {
    const auto F = static_cast<int32_t>(f);
    const auto W = static_cast<int32_t>(0.24f * q);
    // The peak rises by up to 24 more as q goes to 100, while the half width shrinks from 30
    // points to 6. Each side is the smoothstep 3u^2 - 2u^3 or its complement, so the curve is
    // level at both feet and at the top.
    const float Pk = -(g + 48.0f) - 24.0f * (q * 0.01f) * (q * 0.01f);
    const int32_t L = clampIndex(F + W - 30, n), C = clampIndex(F, n), R = clampIndex(F - W + 30, n);
    if (C - L >= 2)
        for (int32_t i = L; i < C; ++i) {
            const float u = static_cast<float>(i - L) / static_cast<float>(C - L);
            add(points, n, i, Pk * (3 * u * u - 2 * u * u * u));
        }
    if (R - C >= 2)
        for (int32_t i = C; i < R; ++i) {
            const float u = static_cast<float>(i - C) / static_cast<float>(R - C);
            add(points, n, i, Pk * (1 - 3 * u * u + 2 * u * u * u));
        }
}

}  // namespace OX_EQBandShapes

// ---------------------------------------------------------------------------

namespace {
const OX_String32 kColourNames[] = {"Background", "Border", "Value", "Meter"};
}

OX_View_BandEQ::OX_View_BandEQ(OX_ViewMan* owner, const OX_Rect& rect, const Layout& bandLayout)
    : OX_ViewControl(owner, rect), layout(bandLayout) {
    makeDefaultName(layout.typeName);
    factory = layout.factory;
    // Each band takes six ports and three more are common, so 4 bands make 27 ports. values gets
    // one entry fewer because the mode is kept in its own member; layout.initial must supply that
    // many numbers. The graphics are the background, one handle per band and the output gain
    // handle.
    const int32_t ports = 6 * layout.bands + 3;
    initControl(0, ports, layout.ports, 0, nullptr, 4, kColourNames, layout.bands + 2, layout.graphicNames, true);
    values.assign(layout.initial, layout.initial + ports - 1);
}

void OX_View_BandEQ::addPeak(vec2* p, int32_t n, float f, float g, float q) { OX_EQBandShapes::addPeak(p, n, f, g, q); }
void OX_View_BandEQ::addLowShelf(vec2* p, int32_t n, float f, float g, float q) {
    OX_EQBandShapes::addLowShelf(p, n, f, g, q);
}
void OX_View_BandEQ::addHighShelf(vec2* p, int32_t n, float f, float g, float q) {
    OX_EQBandShapes::addHighShelf(p, n, f, g, q);
}
void OX_View_BandEQ::addLowPass(vec2* p, int32_t n, float f, float g, float q) {
    OX_EQBandShapes::addLowPass(p, n, f, g, q);
}
void OX_View_BandEQ::addHighPass(vec2* p, int32_t n, float f, float g, float q) {
    OX_EQBandShapes::addHighPass(p, n, f, g, q);
}
void OX_View_BandEQ::addBandPass(vec2* p, int32_t n, float f, float g, float q) {
    OX_EQBandShapes::addBandPass(p, n, f, g, q);
}

// ---------------------------------------------------------------------------
// Values

const void* OX_View_BandEQ::getPortValue(int32_t port) {
    // Only the settings are handed out; meter ports and the mode port give null.
    return port >= 0 && port <= portOutputGain() ? &values[static_cast<size_t>(port)] : nullptr;
}

void OX_View_BandEQ::setParameterValue(int32_t port, const void* value) {
    if (value && port >= 0) {
        const float v = *static_cast<const float*>(value);
        // draw holds the value curve back until one of these ports has been set. The flag is never
        // cleared here.
        if (port < layout.curvePortCount) curveFlag = true;
        if (port < portMode())
            values[static_cast<size_t>(port)] = v;
        else if (port == portMode())
            mode = static_cast<int32_t>(std::lround(v));
    }
    OX_ViewControl::setParameterValue(port, value);
}

void OX_View_BandEQ::sendValue(int32_t port, float v) { ParameterValueSet(port, &v); }

void OX_View_BandEQ::timer() {
    OX_View_Interface* vi = viewInterface();
    if (!vi) return;
    // Meter values are stored by the same route as settings, so the base class sees them too.
    // Ports without a parameter keep their initial value.
    for (int32_t port = meterOffset(); port < portMode(); ++port) {
        const OX_parameter* p = ports[port].parameter;
        if (!p) continue;
        const float v = vi->getParameterValue(p->ParamID, false);
        setParameterValue(port, &v);
    }
}

// ---------------------------------------------------------------------------
// Geometry

void OX_View_BandEQ::buildCurve(vec2* points, float zero, const float* v, float gainOffset) {
    // Starts from a flat line, because the shapes only add to what is there.
    for (int32_t i = 0; i < kPoints; ++i) points[i] = {X(static_cast<float>(i)), zero};
    const std::vector<Shape> shapes = bandLayout(mode);
    for (size_t b = 0; b < shapes.size(); ++b) {
        const int32_t band = static_cast<int32_t>(b);
        // Two pixels per unit of gain, the same scale handleRect uses, so a peak's top follows its
        // handle.
        const float f = v[portFreq(band)], g = 2.0f * (v[portGain(band)] + gainOffset), q = v[portWidth(band)];
        switch (shapes[b]) {
            case kPeak: addPeak(points, kPoints, f, g, q); break;
            case kLowShelf: addLowShelf(points, kPoints, f, g, q); break;
            case kHighShelf: addHighShelf(points, kPoints, f, g, q); break;
            case kLowPass: addLowPass(points, kPoints, f, g, q); break;
            case kHighPass: addHighPass(points, kPoints, f, g, q); break;
            case kBandPass: addBandPass(points, kPoints, f, g, q); break;
        }
    }
}

OX_Rect OX_View_BandEQ::handleRect(int32_t band) {
    // Graphic 0 is the background, so a band's handle is one further on. A band without a graphic
    // gets an empty rectangle.
    OX_Graphic* g = graphics[band + 1];
    if (!g) return OX_Rect{0, 0, 0, 0};
    const float gw = g->getWidth(), gh = g->getHeight();
    return OX_Rect{X(value(portFreq(band))) - gw / 2.0f,
                   bounds.y + (bounds.h - 1.0f) / 2.0f - gh / 2.0f - 2.0f * value(portGain(band)), gw, gh};
}

OX_Rect OX_View_BandEQ::gainHandleRect() {
    OX_Graphic* g = graphics[layout.bands + 1];
    if (!g) return OX_Rect{0, 0, 0, 0};
    const float gw = g->getWidth(), gh = g->getHeight();
    const float og = value(portOutputGain());
    // Within -24..24 the handle moves two pixels per unit, up to 48. Beyond that it is parked at
    // 56, although dragging can take the value itself as far as 36.
    const float o = og > 24.0f ? 56.0f : (og < -24.0f ? -56.0f : 2.0f * og);
    return OX_Rect{bounds.x + bounds.w - gw, bounds.y + (bounds.h - 1.0f) / 2.0f - gh / 2.0f - o, gw, gh};
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_BandEQ::drawPolyline(OX_Context* context, const vec2* points) {
    for (int32_t i = 0; i + 1 < kPoints; ++i) context->drawLine(points[i], points[i + 1], 1.0f);
}

void OX_View_BandEQ::draw(OX_Context* context) {
    if (!context) return;
    context->saveState();
    // Summed bands can reach beyond the control, so everything is clipped to the bounds until the
    // state is restored.
    context->setClipRect(bounds);
    if (OX_Graphic* g = graphics[0]) g->drawScaled(context, bounds, 1.0f);
    if (OX_Colour* c = colours[0]) {
        context->setColour(c);
        context->fillRect(bounds);
    }
    if (OX_Colour* c = colours[1]) {
        context->setColour(c);
        context->strokeRect(OX_Rect{bounds.x + 0.5f, bounds.y + 0.5f, bounds.w - 1.0f, bounds.h - 1.0f}, 1.0f);
    }
    if (OX_Colour* c = colours[3]) {
        const float ogm = value(meterOffset() + portOutputGain());
        // In modes 0 and 1 the metered output gain shifts the whole line; in modes 2 to 4 it is
        // added to each band's gain instead, which buildCurve then doubles to the same scale.
        const float zero = zeroLine() - (mode < 2 ? 2.0f * ogm : 0.0f);
        const float offset = mode >= 2 && mode <= 4 ? ogm : 0.0f;
        vec2 meterCurve[kPoints];
        buildCurve(meterCurve, zero, values.data() + meterOffset(), offset);
        context->setColour(c);
        drawPolyline(context, meterCurve);
    }
    if (OX_Colour* c = colours[2]) {
        // Nothing to show before any set-point arrived.
        if (curveFlag) {
            buildCurve(curve, zeroLine(), values.data(), 0.0f);
            context->setColour(c);
            drawPolyline(context, curve);
        }
    }
    for (int32_t b = 0; b < layout.bands; ++b)
        if (OX_Graphic* g = graphics[b + 1]) g->drawScaled(context, handleRect(b), 0.0f);
    if (OX_Graphic* g = graphics[layout.bands + 1]) g->drawScaled(context, gainHandleRect(), 0.0f);
    context->restoreState();
}

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_BandEQ::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    if (modifiers & kModCommand) {
        // The modulated state becomes the new setting.
        for (int32_t p = 0; p <= portOutputGain(); ++p) sendValue(p, value(p + meterOffset()));
        return false;
    }
    contextFlag = (modifiers & kModControl) != 0;
    const float px = point->x, py = point->y;
    // Where handles overlap, the lowest band number wins. dragY remembers the press height for the
    // drags that work by relative movement.
    for (int32_t b = 0; b < layout.bands; ++b) {
        OX_Graphic* g = graphics[b + 1];
        if (!g) continue;
        const float gw = g->getWidth(), gh = g->getHeight();
        const float cx = X(value(portFreq(b)));
        const float top = bounds.y + bounds.h / 2.0f - gh / 2.0f - 2.0f * value(portGain(b));
        if (px >= cx - gw / 2.0f && px <= cx + gw / 2.0f && py >= top && py <= top + gh) {
            selection = b;
            dragY = py;
            return true;
        }
    }
    if (graphics[layout.bands + 1]) {
        const OX_Rect r = gainHandleRect();
        if (px >= bounds.x + bounds.w - r.w && px <= bounds.x + bounds.w && py >= r.y && py <= r.y + r.h) {
            selection = layout.bands;
            dragY = py;
            return true;
        }
    }
    selection = -1;
    // A press that misses the handles clears the selection; only with the control key held does it
    // go on to open the menu.
    if (!contextFlag || !viewMan) return true;
    OX_Menu::Menu menu(viewMan, 0);
    const int32_t count = portOutputGain() + 1;
    menu.addAction("Copy", false, nullptr, [this, count] {
        // copyStore belongs to the layout, not to this object, and needs room for count values.
        // Meters and the mode are not copied.
        for (int32_t p = 0; p < count; ++p) layout.copyStore[p] = value(p);
    });
    menu.addAction("Paste", false, nullptr, [this, count] {
        for (int32_t p = 0; p < count; ++p) sendValue(p, layout.copyStore[p]);
    });
    menu.addSeparator();
    menu.addAction("Clear", false, nullptr, [this, count] {
        for (int32_t p = 0; p < count; ++p) {
            const OX_parameter* param = getParamInfo(p);
            // Clear resets only parameters whose kind is at or below kXYAxis; others keep their
            // value.
            if (param && param->baseKind() <= ParamInfo::kXYAxis) sendValue(p, param->defaultValue);
        }
    });
    if (getParamInfo(portMode())) {
        menu.addSeparator();
        addModeEntries(&menu);
    }
    viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

void OX_View_BandEQ::mouseDrag(const vec2* point) {
    if (!point || selection < 0) return;
    const float px = point->x, py = point->y;
    if (selection == layout.bands) {
        // Half a unit per pixel matches the handle's scale of two pixels per unit. Moving dragY
        // along makes the next event count only the new movement.
        const float dy = py - dragY;
        if (dy != 0.0f) {
            dragY = py;
            sendValue(portOutputGain(), std::clamp(value(portOutputGain()) - 0.5f * dy, -36.0f, 36.0f));
        }
        return;
    }
    // With the control key held at the press, vertical movement changes the band's width by one
    // unit per pixel, upwards being more; frequency and gain stay put.
    if (contextFlag) {
        const float dy = py - dragY;
        if (dy != 0.0f) {
            dragY = py;
            sendValue(portWidth(selection), std::clamp(value(portWidth(selection)) - dy, 0.0f, 100.0f));
        }
        return;
    }
    // Band handles follow the pointer's absolute position, inside a margin of 10 pixels. 110
    // pixels from the left gives frequency 50; 58 pixels from the top gives gain 0 and 10 pixels
    // gives 24. The clamps cover a pointer that has left the control.
    sendValue(portFreq(selection), std::clamp((px - (bounds.x + 10.0f)) * 0.5f, 0.0f, 100.0f));
    sendValue(portGain(selection), std::clamp(24.0f - (py - (bounds.y + 10.0f)) * 0.5f, -24.0f, 24.0f));
}

void OX_View_BandEQ::mouseUp(const vec2* point) {
    // The last position is applied before the selection is dropped, since mouseDrag does nothing
    // without one.
    mouseDrag(point);
    selection = -1;
}

// ---------------------------------------------------------------------------
// Skin edit mode

bool OX_View_BandEQ::performEditMenu(const vec2* point, bool ownMenu) {
    if (!viewMan) return false;
    // The base class is passed false in both cases; when the menu is this control's own, the popup
    // is run here after the entries have been added.
    if (!ownMenu) return OX_ViewControl::performEditMenu(point, false);
    beginEditMenu(point);
    OX_ViewControl::performEditMenu(point, false);
    return viewMan->popupItemMenu() != 0;
}

bool OX_View_BandEQ::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // Only the low 16 bits of the id name the command, so the upper bits are masked off before
    // comparing.
    if (entry && tag == kEditMenuTag && (entry->id & 0xffff) == OX_EditMenuCmd_ControlSpecific) return true;
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}
