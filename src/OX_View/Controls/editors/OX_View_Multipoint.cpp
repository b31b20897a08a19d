// The multipoint wave-set editor's construction, value traffic, the segment
// curve, drawing and the operations the multi-order strip calls. Mouse
// editing, the menus and the waveset clipboard are in
// OX_View_MultipointEdit.cpp.
#include "OX_View/Controls/editors/OX_View_Multipoint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/editors/OX_View_MultiOrder.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

// Keeps a set of waves, stored either as points joined by curves or as rows of values, and draws,
// morphs and renders them. setParameterValue copies incoming blocks into curve or waveValues, and
// the mode decides which of the two is used. For curves, gatherPoints blends two waves into one
// point list with a closing point, and evaluate gives the height between two of its points; screen
// paths and rendered samples share that pair. Operations of the strip edit a table and send it
// back whole. Rendering fills one buffer shared by all editors, so a result holds until the next
// render.
const char OX_View_Multipoint::kTypeName[] = "MultiPoint";

namespace {

const int32_t kCurveKinds[] = {0x204};
const int32_t kWaveKinds[] = {0x404};
const int32_t kFloatKinds[] = {ParamInfo::kContinuous};
const int32_t kIntegerKinds[] = {ParamInfo::kInteger};
const OX_PortType kPorts[] = {
    {0, "Curve", 1, kCurveKinds},
    {1, "Wavetables", 1, kWaveKinds},
    {2, "Select", 1, kFloatKinds},
    {3, "Mode", 1, kIntegerKinds},
};
// These values index colours[], so their order has to match the names in kColours, and the count
// of 8 passed to initControl has to match both.
enum Colour : int32_t { kBackground, kBorder, kDot, kLine, kText, kSelectDot, kMorphCurve, kCurveFill };
const OX_String32 kColours[] = {"Background", "Border",    "Dot",        "Line",
                                "Text",       "SelectDot", "MorphCurve", "Curve Fill"};
const OX_String32 kGraphics[] = {"Background"};
const OX_String32 kDotShapes[] = {"square", "circle", ""};

// The one render buffer of the process (thumbnails are reduced in place).
float gRender[OX_View_Multipoint::kRenderSamples] = {};

int32_t waveIndex(int32_t w) { return std::clamp(w, 0, OX_View_Multipoint::kWaves - 1); }

// Integer part and fraction of a select position; anything not finite
// counts as wave 0.
void splitPosition(float position, int32_t* wave, float* fraction) {
    if (!std::isfinite(position)) position = 0;
    // Position 2.25 gives wave 2 and fraction 0.25. The whole part is limited before the cast
    // because converting a float too large for int32_t is undefined.
    const float whole = std::trunc(position);
    *wave = waveIndex(static_cast<int32_t>(std::clamp(whole, -1.0f, 16.0f)));
    *fraction = position - whole;
}

}  // namespace

OX_View_Multipoint::OX_View_Multipoint(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Multipoint::create;
    initControl(0, 4, kPorts, 0, nullptr, 8, kColours, 1, kGraphics, false);
    // One point count serves all waves, so each wave is given the same four starting points. Curve
    // heights grow downward on the screen: -1 is the top of the plot and 1 the bottom.
    curve.numPoints = 4;
    const float xs[] = {0, 0.1f, 0.5f, 0.9f}, ys[] = {0, 0.5f, 0, -0.5f};
    for (int32_t w = 0; w < kWaves; ++w)
        for (int32_t i = 0; i < 4; ++i) {
            curve.x[w][i] = xs[i];
            curve.y[w][i] = ys[i];
        }
}

OX_ViewControl* OX_View_Multipoint::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_Multipoint(owner, rect);
}

int32_t OX_View_Multipoint::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    out[0] = floatRow("line width", &lineWidth, 1, 10, 1, 0.1f);
    out[1] = floatRow("dot size", &dotSize, 3, 10, 5, 0.1f);
    out[2] = intRow("dot shape", &dotShape, kDotShapes, 0, 1, 0, 1);
    // The number of rows filled above; it has to grow with them.
    return 3;
}

intptr_t OX_View_Multipoint::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // The strip goes away: never call it again.
    if (message == kMsgControlDeleted && sender && multiOrder && sender == static_cast<OX_Object*>(multiOrder))
        multiOrder = nullptr;
    return OX_ViewControl::receive(sender, message, argument, data);
}

