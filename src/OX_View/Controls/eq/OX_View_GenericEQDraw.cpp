// The generic EQ's drawing: background, band shapes with fills and
// outlines, the 0 dB line, the summed static response, the meter response,
// the band handles and the output-gain handle.
#include <algorithm>
#include <cmath>
#include <string>

#include "OX_View/Controls/eq/OX_View_GenericEQ_View.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OX_View/graphics/OX_SplineArray.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// At this size both scales are 1. A view 442 wide and 117 high gets sx = 2 and sy = 1, as the axes
// stretch independently.
constexpr float kReferenceWidth = 221.0f;
constexpr float kReferenceHeight = 117.0f;
const vec2 kGainTriangle[3] = {{0, 0.5f}, {1, 0}, {1, 1}};

}  // namespace

void OX_View_GenericEQ_View::updateScale() {
    sx = bounds.w / kReferenceWidth;
    sy = bounds.h / kReferenceHeight;
}

// Needs sx from updateScale, since the point count grows with the width. The floor of 2 keeps the
// n - 1 divisor in drawBand above zero, and the two extra workPoints hold the corners that close
// the fallback polygon. A changed count also puts the handle sizes back to handleSize; in edit
// mode that happens on each call.
void OX_View_GenericEQ_View::ensureBuffers() {
    const auto n = std::max(static_cast<int32_t>(resolution * sx), 2);
    if (static_cast<int32_t>(responsePoints.size()) != n) {
        responsePoints.assign(static_cast<size_t>(n), vec2{0, 0});
        workPoints.assign(static_cast<size_t>(n) + 2, vec2{0, 0});
        std::fill(std::begin(handleW), std::end(handleW), handleSize);
        std::fill(std::begin(handleH), std::end(handleH), handleSize);
    }
    if (isInEditMode()) {
        std::fill(std::begin(handleW), std::end(handleW), handleSize);
        std::fill(std::begin(handleH), std::end(handleH), handleSize);
    }
}

// The active band keeps its own alpha. Otherwise alpha * factor is divided by the brightness, so
// darker colours come out more opaque: with alpha 0.5 and factor 0.2, white gives 0.1 and pure red
// 0.1 / 0.299 = 0.33. The floor of 1/255 stops black from dividing by zero.
float OX_View_GenericEQ_View::outlineAlpha(float red, float green, float blue, float alpha, bool active,
                                           float factor) {
    if (active) return alpha;
    const float luma = 0.299f * red + 0.587f * green + 0.114f * blue;
    return std::clamp(alpha * factor / std::max(luma, 1.0f / 255.0f), 0.0f, 1.0f);
}

void OX_View_GenericEQ_View::setOutlineColour(OX_Context* context, OX_Colour* colour, bool active) {
    context->setBlendMode(1);
    context->setColourRGBA(colour->getRed(), colour->getGreen(), colour->getBlue(),
                           outlineAlpha(colour->getRed(), colour->getGreen(), colour->getBlue(),
                                        colour->getAlpha(), active, bandOutlineAlpha));
}

