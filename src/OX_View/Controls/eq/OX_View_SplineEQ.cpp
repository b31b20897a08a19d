/*
 * Draws and edits a four-band equaliser whose curves are computed from the response of digital
 * filters. Incoming parameter values are converted into the band records, and draw() turns each
 * record into a curve in plot pixels, then adds the curves up to the mixed one. Mouse edits go the
 * other way: they change a record, ask for a redraw and send the value to its port. Hit testing
 * uses the handle centres that the last draw() stored, so no handle can be caught before the first
 * one.
 */
#include "OX_View/Controls/eq/OX_View_SplineEQ.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include "OX_View/Controls/eq/OX_View_GenericEQ_View.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_SplineEQ::kTypeName[] = "SplineEQ_View";

namespace {

const int32_t kSplineEQFloatKind[] = {ParamInfo::kContinuous};

struct SplineEQPortTable {
    OX_PortType types[OX_View_SplineEQ::kNumPorts];
    // Port numbers follow the order of the add() calls: all Freq ports, all Gain ports, all Q
    // ports, then the three single ones. setParameterValue() relies on this when it finds the band
    // with a modulo.
    SplineEQPortTable() {
        int32_t i = 0;
        auto add = [&](const char* text) {
            types[i].index = i;
            std::snprintf(types[i].name, sizeof types[i].name, "%s", text);
            types[i].numKinds = 1;
            types[i].kinds = kSplineEQFloatKind;
            ++i;
        };
        char text[32];
        for (const char* base : {"Freq", "Gain", "Q"})
            for (int32_t b = 1; b <= OX_View_SplineEQ::kPortBands; ++b) {
                std::snprintf(text, sizeof text, "%s Band %d", base, b);
                add(text);
            }
        add("Global Gain");
        add("Snapshot Morph");
        add("Morph Gain 1");
    }
};

// After the first three names come groups of four, one name per band. draw() picks a colour as
// group start plus band index, so each group must stay together and in band order.
const OX_String32 kSplineEQColourNames[OX_View_SplineEQ::kNumColours] = {
    "Background",     "Zero Line",      "Mixed Curve",    "Handle1",        "Handle2",        "Handle3",
    "Handle4",        "Curve1",         "Curve2",         "Curve3",         "Curve4",         "Fill1",
    "Fill2",          "Fill3",          "Fill4",          "HoveredHandle1", "HoveredHandle2", "HoveredHandle3",
    "HoveredHandle4", "HoveredCurve1",  "HoveredCurve2",  "HoveredCurve3",  "HoveredCurve4",  "HoveredFill1",
    "HoveredFill2",   "HoveredFill3",   "HoveredFill4"};
const OX_String32 kSplineEQGraphicNames[] = {"Background"};

constexpr float kSplineEQPi = 3.14159265358979f;

}  // namespace

OX_View_SplineEQ::OX_View_SplineEQ(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    // Static, so that the one table outlives each control that was given a pointer to it.
    static const SplineEQPortTable table;
    makeDefaultName("EQ_Spline_View");
    factory = &OX_View_SplineEQ::create;
    initControl(0, kNumPorts, table.types, 0, nullptr, kNumColours, kSplineEQColourNames, 1, kSplineEQGraphicNames, false);
    // The starting set: a low shelf at 100 Hz, peaks at 500 and 2000 Hz and a high shelf at 10000
    // Hz.
    const int32_t types[kBands] = {kLowShelf, kPeak, kPeak, kHighShelf};
    const float hz[kBands] = {100, 500, 2000, 10000};
    for (int32_t k = 0; k < kBands; ++k) bands[k] = Band{types[k], hz[k], 0, 0, 1, 0, k};
    // The axis takes logarithms of this value, so it must be positive before any conversion runs.
    lowestFrequency = std::clamp(lowestFrequency, 10.0f, 30000.0f);
    updatePlot();
}

OX_ViewControl* OX_View_SplineEQ::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_SplineEQ(owner, rect);
}

// The plot is the control's bounds less the margin on each side: 320 wide with a margin of 10
// leaves 300. draw() calls this each time, so new bounds are picked up there.
void OX_View_SplineEQ::updatePlot() {
    plotRect = OX_Rect{bounds.x + margin, bounds.y + margin, bounds.w - 2 * margin, bounds.h - 2 * margin};
}