int32_t OX_View_Multipoint::points() const { return std::clamp(curve.numPoints, 0, kMaxPoints); }

OX_Rect OX_View_Multipoint::getPlotRect() const {
    return OX_Rect{bounds.x + 5, bounds.y + 5, bounds.w - 10, bounds.h - 10};
}

// ---------------------------------------------------------------------------
// Values

void OX_View_Multipoint::setParameterValue(int32_t port, const void* value) {
    if (port < 0 || port > 3) return;
    OX_ViewControl::setParameterValue(port, value);
    const OX_parameter* p = getParamInfo(port);
    if (port == kCurvePort || port == kWavePort) {
        void* local = port == kCurvePort ? static_cast<void*>(&curve) : static_cast<void*>(&waveValues);
        // When the caller passes this control's own table, as sendCurve and sendWaves do, there is
        // nothing to copy, and memcpy must not be given overlapping memory.
        if (value == local) return;
        if (!value || !p) {
            OX_STD::print("OX_View_Multipoint::setParameterValue ( int inNumPort, void* inValue ) value NULL");
            return;
        }
        const float size = port == kCurvePort ? sizeof curve : sizeof waveValues;
        if (port == kWavePort && p->maxValue != 8192.0f)
            OX_STD::print("oops... Wavevalues size is %d\n", static_cast<int32_t>(p->maxValue));
        // For the two block ports maxValue carries the size in bytes. It is limited to the local
        // table, and a value that is not finite copies nothing; a shorter block replaces the
        // leading bytes and leaves the rest as it was.
        const float bytes = std::isfinite(p->maxValue) ? std::clamp(p->maxValue, 0.0f, size) : 0.0f;
        std::memcpy(local, value, static_cast<size_t>(bytes));
        // The count indexes the point arrays: keep it inside them.
        curve.numPoints = points();
        markAllChanged();
        return;
    }
    if (!value) return;
    float v = 0;
    std::memcpy(&v, value, sizeof v);
    if (port == kSelectPort) {
        if (!p) return;
        selectPosition = v - p->minValue;
        // The selected wave is the nearest one, while the morph curve uses the whole part and the
        // fraction. Position 2.7 selects wave 3 but draws the morph 0.7 of the way from wave 2 to
        // wave 3. Values that are not finite select wave 0.
        const float nearest = std::isfinite(selectPosition) ? std::round(selectPosition) : 0.0f;
        const int32_t wave = waveIndex(static_cast<int32_t>(std::clamp(nearest, -1.0f, 16.0f)));
        if (wave != selectedWave) {
            selectedWave = wave;
            if (multiOrder) multiOrder->setSelectedEntry(selectedWave);
        }
        redraw();
        return;
    }
    // Parameter values 1, 2, 3 give the one-shot, wave-table, wave-table modes.
    const float shifted = std::isfinite(v) ? std::clamp(std::trunc(v + 0.1f), -100.0f, 100.0f) : 0.0f;
    const int32_t k = static_cast<int32_t>(shifted) - 1;
    // Any other value, such as 0, gives the looped mode.
    const int32_t next = k == 0 ? kOneShot : (k == 1 || k == 2 ? kWaveTable : kLooped);
    if (next != mode) {
        mode = next;
        markAllChanged();
        redraw();
    }
}

void OX_View_Multipoint::markChanged(int32_t wave) {
    if (multiOrder) multiOrder->markEntryChanged(waveIndex(wave));
}

void OX_View_Multipoint::markAllChanged() {
    // The pointer is part of the loop condition, so without a strip this does nothing.
    for (int32_t w = 0; w < kWaves && multiOrder; ++w) multiOrder->markEntryChanged(w);
}

void OX_View_Multipoint::sendCurve() {
    ParameterValueSet(kCurvePort, &curve);
    redraw();
}

void OX_View_Multipoint::sendWaves() {
    ParameterValueSet(kWavePort, &waveValues);
    redraw();
}

// ---------------------------------------------------------------------------
// The segment curve