void OX_View_GenericEQ_View::draw(OX_Context* context) {
    if (!context) return;
    if (!configurationsBuilt) buildFilterConfigurations();
    updateScale();
    context->saveState();
    context->setClipRect(bounds);
    if (OX_Graphic* g = graphics[0]) g->drawScaled(context, bounds, 1.0f);
    if (OX_Colour* c = colours[kBackground]) {
        context->setColour(c);
        context->fillRect(bounds);
    }
    if (OX_Colour* c = colours[kBorder]) {
        context->setColour(c);
        context->strokeRect(OX_Rect{bounds.x + 0.5f, bounds.y + 0.5f, bounds.w - 1.0f, bounds.h - 1.0f}, 1.0f);
    }
    ensureBuffers();
    const auto n = static_cast<int32_t>(responsePoints.size());
    const float step = (bounds.w - 2.0f * margin * sx) / static_cast<float>(n + 1);
    const float x0 = left(), base = baseline();
    // Both passes sum band offsets onto the baseline in the same points, so these must be put back
    // first, or the meter curve would start from the set-point sum.
    auto resetResponse = [&] {
        for (int32_t i = 0; i < n; ++i) responsePoints[static_cast<size_t>(i)] = {x0 + static_cast<float>(i) * step, base};
    };

    if (OX_Colour* value = colours[kValue]) {
        resetResponse();
        // drawBand returns false before it touches responsePoints, so the fallback can add the
        // band without counting it twice.
        auto one = [&](int32_t k) {
            if (drawBand(context, k, false)) return;
            OX_STD::print("can't spline band %d for %d points", k, n);
            drawBandFallback(context, k, workPoints.data(), n + 2, bounds, std::trunc(x0), std::trunc(base));
        };
        // The active band goes last so that the other bands' fills do not cover it.
        for (int32_t k = 0; k < bandCount; ++k)
            if (k != activeBand) one(k);
        if (activeBand >= 0 && activeBand < bandCount) one(activeBand);
        if (OX_Colour* c = colours[kNeutralLine]) {
            context->setColour(c);
            // The line runs far past the right edge of a view 221 * sx wide; the clip rectangle
            // cuts it.
            context->drawLine(vec2{x0, base}, vec2{x0 + 601.0f * sx, base}, neutralLineWidth);
        }
        if (!bandpassFamily) {
            context->setColour(value);
            strokeSummedCurve(context);
        }
    }
    if (OX_Colour* meter = colours[kMeter]) {
        // drawBand sets no colour when it draws a meter, so this one must be current before the
        // loop.
        context->setColour(meter);
        if (!bandpassFamily) resetResponse();
        for (int32_t k = 0; k < bandCount; ++k) {
            if (drawBand(context, k, true)) continue;
            OX_STD::print("can't meter spline band %d for %d points", k, n);
            if (bandpassFamily) continue;
            // The analytic shape in its own columns (two pixels each), then
            // added to the response at each point's own x.
            const int32_t columns = std::min(n, static_cast<int32_t>(100.0f * sx) + 1);
            std::vector<vec2>& cols = workPoints;
            for (int32_t i = 0; i < columns; ++i) cols[static_cast<size_t>(i)].y = 0;
            addAnalyticBandShape(cols.data(), columns, bandKinds[k], freqM[k] * sx, gainM[k] * 2.0f, qM[k]);
            for (int32_t i = 0; i < n; ++i) {
                // With two pixels per column, a point 25 pixels from the left has c = 12.5 and
                // takes the mean of columns 12 and 13. The last column has no right neighbour and
                // is used as it is.
                const float c = (responsePoints[static_cast<size_t>(i)].x - x0) / 2.0f;
                const auto c0 = static_cast<int32_t>(std::floor(c));
                if (c0 < 0 || c0 >= columns) continue;
                const float y0 = cols[static_cast<size_t>(c0)].y;
                const float y1 = c0 + 1 < columns ? cols[static_cast<size_t>(c0) + 1].y : y0;
                responsePoints[static_cast<size_t>(i)].y += y0 + (y1 - y0) * (c - static_cast<float>(c0));
            }
        }
        if (!bandpassFamily) strokeSummedCurve(context);
    }
    for (int32_t k = 0; k < bandCount; ++k) drawHandle(context, k, (bounds.h - 1.0f) / 2.0f);
    drawGainHandle(context, (bounds.h - 1.0f) / 2.0f);
    context->restoreState();
}