// ---------------------------------------------------------------------------
// Axes

float OX_View_SplineEQ::fastLog2(float x) { return OX_View_GenericEQ_View::fastLog2(x); }

// The result counts from the left edge of the plot; callers add plotRect.x. Octaves are equally
// wide: on an axis from 32 to 16384 Hz, which is nine octaves, 256 Hz lies three up and so at a
// third of the width. Frequencies off the axis land on its ends.
float OX_View_SplineEQ::xOfFrequency(float hz) const {
    const float lo = fastLog2(lowestFrequency), hi = fastLog2(highestFrequency);
    return plotRect.w * (fastLog2(std::clamp(hz, lowestFrequency, highestFrequency)) - lo) / (hi - lo);
}

// The inverse of xOfFrequency(), with x again counted from the plot's left edge. A plot without
// width gives the low end instead of dividing by zero.
float OX_View_SplineEQ::frequencyOfX(float x) const {
    const float lo = fastLog2(lowestFrequency), hi = fastLog2(highestFrequency);
    return std::exp2(lo + (plotRect.w > 0 ? x / plotRect.w : 0.0f) * (hi - lo));
}

// Unlike xOfFrequency() this gives a position in view coordinates, with plotRect.y and the global
// gain offset already added. y grows downwards, so maxDb is at the top.
float OX_View_SplineEQ::yOfGain(float db) const {
    return plotRect.y + offset + plotRect.h - plotRect.h * (db - minDb) / (maxDb - minDb);
}

// The exponent is chosen so that the middle of the travel gives a Q of 4: at v = 50 the power
// equals (4 - minQ) / (maxQ - minQ). 0 gives minQ and 100 gives maxQ. It needs 4 to lie strictly
// between the two limits.
float OX_View_SplineEQ::qOfValue(float v) const {
    const float k = -std::log(2.0f) / std::log((4.0f - minQ) / (maxQ - minQ));
    return minQ + (maxQ - minQ) * std::pow(std::clamp(v, 0.0f, 100.0f) / 100.0f, 1.0f / k);
}

float OX_View_SplineEQ::magnitudeDb(const Band& b, float hz) const {
    // A is the square root of the linear gain, so A * A is the full boost: at 12 dB A is 1.995 and
    // A * A is 3.98. At 0 dB A is 1, e and B become 0, and numerator and denominator are equal:
    // the band is flat.
    const float A = std::pow(10.0f, b.gain / 40.0f);
    // tan() runs away towards the Nyquist frequency: keep the corner below it.
    const float f0 = std::min(b.frequency, 0.49f * kSampleRate);
    const float K = std::tan(kSplineEQPi * f0 / kSampleRate);
    float Kp = K, v = 0, e = 0, B = 0, C = 1;
    if (b.type == kPeak) {
        v = 1.0f / (b.q * A);
        e = (A * A - 1.0f) * v;
    } else {
        // Shelves use Q as a slope, mapped linearly from 0.1 at minQ to 2.0 at maxQ.
        const float S = 0.1f + 1.9f * (b.q - minQ) / (maxQ - minQ);
        v = 1.0f / S;
        if (b.type == kLowShelf) {
            Kp = K / std::sqrt(A);
            e = (A - 1.0f) / S;
            B = A * A - 1.0f;
        } else {
            // The high shelf mirrors the low one. C + B is 1, so low frequencies pass unchanged,
            // and C alone is A * A, the full gain at the top; in the low shelf C + B is A * A and
            // C is 1.
            Kp = K * std::sqrt(A);
            e = (1.0f - A) * A / S;
            B = 1.0f - A * A;
            C = A * A;
        }
    }
    const float K2 = Kp * Kp;
    const float a0 = K2 + v * Kp + 1, a1 = 2 * (K2 - 1), a2 = K2 - v * Kp + 1;
    const float b0 = C * a0 + e * Kp + B * K2, b1 = C * a1 + 2 * B * K2, b2 = C * a2 - e * Kp + B * K2;
    const float w = 2.0f * kSplineEQPi * hz / kSampleRate;
    // The response at hz is the transfer function at a point on the unit circle; a quarter of the
    // sample rate is a quarter turn.
    const std::complex<float> z = std::polar(1.0f, w);
    const std::complex<float> z2 = z * z;
    const float mag = std::abs((b0 * z2 + b1 * z + b2) / (a0 * z2 + a1 * z + a2));
    // The floor keeps the logarithm finite when the magnitude reaches zero; the result can't fall
    // below -240 dB.
    return 20.0f * std::log10(std::max(mag, 1e-12f));
}