void OX_View_Multipoint::gatherPoints(int32_t w, float f, WavePoints& out) const {
    w = waveIndex(w);
    // The last wave morphs into the first one. drawWaveTable differs here: it stays on the last
    // wave.
    const int32_t o = (w + 1) % kWaves;
    const int32_t n = points();
    out.n = n;
    // At f = 0 the other wave is left out altogether; otherwise a value there that is not finite
    // would spoil the result, since 0 times infinity is not a number.
    auto mix = [f](float a, float b) { return f == 0 ? a : a + f * (b - a); };
    for (int32_t i = 0; i < n; ++i) {
        out.x[i] = mix(curve.x[w][i], curve.x[o][i]);
        out.y[i] = mix(curve.y[w][i], curve.y[o][i]);
        out.in[i] = mix(curve.tensionIn[w][i], curve.tensionIn[o][i]);
        out.out[i] = mix(curve.tensionOut[w][i], curve.tensionOut[o][i]);
    }
    // Place n holds a closing point at x = 1, so the arrays need one place more than the point
    // count. It repeats the height and tensions of point 0, which closes the cycle; in one-shot
    // mode the height is 1 instead.
    out.x[n] = 1;
    out.y[n] = n > 0 && mode != kOneShot ? out.y[0] : 1.0f;
    out.in[n] = n > 0 ? out.in[0] : 0.0f;
    out.out[n] = n > 0 ? out.out[0] : 0.0f;
}

float OX_View_Multipoint::evaluate(const WavePoints& p, int32_t a, float t, bool oneShot) {
    const int32_t n = p.n, b = a + 1;
    const float ya = p.y[a], yb = p.y[b];
    float u, v;
    if (oneShot) {
        u = a == 0 ? ya : p.y[a - 1];
        v = b + 1 < n ? p.y[b + 1] : 1.0f;
    } else {
        u = a == 0 ? p.y[n - 1] : p.y[a - 1];
        // After the last point comes the end point, after the end point point 1.
        v = b + 1 < n ? p.y[b + 1] : (b + 1 == n ? p.y[0] : p.y[std::min(1, n)]);
    }
    // ua stands for the height before the segment. With tension 0 it is the straight continuation
    // 2 * ya - yb, which makes the slope yb - ya and the segment a line; with tension 1/3 it is
    // the real neighbour u. For heights 0 and 1 without tension, ua = -1 and vb = 2, so both
    // slopes are 1.
    const float ua = (2 * ya - yb) + 3 * p.out[a] * (u - (2 * ya - yb));
    const float vb = (2 * yb - ya) + 3 * p.in[b] * (v - (2 * yb - ya));
    const float ma = (yb - ua) / 2, mb = (vb - ya) / 2;
    // A cubic with slopes ma and mb at its ends: t = 0 gives ya and t = 1 gives yb, so
    // neighbouring segments meet whatever their tensions are.
    return ya + ma * t + (3 * (yb - ya) - 2 * ma - mb) * t * t + (2 * (ya - yb) + ma + mb) * t * t * t;
}

float OX_View_Multipoint::segmentValue(int32_t w, float f, int32_t i, float t) const {
    WavePoints p;
    gatherPoints(w, f, p);
    if (i < 0 || i >= p.n) return 0;
    return evaluate(p, i, t, mode == kOneShot);
}