// Returns false when makeSpline fails, which sends the caller to the analytic shape; an empty
// spline counts as success and adds nothing. The spline is read from the shared work array, so it
// must be used up here before the next band is built.
bool OX_View_GenericEQ_View::drawBand(OX_Context* context, int32_t band, bool meter) {
    if (!makeSpline(band, meter)) return false;
    const UnoSpline::Array& w = *work;
    const int32_t m = w.pointsInUse();
    const auto n = static_cast<int32_t>(responsePoints.size());
    const float cy = centreY(), x0 = left();
    if (!bandpassFamily && n > 1 && m > 0) {
        for (int32_t i = 0; i <= n - 2; ++i) {
            const float x = x0 + static_cast<float>(i) * 200.0f * sx / static_cast<float>(n - 1);
            // evaluate gives an absolute y, so the centre line is subtracted to leave the band's
            // own offset: bands 10 and 4 pixels above the centre sum to 14. The samples fill
            // points 1 to n - 1, and point 0 copies its neighbour.
            responsePoints[static_cast<size_t>(i) + 1].y += w.evaluate(true, x) - cy;
        }
        responsePoints[0].y = responsePoints[1].y;
    }
    if (!bandpassFamily && meter) return true;
    if (m < 1) return true;

    const int32_t kind = bandKinds[band];
    // Peaks and shelves close on the centre line. The other kinds close 400 * sy below it, far
    // outside a plot 117 * sy high, so the clip hides the closing edge.
    const float d = (kind == kPeak || kind == kLowShelf || kind == kHighShelf) ? 0.0f : -400.0f;
    const float closing = cy - sy * d;
    const vec2 first = w.points[0].XY, last = w.points[m - 1].XY;
    const float right = x0 + 200.0f * sx;
    std::vector<BezierSegment> outline;
    // The outline must be one connected chain. A spline that starts left of x0 gets its vertical
    // edge at its own first x; one that starts 5 pixels right of x0 gets the edge at x0 and a flat
    // 5-pixel piece to join it. The right end mirrors this.
    if (first.y != closing) {
        const float xs = std::min(first.x, x0);
        outline.push_back(straightSegment(vec2{xs, closing}, vec2{xs, first.y}));
    }
    if (first.x > x0) {
        outline.push_back(straightSegment(vec2{x0, first.y}, first));
        OX_STD::print("Spline over-trimmed at start");
    }
    for (int32_t i = 0; i + 1 < m; ++i) {
        const UnoSpline::BezierSegment s = w.segment(i);
        outline.push_back(BezierSegment{s.P0, s.P1, s.P2, s.P3});
    }
    if (last.x < right) {
        outline.push_back(straightSegment(last, vec2{right, last.y}));
        OX_STD::print("Spline under-trimmed at end");
    }
    if (last.y != closing) {
        const float xe = std::max(last.x, right);
        outline.push_back(straightSegment(vec2{xe, last.y}, vec2{xe, closing}));
    }
    if (meter) {
        context->strokeOutline(outline, false, bandOutlineWidth);
        return true;
    }
    const bool active = band == activeBand;
    if (OX_Colour* c = colours[kFill1 + band]) {
        context->setBlendMode(1);
        context->setColour(c);
        context->fillOutline(outline);
    }
    if (OX_Colour* c = colours[kOutline1 + band]) {
        setOutlineColour(context, c, active);
        context->strokeOutline(outline, false, bandOutlineWidth);
    }
    return true;
}

// B becomes a closed polygon: B[0] is the left corner, column c sits at B[c + 1], and B[columns +
// 1] is the right corner. As columns is at most n, that last index is at most count - 1.
void OX_View_GenericEQ_View::drawBandFallback(OX_Context* context, int32_t band, vec2* B, int32_t count,
                                              const OX_Rect&, float leftX, float baselineY) {
    const int32_t n = count - 2;
    // The shapes are laid out for the visible columns (two pixels each, 100
    // units of frequency); the buffer beyond them stays on the baseline.
    const int32_t columns = std::min(n, static_cast<int32_t>(100.0f * sx) + 1);
    B[0] = {left(), baselineY};
    for (int32_t i = 1; i <= columns; ++i) B[i].y = 0;
    addAnalyticBandShape(B + 1, columns, bandKinds[band], freq[band] * sx, gain[band] * 2.0f, q[band]);
    // This must run while B still holds plain offsets. Once the baseline is added below, it would
    // be counted twice, because responsePoints already contains it.
    if (!bandpassFamily) {
        const float x0 = left();
        for (vec2& r : responsePoints) {
            const float c = (r.x - x0) / 2.0f;
            const auto c0 = static_cast<int32_t>(std::floor(c));
            if (c0 < 0 || c0 >= columns) continue;
            const float y0 = B[c0 + 1].y;
            const float y1 = c0 + 1 < columns ? B[c0 + 2].y : y0;
            r.y += y0 + (y1 - y0) * (c - static_cast<float>(c0));
        }
    }
    for (int32_t i = 1; i <= columns; ++i) {
        B[i].x = leftX + 2.0f * static_cast<float>(i - 1);
        B[i].y += baselineY;
    }
    // Close along the baseline below the last column, so a shape that ends
    // away from the baseline (a high shelf) fills only its own area.
    B[columns + 1] = {B[columns].x, baselineY};
    if (OX_Colour* c = colours[kFill1 + band]) {
        context->setBlendMode(1);
        context->setColour(c);
        context->fillPolygon(B, columns + 2, nullptr);
    }
    if (OX_Colour* c = colours[kOutline1 + band]) {
        const bool active = band == activeBand;
        int32_t D = 0, E = columns;
        // Unless the active band is to be outlined in full, the line is trimmed to the part more
        // than 0.3 pixels off the baseline, and a flat band gets none. With D = 40 and E = 61 the
        // stroke takes B[41] to B[61], 21 points.
        if (!(bandOutlineCompleteEQ && active)) {
            D = -1;
            for (int32_t i = 0; i <= columns + 1; ++i)
                if (std::fabs(B[i].y - baselineY) > 0.3f) {
                    D = i;
                    break;
                }
            if (D < 0) return;
            E = columns;
            for (int32_t i = D + 1; i <= columns; ++i)
                if (std::fabs(B[i].y - baselineY) < 0.3f) {
                    E = i;
                    break;
                }
        }
        if (E - D < 2) return;
        setOutlineColour(context, c, active);
        context->strokePath(B + D + 1, E - D, false, bandOutlineWidth);
    }
}