// ---------------------------------------------------------------------------
// Values

void OX_View_SplineEQ::setParameterValue(int32_t port, const void* value) {
    if (!value || port < 0 || port >= kNumPorts) return;
    const float v = *static_cast<const float*>(value);
    // The port groups lie one after another, each kPortBands long, so the remainder is the band
    // index in any of them. The single ports get -1 and pass the band checks below.
    const int32_t k = port < kPortGlobalGain ? port % kPortBands : -1;
    // Only four bands have records.
    if (k >= kBands) return;
    // A drag owns its band's frequency and gain; everything else is shown.
    if (dragging && k == dragged && port < kPortQ) return;
    // Called after the checks, so the base class doesn't see values for bands without a record or
    // for the band being dragged either.
    OX_FontControl::setParameterValue(port, value);
    if (port < kPortGain) {
        bands[k].frequencyValue = v;
        // The sum is v - 12, in semitones above 110 Hz: 36 gives 110 * 2^2 = 440 Hz. mouseDrag()
        // holds the inverse, and both must change together.
        bands[k].frequency = 110.0f * OX_View_GenericEQ_View::fastPow2((v + 57.0f - 69.0f) / 12.0f);
    } else if (port < kPortQ) {
        bands[k].gain = v;
    } else if (port < kPortGlobalGain) {
        bands[k].q = qOfValue(v);
    } else if (port == kPortGlobalGain) {
        // The offset is in pixels, so the plot height has to be current first. With a range of -24
        // to 24 dB and a height of 240, a gain of 6 gives 120 - 150 = -30, which moves the curves
        // up by 30 pixels.
        updatePlot();
        offset = plotRect.h / 2.0f - plotRect.h * (v - minDb) / (maxDb - minDb);
    } else if (port == kPortSnapshotMorph) {
        snapshotMorph = v;
        OX_STD::print("MORPH: %f", static_cast<double>(v));
    }
    redraw();
}

// ---------------------------------------------------------------------------
// Curves