int32_t OX_View_Multipoint::segmentPath(int32_t w, float f, int32_t i, vec2* out, int32_t room) const {
    WavePoints p;
    gatherPoints(w, f, p);
    if (i < 0 || i >= p.n || room <= 0) return 0;
    const OX_Rect plot = getPlotRect();
    const float x0 = plot.x + 0.5f + plot.w * p.x[i], x1 = plot.x + 0.5f + plot.w * p.x[i + 1];
    const float y0 = plot.y + plot.h * (p.y[i] + 1) / 2, y1 = plot.y + plot.h * (p.y[i + 1] + 1) / 2;
    const float dx = x1 - x0, dy = y1 - y0;
    // Written as a negated comparison so that coordinates that are not numbers are turned away
    // too. The limit is a squared length, about 0.3 pixels.
    if (!(dx * dx + dy * dy >= 0.1f)) {
        OX_STD::print("NOT DRAWING SEGMENT %d", i);
        return 0;
    }
    vec2 path[32];
    for (int32_t k = 0; k < 32; ++k) {
        const float t = static_cast<float>(k) / 31.0f;
        path[k] = vec2{x0 + dx * t, plot.y + plot.h * (evaluate(p, i, t, mode == kOneShot) + 1) / 2};
    }
    const int32_t kept = optimizePath(path, 32, 0.5f, 0.2f);
    if (kept <= 0) return 0;
    // A path that does not fit is replaced by its last point alone, so a fill can still go on from
    // the right end of the segment. Callers that stroke the path need at least two points and skip
    // such a result.
    if (kept < room) {
        std::copy(path, path + kept, out);
        return kept;
    }
    out[0] = path[kept - 1];
    return 1;
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_Multipoint::drawCurves(OX_Context* context, const OX_Rect& plot) {
    const int32_t n = points();
    const float middle = plot.y + plot.h / 2;
    if (colours[kCurveFill] && n > 0) {
        // Index 0 and the last place are kept for the two points on the centre line.
        vec2 fill[1001];
        int32_t used = 1;
        // The room passed on keeps used at 1000 or below, so the closing point at fill[used] still
        // fits into the 1001 places.
        for (int32_t i = 0; i < n; ++i) used += segmentPath(selectedWave, 0, i, fill + used, 1000 - used);
        if (used - 1 > 1) {
            fill[0] = vec2{fill[1].x, middle};
            fill[used] = vec2{fill[used - 1].x, middle};
            context->setColour(colours[kCurveFill]);
            context->fillPolygon(fill, used + 1, nullptr);
        }
    }
    // The morph curve: straight tenths between the morphed points.
    if (n > 0) {
        int32_t w;
        float f;
        splitPosition(selectPosition, &w, &f);
        WavePoints p;
        gatherPoints(w, f, p);
        if (colours[kMorphCurve]) context->setColour(colours[kMorphCurve]);
        for (int32_t i = 0; i < n; ++i) {
            const float x0 = plot.x + 0.5f + plot.w * p.x[i], x1 = plot.x + 0.5f + plot.w * p.x[i + 1];
            vec2 from{x0, plot.y + plot.h * (p.y[i] + 1) / 2};
            for (int32_t k = 1; k <= 10; ++k) {
                const float t = static_cast<float>(k) / 10.0f;
                const vec2 to{x0 + (x1 - x0) * t, plot.y + plot.h * (evaluate(p, i, t, mode == kOneShot) + 1) / 2};
                context->drawLine(from, to, 1);
                from = to;
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        vec2 path[100];
        int32_t count = segmentPath(selectedWave, 0, i, path, 100);
        if (count < 2) continue;
        if (colours[kLine]) context->setColour(colours[kLine]);
        count = optimizePath(path, count, 0.5f, 0.2f);
        if (count >= 2) context->strokePath(path, count, false, lineWidth);
    }
    // Dots; the end dot mirrors point 0.
    for (int32_t i = 0; i <= n && n > 0; ++i) {
        // The end dot takes its height and its selected state from point 0, so both light up
        // together. In one-shot mode the height is fixed at 1.
        const int32_t source = i < n ? i : 0;
        const float x = i < n ? curve.x[selectedWave][i] : 1.0f;
        const float y = i < n || mode != kOneShot ? curve.y[selectedWave][source] : 1.0f;
        const vec2 at{plot.x + plot.w * x, plot.y + plot.h * (y + 1) / 2};
        OX_Colour* c = selected[source] && colours[kSelectDot] ? colours[kSelectDot] : colours[kDot];
        if (c) context->setColour(c);
        if (dotShape == 1)
            context->fillCircle(at, dotSize / 2);
        else
            context->fillRect(OX_Rect{at.x - dotSize / 2, at.y - dotSize / 2, dotSize, dotSize});
    }
}

void OX_View_Multipoint::drawWaveTable(OX_Context* context, const OX_Rect& plot) {
    const float middle = plot.y + plot.h / 2;
    auto columnX = [&plot](int32_t k) { return plot.x + 0.5f + static_cast<float>(k) * plot.w / 127.0f; };
    int32_t w;
    float f;
    splitPosition(selectPosition, &w, &f);
    const int32_t o = std::min(w + 1, kWaves - 1);
    if (colours[kMorphCurve]) context->setColour(colours[kMorphCurve]);
    auto morphed = [&](int32_t k) {
        const float a = waveValues.values[w][k], b = waveValues.values[o][k];
        // Table values grow upward, unlike curve heights, hence the subtraction from the middle
        // line.
        return vec2{columnX(k), middle + 0.5f - (a + f * (b - a)) * plot.h / 2};
    };
    for (int32_t k = 0; k < kColumns - 1; ++k) context->drawLine(morphed(k), morphed(k + 1), 1);
    if (colours[kLine]) context->setColour(colours[kLine]);
    for (int32_t k = 0; k < kColumns; ++k) {
        const float v = waveValues.values[selectedWave][k];
        context->drawLine(vec2{columnX(k), middle}, vec2{columnX(k), middle - v * plot.h / 2}, 1);
    }
}

void OX_View_Multipoint::draw(OX_Context* context) {
    // Between drag events the display follows the pointer.
    if (dragging && !bandOpen && viewMan) {
        const vec2 now = viewMan->getLastMousePosition();
        const vec2 at{now.x - anchorWindow.x + anchorLocal.x, now.y - anchorWindow.y + anchorLocal.y};
        dragTo(&at, false);
    }
    const OX_Rect b = bounds;
    context->saveState();
    context->setClipRect(b);
    const OX_Rect plot = getPlotRect();
    if (graphics[0])
        graphics[0]->drawScaled(context, b, 0);
    else if (colours[kBackground]) {
        context->setColour(colours[kBackground]);
        context->fillRect(b);
    }
    if (colours[kBorder]) {
        context->setColour(colours[kBorder]);
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1}, 0.8f);
    }
    if (colours[kText]) {
        char label[32];
        std::snprintf(label, sizeof label, "Wave %d", selectedWave + 1);
        context->setColour(colours[kText]);
        context->setFontSize(32);
        context->drawText(label, plot, 1, 2);
    }
    if (mode == kWaveTable)
        drawWaveTable(context, plot);
    else
        drawCurves(context, plot);
    if (bandOpen) {
        if (colours[kSelectDot]) context->setColour(colours[kSelectDot]);
        context->strokeRect(bandRect, 1);
    }
    context->restoreState();
}

// ---------------------------------------------------------------------------
// Rendering and thumbnails

const float* OX_View_Multipoint::renderBuffer() { return gRender; }

void OX_View_Multipoint::renderWave(int32_t wave) {
    const int32_t w = waveIndex(wave);
    if (mode == kWaveTable) {
        // Spreads the columns over 256 steps by taking the lower column, without blending: sample
        // 128 gives 16256 / 256 = 63.
        for (int32_t s = 0; s < kRenderSamples; ++s) gRender[s] = waveValues.values[w][s * 127 / 256];
        return;
    }
    WavePoints p;
    gatherPoints(w, 0, p);
    if (p.n == 0) return;
    const bool oneShot = mode == kOneShot;
    for (int32_t i = 0; i < p.n; ++i) {
        const float xa = p.x[i], xb = p.x[i + 1];
        // A stored position outside 0..1 or not a number covers no samples
        // beyond the buffer.
        if (!std::isfinite(xa) || !std::isfinite(xb)) continue;
        // Each segment fills the samples from its own start up to the start of the next: points at
        // 0.1 and 0.5 give samples 25 to 127. The last segment runs to the end of the buffer.
        const int32_t first = static_cast<int32_t>(std::clamp(std::floor(xa * 256), 0.0f, 256.0f));
        const int32_t last =
            i == p.n - 1 ? kRenderSamples : static_cast<int32_t>(std::clamp(std::floor(xb * 256), 0.0f, 256.0f));
        for (int32_t s = first; s < last; ++s) {
            const float x = static_cast<float>(s) / 256.0f;
            // Two points at the same x would divide by zero; such a segment uses its middle
            // instead.
            const float t = xb == xa ? 0.5f : (x - xa) / (xb - xa);
            // Curve heights grow downward, so the sign is turned to match the table values.
            gRender[s] = -evaluate(p, i, t, oneShot);
        }
    }
}

float* OX_View_Multipoint::getWaveThumbnail(int32_t wave, int32_t count) {
    renderWave(wave);
    // With count no larger than the buffer, each group spans at least one sample. The write at i
    // therefore falls on samples already read, which is what allows reducing in place.
    count = std::clamp(count, 1, kRenderSamples);
    const float step = static_cast<float>(kRenderSamples) / static_cast<float>(count);
    float end = 0;
    int32_t from = 0;
    for (int32_t i = 0; i < count; ++i) {
        end += step;
        const int32_t to = std::clamp(static_cast<int32_t>(std::floor(end)), from, kRenderSamples);
        float peak = 0;
        // Compares magnitudes but keeps the sign: a group of 0.5, -0.8 and 0.2 gives -0.8.
        for (int32_t s = from; s < to; ++s)
            if (std::fabs(gRender[s]) > std::fabs(peak)) peak = gRender[s];
        gRender[i] = peak;
        from = to;
    }
    return gRender;
}

// ---------------------------------------------------------------------------
// Operations of the wave list

void OX_View_Multipoint::selectWave(int32_t index) {
    // Set before the parameter is sent: should the value come back through setParameterValue, the
    // wave is unchanged there and the strip is not called again.
    selectedWave = waveIndex(index);
    if (getParamInfo(kSelectPort)) {
        // Adds the minimum that setParameterValue subtracts, so wave 0 lies at minValue.
        const float v = static_cast<float>(selectedWave) + getParamInfo(kSelectPort)->minValue;
        ParameterValueSet(kSelectPort, &v);
    }
    redraw();
}

void OX_View_Multipoint::moveWave(int32_t from, int32_t to) {
    from = waveIndex(from);
    to = waveIndex(to);
    if (mode == kWaveTable) {
        OX_moveRow(waveValues.values, from, to);
        sendWaves();
        return;
    }
    // The four arrays describe the same points and have to move together; otherwise points would
    // end up with the tensions of another wave.
    OX_moveRow(curve.x, from, to);
    OX_moveRow(curve.y, from, to);
    OX_moveRow(curve.tensionIn, from, to);
    OX_moveRow(curve.tensionOut, from, to);
    sendCurve();
}

void OX_View_Multipoint::copyWave(int32_t from, int32_t to) {
    from = waveIndex(from);
    to = waveIndex(to);
    // Copying a wave onto itself would give memcpy overlapping memory and send an unchanged table.
    if (from == to) return;
    if (mode == kWaveTable) {
        std::memcpy(waveValues.values[to], waveValues.values[from], sizeof waveValues.values[0]);
        sendWaves();
        return;
    }
    for (auto* rows : {curve.x, curve.y, curve.tensionIn, curve.tensionOut})
        std::memcpy(rows[to], rows[from], sizeof curve.x[0]);
    sendCurve();
}

void OX_View_Multipoint::interpolateWaves(int32_t a, int32_t b) {
    const int32_t lo = std::min(waveIndex(a), waveIndex(b)), hi = std::max(waveIndex(a), waveIndex(b));
    // Neighbouring or equal waves have nothing between them. For 2 and 6, waves 3, 4 and 5 get
    // 0.25, 0.5 and 0.75 of the way, and both ends stay as they are.
    if (hi - lo < 2) return;
    auto blend = [lo, hi](float (*rows)[kMaxPoints]) {
        for (int32_t i = lo + 1; i < hi; ++i) {
            const float t = static_cast<float>(i - lo) / static_cast<float>(hi - lo);
            // Blends all places and not just the points in use, so the unused ones stay consistent
            // if the count grows later.
            for (int32_t k = 0; k < kMaxPoints; ++k) rows[i][k] = rows[lo][k] + (rows[hi][k] - rows[lo][k]) * t;
        }
    };
    if (mode == kWaveTable) {
        for (int32_t i = lo + 1; i < hi; ++i) {
            const float t = static_cast<float>(i - lo) / static_cast<float>(hi - lo);
            for (int32_t k = 0; k < kColumns; ++k) {
                const float va = waveValues.values[lo][k], vb = waveValues.values[hi][k];
                waveValues.values[i][k] = va + (vb - va) * t;
            }
        }
        sendWaves();
        return;
    }
    for (auto* rows : {curve.x, curve.y, curve.tensionIn, curve.tensionOut}) blend(rows);
    sendCurve();
}

// The strip is borrowed and not owned; receive drops the pointer when the strip reports its
// deletion. A null strip detaches, and a new one is brought to the current selection at once.
void OX_View_Multipoint::attachMultiOrder(OX_View_MultiOrder* strip) {
    multiOrder = strip;
    if (strip) strip->setSelectedEntry(selectedWave);
}