// Works on a copy because simplifying changes the list. If responsePoints changed length,
// ensureBuffers would see a new count on the next draw and reset the buffers and handle sizes.
void OX_View_GenericEQ_View::strokeSummedCurve(OX_Context* context) {
    simplified.assign(responsePoints.begin(), responsePoints.end());
    simplifyPolyline(simplified, 0, 0.1f);
    context->strokePath(simplified.data(), static_cast<int32_t>(simplified.size()), false, meterLineWidth);
}

// At scale 1, frequency 50 puts the centre 100 pixels right of left(), and gain 6 puts it 12
// pixels above the middle. The radii use sy alone, so the handle stays round when the view is
// stretched.
void OX_View_GenericEQ_View::drawHandle(OX_Context* context, int32_t k, float centreOffset) {
    const float w = handleW[k], h = handleH[k];
    const vec2 centre{left() + 2.0f * freq[k] * sx, bounds.y + centreOffset - 2.0f * gain[k] * sy};
    OX_Colour* fill = colours[kHandle1 + k];
    if (fill)
        context->setColour(fill);
    else
        context->setColourRGBA(1, 1, 1, 1);
    context->fillCircle(centre, w * 0.5f * sy);
    // Without its own colour a handle is just a white disc, with no ring or number.
    if (!fill) return;
    if (OX_Colour* ring = colours[kHandleOutline]) {
        if (k == activeBand)
            context->setColour(ring);
        else
            context->setColourRGBA(ring->getRed(), ring->getGreen(), ring->getBlue(),
                                   ring->getAlpha() * handleInactiveAlpha);
        context->strokeCircle(centre, 0.45f * w * sy + 0.05f * sy / 2.0f, 0.05f * sy);
    }
    if (handleHighlightAlpha != 0.0f) {
        context->setColourRGBA(1, 1, 1, handleHighlightAlpha);
        context->fillCircle(vec2{centre.x - 0.2f * w * sy, centre.y - 0.2f * w * sy}, 0.2f * w * sy);
    }
    context->setFont(font);
    context->setFontSize(fontSize);
    if (OX_Colour* c = colours[kHandleText]) context->setColour(c);
    const std::string number = std::to_string(k + 1);
    const float bw = 1.15f * w * sx, bh = 1.15f * h * sy;
    const float cyText = bounds.y + bounds.h / 2.0f - 2.0f * gain[k] * sy;
    context->drawText(number.c_str(), OX_Rect{centre.x - bw / 2.0f, cyText - bh / 2.0f + vOffset, bw, bh}, alignment,
                      vAlignment);
}

void OX_View_GenericEQ_View::drawGainHandle(OX_Context* context, float centreOffset) {
    if (OX_Colour* c = colours[kGainHandle])
        context->setColour(c);
    else
        context->setColourComponents(0xFFFFFFFFu);
    // The clamp acts on a local copy, so outputGain keeps its value while the handle moves at most
    // 48 * sy either way.
    const float g = std::clamp(outputGain, -24.0f, 24.0f);
    vec2 corners[3];
    for (int32_t i = 0; i < 3; ++i) {
        // With a margin of 10 and scale 1, the tip lies 10 pixels inside the right edge and the
        // flat side 10 pixels beyond it, where the clip cuts it off. At gain 0 the tip is then
        // level with centreOffset.
        corners[i].x = kGainTriangle[i].x * 20.0f * sx + margin * sx + bounds.x + bounds.w - 20.0f * sx;
        corners[i].y = kGainTriangle[i].y * 20.0f * sy + margin * sy + bounds.y + centreOffset - 20.0f * sy -
                       2.0f * g * sy;
    }
    context->fillPolygon(corners, 3, nullptr);
}