void OX_View_SplineEQ::buildBandCurve(const Band& b, std::vector<vecT<float>>& out) {
    const float W = plotRect.w, H = plotRect.h;
    const float hx = xOfFrequency(b.frequency);
    // One centre is added per call. The list must be emptied before a pass and the bands built in
    // order, because its index is used as the band number. x is relative to the plot, y is not.
    handleCentres.push_back(vec2{hx, yOfGain(b.gain)});
    samples.clear();
    // The regular samples below stop at 199/200 of the width, so the right edge is added by hand.
    // The sample at the handle keeps a narrow peak from falling between two steps. Both are out of
    // order, hence the sort.
    samples.push_back(vec2{hx, 0});
    samples.push_back(vec2{W, 0});
    for (int32_t i = 0; i < 200; ++i) samples.push_back(vec2{static_cast<float>(i) * W / 200.0f, 0});
    std::sort(samples.begin(), samples.end(), [](const vec2& a, const vec2& c) { return a.x < c.x; });
    for (vec2& s : samples) s.y = H - H * (magnitudeDb(b, frequencyOfX(s.x)) - minDb) / (maxDb - minDb);
    CubicSpline spline;
    CubicSpline::resampleUnitSteps(spline, samples, out);
    out.erase(std::remove_if(out.begin(), out.end(), [W](const vec2& p) { return p.x < 0 || p.x > W; }), out.end());
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_SplineEQ::drawLabel(OX_Context* context, vec2 c) {
    char text[32];
    std::snprintf(text, sizeof text, "%d Hz", static_cast<int32_t>(bands[hovered].frequency + 0.5f));
    const float right = plotRect.x + plotRect.w, bottom = plotRect.y + plotRect.h;
    // The label is 20 wide and starts 20 beside the handle, so it needs 40 to the right; with less
    // it moves to the left side.
    const float x = c.x + 40.0f > right ? c.x - 20.0f : c.x + 20.0f;
    float y = c.y > plotRect.y + plotRect.h / 2.0f ? c.y + 5.0f : c.y - 20.0f;
    if (y < plotRect.y + 10.0f)
        y += 10.0f;
    else if (y + 10.0f > bottom)
        y -= 20.0f;
    context->drawText(text, OX_Rect{x, y, 20, 10}, 1, 1);
}

void OX_View_SplineEQ::draw(OX_Context* context) {
    if (!context) return;
    updatePlot();
    handleCentres.clear();
    bandCurves.assign(kBands, {});
    const float W = plotRect.w, H = plotRect.h;
    // The height of the middle of the dB range. It closes the filled shapes and carries the zero
    // line.
    const float Z = plotRect.y + H / 2.0f + offset;
    const vec2 shift{plotRect.x, plotRect.y + offset};
    for (int32_t k = 0; k < kBands; ++k) {
        buildBandCurve(bands[k], bandCurves[static_cast<size_t>(k)]);
        const std::vector<vec2>& curve = bandCurves[static_cast<size_t>(k)];
        const bool hot = k == hovered;
        drawPoints.clear();
        drawPoints.push_back(vec2{plotRect.x, Z});
        for (const vec2& p : curve) drawPoints.push_back(vec2{p.x + shift.x, p.y + shift.y});
        drawPoints.push_back(vec2{plotRect.x + W, Z});
        if (OX_Colour* c = colours[(hot ? kHoveredFill1 : kFill1) + k]) {
            context->setColour(c);
            context->fillPolygon(drawPoints.data(), static_cast<int32_t>(drawPoints.size()), nullptr);
        }
        // The first and last points only close the fill, so the stroke leaves them out. More than
        // three points means that at least two belong to the curve.
        if (OX_Colour* c = colours[(hot ? kHoveredCurve1 : kCurve1) + k]; c && drawPoints.size() > 3) {
            context->setColour(c);
            context->strokePath(drawPoints.data() + 1, static_cast<int32_t>(drawPoints.size()) - 2, false, 1.0f);
        }
    }
    // A second pass, so that the handles lie on top of all the fills and curves.
    for (int32_t k = 0; k < kBands && k < static_cast<int32_t>(handleCentres.size()); ++k) {
        const vec2 c{handleCentres[static_cast<size_t>(k)].x + plotRect.x, handleCentres[static_cast<size_t>(k)].y};
        const bool hot = k == hovered;
        OX_Colour* colour = colours[(hot ? kHoveredHandle1 : kHandle1) + k];
        if (colour) context->setColour(colour);
        if (hot) drawLabel(context, c);
        if (!colour) continue;
        context->fillCircle(c, 4.0f);
        context->strokeCircle(c, handleRadius, 2.0f);
    }
    if (OX_Colour* c = colours[kZeroLine]) {
        context->setColour(c);
        context->drawLine(vec2{plotRect.x, Z}, vec2{plotRect.x + W, Z}, 2.0f);
    }
    // The mixed curve: the sum of the bands' distances from the middle.
    mixedCurve.clear();
    // The index is used as the x pixel, which depends on buildBandCurve() giving one point per
    // unit. Bands 10 and 5 pixels above the middle add up to 15 above it. A curve that ends early
    // goes on with its last point.
    for (int32_t i = 0; static_cast<float>(i) < W; ++i) {
        float sum = 0;
        for (const auto& curve : bandCurves)
            if (!curve.empty()) sum += H / 2.0f - curve[std::min(static_cast<size_t>(i), curve.size() - 1)].y;
        mixedCurve.push_back(vec2{static_cast<float>(i), H / 2.0f - sum});
    }
    if (OX_Colour* c = colours[kMixedCurve]; c && mixedCurve.size() > 1) {
        drawPoints.clear();
        for (const vec2& p : mixedCurve) drawPoints.push_back(vec2{p.x + shift.x, p.y + shift.y});
        context->setColour(c);
        context->strokePath(drawPoints.data(), static_cast<int32_t>(drawPoints.size()), false, 2.0f);
    }
}

// ---------------------------------------------------------------------------
// Mouse

int32_t OX_View_SplineEQ::handleAt(const vec2& p) const {
    // The catch area is a square around the centre, edges included. Where handles overlap, the
    // lowest band wins.
    for (size_t k = 0; k < handleCentres.size() && k < static_cast<size_t>(kBands); ++k) {
        const float hx = handleCentres[k].x + plotRect.x, hy = handleCentres[k].y;
        if (std::fabs(p.x - hx) <= handleRadius && std::fabs(p.y - hy) <= handleRadius) return static_cast<int32_t>(k);
    }
    return -1;
}

bool OX_View_SplineEQ::mouseDown(const vec2* point, uint32_t) {
    if (!point) return false;
    const int32_t k = handleAt(*point);
    if (k < 0) return false;
    dragged = k;
    dragging = true;
    return true;
}

void OX_View_SplineEQ::mouseDrag(const vec2* point) {
    if (!point || !dragging || dragged < 0) return;
    Band& b = bands[dragged];
    // A pointer outside the plot counts as being on its edge, so a drag can't leave the axis.
    b.frequency = frequencyOfX(std::clamp(point->x - plotRect.x, 0.0f, plotRect.w));
    // Semitones with 440 Hz at 36, as 69 - 33 is 36. Both logarithms use the same approximation,
    // so 440 Hz gives exactly 36.
    b.frequencyValue = 12.0f * (fastLog2(b.frequency) - fastLog2(440.0f)) + 69.0f - 33.0f;
    b.gain = minDb + (maxDb - minDb) * (1.0f - std::clamp(point->y - plotRect.y, 0.0f, plotRect.h) / plotRect.h);
    redraw();
    // The record is already up to date here, and setParameterValue() ignores frequency and gain
    // for this band while the drag lasts, so a value coming back can't disturb it.
    sendValue(kPortFreq + dragged, b.frequencyValue);
    sendValue(kPortGain + dragged, b.gain);
}

void OX_View_SplineEQ::mouseUp(const vec2*) { dragging = false; }

void OX_View_SplineEQ::mouseWheel(int32_t amount, uint32_t) {
    if (hovered < 0 || hovered >= kBands) return;
    Band& b = bands[hovered];
    const float k = -std::log(2.0f) / std::log((4.0f - minQ) / (maxQ - minQ));
    const float c = std::clamp((b.q - minQ) / (maxQ - minQ), 0.0f, 1.0f);
    // Undoes qOfValue() to get the present value, then adds the wheel amount: a Q of 4 is 50, and
    // one step up makes 51. The clamp stops at 0 and 100.
    const float v = std::clamp(static_cast<float>(amount) + 100.0f * std::pow(c, k), 0.0f, 100.0f);
    b.q = qOfValue(v);
    b.qValue = v;
    redraw();
    sendValue(kPortQ + hovered, v);
}

// Sets the gain to 0 dB for each handle under the pointer, so overlapping ones are reset together,
// whereas handleAt() takes only the first.
void OX_View_SplineEQ::doubleClick(const vec2* point, uint32_t) {
    if (!point) return;
    for (size_t k = 0; k < handleCentres.size() && k < static_cast<size_t>(kBands); ++k) {
        const float hx = handleCentres[k].x + plotRect.x, hy = handleCentres[k].y;
        if (std::fabs(point->x - hx) > handleRadius || std::fabs(point->y - hy) > handleRadius) continue;
        bands[k].gain = 0;
        redraw();
        sendValue(kPortGain + static_cast<int32_t>(k), 0.0f);
    }
}

void OX_View_SplineEQ::mouseMoved(const vec2*, const vec2* current) {
    const int32_t k = current ? handleAt(*current) : -1;
    hovered = k;
    hovering = k >= 0;
    redraw();
}

void OX_View_SplineEQ::mouseExited() {
    hovering = false;
    redraw();
}

bool OX_View_SplineEQ::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0 || tag == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // Only the low 16 bits of the id hold the command being compared. This command ends here as
    // handled; other entries go on to the base class.
    if (entry && tag == kEditMenuTag && (entry->id & 0xffff) == OX_EditMenuCmd_ControlSpecific) return true;
    return OX_FontControl::handleMenuItem(point, tag, index, entryData);
}
