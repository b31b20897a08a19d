// The data graph's layers around its curves: below them the analyser's
// labels and dB grid, each curve's value scale, the frequency grid and the
// caption; above them the curve names, the meter line, the peak markers and
// the hover read-out box. Everything is recomputed at every draw. Grids are
// bounded by the width in device pixels whatever the block's axis values.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/Controls/graphs/OX_View_DataGraph.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_ShapeHexaRect.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Divisions per unit, finest first. drawCurveScale takes the first entry whose lines lie at least
// 20 units apart, so the descending order matters. With 200 units of height per value 1, 12 gives
// 16.7 and is refused, 6 gives 33.3 and is used.
const float kFrequencyDivisions[15] = {48, 42, 36, 24, 18, 12, 6, 3, 2, 1, 0.5f, 1.0f / 3, 1.0f / 6, 1.0f / 12,
                                       1.0f / 18};
const float kValueDivisions[15] = {100, 50, 40, 20, 10, 8, 5, 4, 2, 1, 0.5f, 0.25f, 0.2f, 0.125f, 0.1f};
const int32_t kCurveColours[4] = {OX_View_DataGraph::kValue, OX_View_DataGraph::kValue2, OX_View_DataGraph::kValue3,
                                  OX_View_DataGraph::kValue4};
// Bounds the decade walk in drawGrid: 28 steps reach 10000, and the other 22 add 10000 each, so
// the grid ends at 230000 at the latest.
constexpr int32_t kMaxLogGridSteps = 50;

float roundAway(float v) { return std::round(v); }

void line(OX_Context* c, float x1, float y1, float x2, float y2, float width = 1) {
    const vec2 p[2] = {{x1, y1}, {x2, y2}};
    c->strokePath(p, 2, false, width);
}

// What one curve scale's lines share.
struct ScaleState {
    // The fields are filled by position in drawCurveScale, so their order must not change. hi and
    // lo are fractions of the height counted from the bottom, and scale is device pixels per unit.
    OX_Context* context;
    OX_Rect r;
    float hi, lo;
    std::vector<vec2> clip;
    float scale;
    float fontSize;
    int32_t labelPosition;
};

// Shortens PQ to the part inside the clip outline, edge by edge.
void clipSegment(const std::vector<vec2>& outline, vec2& P, vec2& Q) {
    const size_t n = outline.size();
    for (size_t k = 0; k < n; ++k) {
        const vec2 A = outline[(k + n - 1) % n], B = outline[k];
        const vec2 d = Q - P, e = A - B;
        // D is the cross product of the two directions and is zero when they are parallel. N1 / D
        // is then the position along PQ and N2 / D the position along the edge, counted from B
        // towards A.
        const float D = d.x * e.y - d.y * e.x;
        const float N1 = e.x * (P.y - B.y) - e.y * (P.x - B.x);
        const float N2 = (P.y - B.y) * d.x - (P.x - B.x) * d.y;
        vec2 X;
        if (std::fabs(N1) < 0.00001f && std::fabs(N2) < 0.00001f && std::fabs(D) < 0.00001f) {
            X = (P + Q) * 0.5f;
        } else if (std::fabs(D) < 0.00001f) {
            // A parallel edge has no single crossing, and dividing by D would give useless
            // positions.
            continue;
        } else {
            const float t = N1 / D, u = N2 / D;
            // The lines may meet beyond the segment or beyond the edge; such a point is no real
            // crossing.
            if (t < 0 || t > 1 || u < 0 || u > 1) continue;
            X = P + d * t;
        }
        const float toP = std::hypot(X.x - P.x, X.y - P.y), toQ = std::hypot(X.x - Q.x, X.y - Q.y);
        if (toP > toQ)
            Q = X;
        else
            P = X;
    }
}

// y counts from the top of the bounds. value is the label to print; 0 marks the curve's base line,
// which is drawn unbroken and without text.
void drawScaleLine(ScaleState& s, float y, float width, float value) {
    const double h = s.r.h;
    // Keeps 4 units clear of the limits of the curve's band. With a height of 100, hi 1 and lo
    // 0.5, y must lie between 4 and 46. The negated test also turns away a NaN.
    if (!((1.0 - s.hi) * h <= static_cast<double>(y) - 4 && static_cast<double>(y) + 4 <= (1.0 - s.lo) * h)) return;
    vec2 P{s.r.x, s.r.y + y}, Q{s.r.x + s.r.w, s.r.y + y};
    clipSegment(s.clip, P, Q);
    // Moves the line to the middle of a device pixel so that it stays sharp: at scale 2, 10.3
    // becomes (21 + 0.5) / 2 = 10.75.
    const float Y = (std::floor(P.y * s.scale + 0.5f) + 0.5f) / s.scale;
    OX_Context* c = s.context;
    if (value == 0) {
        line(c, P.x, Y, Q.x, Y, width);
        return;
    }
    // Leaves a gap of 40 units for the label at the left, in the middle or at the right. For a
    // line from 0 to 200 with a centred label, g is 80 and the parts run from 0 to 80 and from 120
    // to 200.
    switch (s.labelPosition) {
        case 0: line(c, P.x + 40, Y, Q.x, Y, width); break;
        case 1: {
            const float g = (Q.x - P.x - 40) / 2;
            line(c, P.x, Y, P.x + g, Y, width);
            line(c, Q.x - g, Y, Q.x, Y, width);
            break;
        }
        default: line(c, P.x, Y, Q.x - 40, Y, width); break;
    }
    // The text box is 12 high and centred on the line. It is left out when its top falls outside
    // the bounds, although the line itself has been drawn.
    if (s.r.y <= P.y - 6 && P.y - 6 <= s.r.y + s.r.h) {
        char text[32];
        OX_STD::snprintf(text, sizeof text, "%f", static_cast<double>(value));
        c->setFontSize(s.fontSize);
        c->drawText(text, OX_Rect{P.x + 8, P.y - 6, s.r.w - 16, 12}, s.labelPosition, 0);
    }
}

}  // namespace

// Leaves an empty string for 0, negative values, NaN and anything from 20000 up. drawGrid takes
// the empty string as the sign to draw neither label nor line.
void OX_View_DataGraph::frequencyLabel(char out[16], float f) {
    out[0] = 0;
    if (f > 0 && f < 1000) {
        OX_STD::snprintf(out, 16, "%d", static_cast<int32_t>(f));
    } else if (f >= 1000 && f < 20000) {
        const int32_t k = static_cast<int32_t>(f / 1000);
        // The second number is the hundreds digit, cut and not rounded: 1540 gives 15400 - 10000 =
        // 5400, and 5400 / 1000 is 5, so "1.5k". 1960 gives "1.9k".
        OX_STD::snprintf(out, 16, "%d.%dk", k, static_cast<int32_t>(10 * f - 10000.0f * static_cast<float>(k)) / 1000);
    }
}

// The fraction is cut towards zero, but the sign is chosen from the uncut level: 4.5 gives "+4"
// and 0.5 gives "+0".
void OX_View_DataGraph::dbLabel(char out[16], float level) {
    const int32_t v = static_cast<int32_t>(level);
    OX_STD::snprintf(out, 16, level > 0 ? "+%d" : "%d", v);
}

// column and labelRow are relative to the top left of b. The text is centred on the column, and a
// line runs from the top of the graph down to it. The grid colour may remain set afterwards, so
// callers choose their own colour again before drawing.
void OX_View_DataGraph::drawFrequencyLabel(OX_Context* c, const char* text, const OX_Rect& b, int32_t column,
                                           int32_t labelRow) {
    const float fs = fontSize;
    const float tw = c->getTextWidth(std::string(text));
    if (OX_Colour* marks = getColour(kMarks)) c->setColour(marks);
    c->drawText(text, OX_Rect{b.x + static_cast<float>(column) - tw / 2, b.y + static_cast<float>(labelRow) - fs + 2, tw, fs},
                0, 0);
    if (OX_Colour* grid = getColour(kGrid)) c->setColour(grid);
    // The half unit centres the line on one column instead of letting it straddle two.
    const float lx = std::floor(static_cast<float>(column) + b.x + 0.5f) + 0.5f;
    // No line is drawn once the label reaches the top of the graph, as its length would be zero or
    // negative.
    if (b.y + static_cast<float>(labelRow) - fs > b.y) line(c, lx, b.y, lx, b.y + static_cast<float>(labelRow) - fs);
}

// The analyser part depends on the spectrum port and the marks colour, and everything after it on
// the value port. Colour and font size are state of the context, so each part sets the colour
// again before its own drawing.
void OX_View_DataGraph::drawGrid(OX_Context* c) {
    const OX_Rect b = bounds;
    const float fs = fontSize;
    OX_Colour* marks = getColour(kMarks);
    OX_Colour* grid = getColour(kGrid);
    if (marks && getParamInfo(kPortSpectrum)) {
        c->setFontSize(fs);
        if (labelCount >= 1) {
            const int32_t ly = static_cast<int32_t>(b.h - std::trunc(fs * 0.5f));
            // The count is held below kLabelSlots, so a large labelCount cannot lead past the
            // label arrays.
            for (int32_t i = 0; i < std::min(labelCount, kLabelSlots - 1); ++i) {
                c->setColour(marks);
                char text[16];
                frequencyLabel(text, labelFrequency[i]);
                if (text[0]) drawFrequencyLabel(c, text, b, labelColumn[i], ly);
            }
        }
        // Without a positive range, 48 is used: the levels then run from +24 down to -24 in steps
        // of 6.
        const float range = rangeDb > 0 ? rangeDb : 48.0f;
        const float step = range / 8;
        float levels[9];
        char texts[9][16];
        float tw = 1;
        levels[0] = range / 2;
        for (int32_t k = 0; k < 9; ++k) {
            if (k > 0) levels[k] = levels[k - 1] - step;
            dbLabel(texts[k], levels[k]);
            // The widest of the nine texts sets one common width, so all level labels share a
            // column at the right edge. The ninth level is measured here but not drawn below.
            tw = std::max(tw, c->getTextWidth(std::string(texts[k])));
        }
        const float lx = static_cast<float>(static_cast<int32_t>(b.x + b.w)) - tw - 2;
        int32_t lastBottom = 0;
        for (int32_t k = 0; k < 8; ++k) {
            if (grid) c->setColour(grid);
            // Level 0 lies in the middle of the height less 9 units. With b.h 209, range 48 and
            // b.y 0, level 0 falls at 100, +24 at 0 and -18 at 175.
            const float y = roundAway(roundAway((b.h - 9) / 2) - levels[k] * (b.h - 9) / range + b.y);
            line(c, b.x + 2, y, b.x + b.w - 2, y);
            c->setColour(marks);
            if (y > static_cast<float>(lastBottom)) {
                lastBottom = static_cast<int32_t>(y + fs);
                c->drawText(texts[k], OX_Rect{lx, y, tw, fs}, 2, 0);
            }
        }
    }
    // Without the value port, the frequency grid and the caption are left out too, not just the
    // curve scales.
    if (!getParamInfo(kPortValue)) return;

    // Runs downwards so that the scale of a lower numbered curve is drawn later and lies on top.
    for (int32_t curve = std::min(numCurves, kMaxCurves) - 1; curve >= 0; --curve) {
        if (OX_Colour* colour = getColour(kCurveColours[curve])) c->setColour(colour);
        if (pathCount[curve] < 2) continue;
        float lo = 0, hi = 1;
        bool shown = true;
        for (int32_t d = 0; d < kMaxCurves; ++d) {
            if (d == curve || pathCount[d] < 2) continue;
            // Each scale is held to the band halfway to the neighbouring curves. With offsets 0.25
            // and 0.75, the first curve gets 0 to 0.5 and the second 0.5 to 1.
            const float middle = (curveOffset[curve] + curveOffset[d]) / 2;
            if (curveOffset[d] > curveOffset[curve]) hi = std::min(hi, middle);
            if (curveOffset[d] < curveOffset[curve]) lo = std::max(lo, middle);
            // Curves on the same base line would print their scales over each other, so the one
            // with the lowest number draws for them.
            if (curveOffset[d] == curveOffset[curve] && d < curve) shown = false;
        }
        if (shown && curveNames[curve][0]) drawCurveScale(c, curve, hi, lo);
    }

    // The curve scales above may have changed the colour, so it must be set again for the
    // frequency grid.
    if (marks)
        c->setColour(marks);
    else
        c->setColourRGBA(1, 1, 1, 0.25f);
    // On a logarithmic axis the first value is the upper frequency and the second the lower. On a
    // linear one the first is the line spacing as a fraction of the width, and the second shifts
    // the lines, counted in spacings.
    if (axisValues[0] > 0) {
        if (logFrequencyAxis) {
            const float fMax = axisValues[0], fMin = axisValues[1];
            // A lower limit of 0 or below has no logarithm: no grid.
            if (fMin > 0 && fMax > fMin && std::isfinite(fMax)) {
                const double octaves = (std::log(static_cast<double>(fMax)) - std::log(static_cast<double>(fMin))) /
                                       std::log(2.0);
                float f = 0;
                for (int32_t step = 0; step < kMaxLogGridSteps; ++step) {
                    // The step follows the decade: tens up to 100, hundreds up to 1000, thousands
                    // up to 10000, then ten thousands.
                    f += f < 100 ? 10.0f : f < 1000 ? 100.0f : f < 10000 ? 1000.0f : 10000.0f;
                    if (f < fMin) continue;
                    if (f > fMax) break;
                    // The share of octaves above the lower limit is the share of the width: from
                    // 20 to 20480 there are 10 octaves, so 40 lies at 0.1.
                    const float term = static_cast<float>(std::log2(static_cast<double>(f) / fMin) / octaves);
                    const float X = static_cast<float>(b.x + static_cast<double>(b.w) * term);
                    // The first 50 units get no line and the last 100 no label, because the label
                    // box is 100 wide and would run over the right edge.
                    if (b.x + 50 <= X && X < b.x + b.w) line(c, X, b.y, X, b.y + b.h);
                    if (b.x <= X && X < b.x + b.w - 100) {
                        char text[16];
                        const int32_t whole = static_cast<int32_t>(f);
                        // From 1000 on the grid frequencies are whole thousands, so the integer
                        // division loses nothing.
                        if (whole > 999)
                            OX_STD::snprintf(text, sizeof text, "%dk", whole / 1000);
                        else
                            OX_STD::snprintf(text, sizeof text, "%d", whole);
                        c->drawText(text, OX_Rect{X + 5, b.y + b.h - 20, 100, 20}, 0, 1);
                    }
                }
            }
        } else {
            const float s = c->getScale() > 0 ? c->getScale() : 1.0f;
            // At least one device pixel between lines, and no more lines
            // than the width has pixels.
            const float step = std::max(axisValues[0] * b.w, 1.0f / s);
            float pos = b.x + (axisValues[1] - 2) * step;
            if (std::isfinite(pos) && std::isfinite(step)) {
                // Jumps over the lines left of the graph, which would otherwise use up maxLines.
                // With step 10, b.x 0 and pos -95, nine steps are added and the loop starts at -5.
                if (pos < b.x - step) pos += std::ceil((b.x - step - pos) / step) * step;
                // The extra three cover the start up to one step left of the graph and the
                // rounding: 300 units at scale 2 allow 603 lines.
                const int32_t maxLines = static_cast<int32_t>(b.w * s) + 3;
                for (int32_t n = 0; pos <= b.x + b.w && n < maxLines; ++n, pos += step) {
                    const float X = (std::floor(pos * s + 0.5f) + 0.5f) / s;
                    if (X >= b.x) line(c, X, b.y, X, b.y + b.h);
                }
            }
        }
    }
    if (graphCaption[0]) {
        c->setFontSize(12);
        c->drawText(graphCaption, b, 0, 2);
    }
}

// Mode 1 draws the base line, mode 2 adds lines at 1, 0.5, -0.5 and -1, and from 3 on the spacing
// comes from a table. A frequency axis forces mode 3 over the full height, whatever band drawGrid
// passed. A negative offset means no scale.
void OX_View_DataGraph::drawCurveScale(OX_Context* c, int32_t curve, float hi, float lo) {
    int32_t mode = gridYLevel;
    if (frequencyAxis) {
        mode = 3;
        lo = 0;
        hi = 1;
    }
    if (mode <= 0 || curveOffset[curve] < 0) return;
    ScaleState s{c, bounds, hi, lo, {}, c->getScale() > 0 ? c->getScale() : 1.0f, fontSize, labelPosition};
    if (OX_Colour* colour = getColour(kCurveColours[curve])) c->setColour(colour);
    if (hexagonClip > 0)
        OX_ShapeHexaRect::buildPath(s.clip, s.r, hexagonClip);
    else
        appendRectPath(s.clip, s.r);
    const float y0 = (1 - curveOffset[curve]) * s.r.h;
    drawScaleLine(s, y0, 0.5f, 0);
    // Height of a value step of 1: bounds 200 high and a curve scale of 0.25 give 50 units.
    const float u = s.r.h * curveScale[curve];
    if (mode == 2) {
        drawScaleLine(s, y0 - u, 0.5f, 1);
        drawScaleLine(s, y0 + u, 0.5f, -1);
        drawScaleLine(s, y0 - u / 2, 0.25f, 0.5f);
        drawScaleLine(s, y0 + u / 2, 0.25f, -0.5f);
        return;
    }
    if (mode < 3) return;
    const float* table = frequencyAxis ? kFrequencyDivisions : kValueDivisions;
    int32_t t = 0;
    while (t < 15 && !(u / table[t] >= 20)) ++t;
    // A zero, negative or NaN height per value fits no entry and ends here. Past this point d is
    // at least 20, so both loops below move on at every turn.
    if (t == 15) return;
    const float d = u / table[t];
    float y = y0 - d;
    // k counts lines from the base line, and k divided by the divisions per unit is the label:
    // with 4 divisions the third line upwards reads 0.75.
    for (int32_t k = 1; y > 0; ++k, y -= d) drawScaleLine(s, y, 0.25f, static_cast<float>(k) / table[t]);
    y = y0 + d;
    for (int32_t k = 1; y < s.r.h; ++k, y += d) drawScaleLine(s, y, 0.25f, -static_cast<float>(k) / table[t]);
}

// Turns a marker of frequency and value into a point on the graph. On failure the point stays at
// (-1, -1) and the result is false. snapPeakMarkers holds the inverse of the vertical formula, so
// the two must change together.
bool OX_View_DataGraph::markerPosition(int32_t curve, vec2 marker, vec2* out) {
    *out = {-1, -1};
    if (!getParamInfo(kPortValue) || !frequencyAxis || curve < 0 || curve >= kMaxCurves) return false;
    const double fMin = axisValues[1], fMax = axisValues[0];
    const double f = marker.x;
    // Written with negations so that a NaN frequency or limit fails. The lower limit must be above
    // 0 for the logarithm and the range must not be empty, or the division below would fail.
    if (!(f >= fMin && f <= fMax) || !(fMin > 0) || !(fMax > fMin)) return false;
    const OX_Rect r = bounds;
    // Equal ratios take equal widths: between 20 and 2000, a marker at 200 lies at half the width.
    const double px = r.x + r.w * std::log(f / fMin) / std::log(fMax / fMin);
    const double py = r.y + (1.0 - curveOffset[curve]) * r.h - static_cast<double>(marker.y) * curveScale[curve] * r.h;
    if (!std::isfinite(px) || !std::isfinite(py)) return false;
    *out = {static_cast<float>(px), static_cast<float>(py)};
    return true;
}

void OX_View_DataGraph::drawGraphOverlays(OX_Context* c) {
    const OX_Rect b = bounds;
    if (getParamInfo(kPortValue)) {
        OX_Rect placed[kMaxCurves];
        int32_t placedCount = 0;
        for (int32_t i = 0; i < kMaxCurves; ++i) {
            if (OX_Colour* colour = getColour(kCurveColours[i])) c->setColour(colour);
            if (pathCount[i] < 2 || !curveNames[i][0]) continue;
            // The name stands just above its curve's base line: with offset 0.5, height 200 and
            // b.y 0, the base is at 100 and the box covers 84 to 96.
            OX_Rect r{b.x + 20, (1 - curveOffset[i]) * b.h - 16 + b.y, b.w - 40, 12};
            for (int32_t j = 0; j < placedCount; ++j) {
                const OX_Rect& o = placed[j];
                // Each name already placed that the box touches pushes it down by 20. Three curves
                // with offset 0.5 in a graph 200 high get their names at 84, 104 and 124.
                if (r.x <= o.x + o.w && o.x <= r.x + r.w && r.y <= o.y + o.h && o.y <= r.y + r.h) r.y += 20;
            }
            placed[placedCount++] = r;
            c->setFontSize(fontSize);
            c->drawText(curveNames[i], r, labelPosition, 0);
        }
    }
    if (getParamInfo(kPortMeterOn)) {
        const float X = b.x + b.w * meterOn;
        if (OX_Colour* marks = getColour(kMarks))
            c->setColour(marks);
        else
            c->setColourRGBA(1, 1, 1, 0.3f);
        line(c, X, b.y, X, b.y + b.h);
    }
    for (int32_t i = 0; i < kMaxCurves; ++i) {
        if (peakMarkers[i].empty()) continue;
        c->setColourRGBA(1, 0, 1, 0.3f);
        for (const vec2& marker : peakMarkers[i]) {
            vec2 at;
            // Markers outside the frequency range, and all of them when there is no frequency
            // axis, have no position and get no circle.
            if (markerPosition(i, marker, &at)) c->strokeCircle(at, 5, 2);
        }
    }
    // A negative coordinate means that nothing is hovered.
    if (hoverPoint.x >= 0 && hoverPoint.y >= 0) {
        hoverCallout.anchor = hoverPoint;
        drawHoverCallout(c, b);
    }
}

void OX_View_DataGraph::drawHoverCallout(OX_Context* c, const OX_Rect& b) {
    c->setFontSize(10);
    const vec2 A = hoverCallout.anchor;
    if (A.x < 0 || A.y < 0) return;
    const char* texts[4] = {hoverCallout.hoverFrequencyText, hoverCallout.hoverMaxText, hoverCallout.hoverLevelText,
                            hoverCallout.hoverMaxLevelText};
    int32_t n = 0;
    float tw = 0;
    for (const char* t : texts) {
        // An empty text takes no row. The drawing loop at the end must skip the same texts, or the
        // rows would not fit the counted height.
        if (!t[0]) continue;
        ++n;
        tw = std::max(tw, c->getTextWidth(std::string(t)));
    }
    if (n == 0) return;
    const vec2 C{b.x + b.w / 2, b.y + b.h / 2};
    // Sized for the widest text and 12 units a row, with 10 of padding all round: two rows with 60
    // as the widest give 80 by 44. The box starts centred on the graph and is shifted below.
    OX_Rect box{static_cast<float>(std::floor(static_cast<double>(C.x) - tw / 2 - 10)),
                static_cast<float>(std::floor(static_cast<double>(C.y) - 6.0 * n - 10)), std::ceil(tw + 20),
                std::ceil(12.0f * static_cast<float>(n) + 20)};
    // Half the box's diagonal plus 20. At that distance from the anchor the box clears the hovered
    // point by about 20 in any direction.
    const float rho = std::hypot(C.x - box.x, C.y - box.y) + 20;
    const float distance = std::hypot(C.x - A.x, C.y - A.y);
    // The box moves from the point towards the middle of the graph, which keeps it inwards. A
    // point exactly in the middle has no such direction and sends the box to the right.
    const vec2 dir = distance > 0 ? vec2{(C.x - A.x) / distance, (C.y - A.y) / distance} : vec2{1, 0};
    box.x += std::floor(A.x + rho * dir.x - C.x);
    box.y += std::floor(A.y + rho * dir.y - C.y);
    hoverCallout.box = box;
    c->setColourRGBA(0, 0, 0, 0.5f);
    c->fillRect(box);
    c->setColourRGBA(1, 1, 1, 0.5f);
    c->strokeRect(box, 1);
    // The connecting line starts at whichever corner or edge middle lies nearest to the hovered
    // point.
    const vec2 candidates[8] = {{box.x, box.y},
                                {box.x + box.w, box.y},
                                {box.x, box.y + box.h},
                                {box.x + box.w, box.y + box.h},
                                {box.x + box.w / 2, box.y},
                                {box.x, box.y + box.h / 2},
                                {box.x + box.w / 2, box.y + box.h},
                                {box.x + box.w, box.y + box.h / 2}};
    vec2 pointer = candidates[0];
    float best = 1000;
    for (const vec2& p : candidates) {
        const float d = std::hypot(p.x - A.x, p.y - A.y);
        if (d < best) {
            best = d;
            pointer = p;
        }
    }
    line(c, pointer.x, pointer.y, A.x, A.y);
    OX_Rect row{box.x + 10, box.y + 10, box.w - 20, 12};
    for (const char* t : texts) {
        if (!t[0]) continue;
        c->drawText(t, row, 0, 0);
        row.y += 12;
    }
}

// Pulls each peak marker vertically onto its curve and keeps its frequency. It reads curvePoints,
// so the paths have to be calculated first.
void OX_View_DataGraph::snapPeakMarkers() {
    if (!getParamInfo(kPortValue) || !frequencyAxis) return;
    // A marker of (-1, -1) stands for an unused entry and is dropped.
    for (auto& list : peakMarkers)
        list.erase(std::remove_if(list.begin(), list.end(), [](vec2 m) { return m.x == -1 && m.y == -1; }),
                   list.end());
    const OX_Rect r = bounds;
    for (int32_t i = 0; i < kMaxCurves; ++i) {
        const std::vector<vec2>& cp = curvePoints[i];
        if (cp.size() < 3) continue;
        for (vec2& marker : peakMarkers[i]) {
            vec2 at;
            if (!markerPosition(i, marker, &at)) continue;
            for (size_t j = 1; j < cp.size(); ++j) {
                // The half-open range gives an x on a shared point to one segment, and it
                // guarantees that the divisor in the next step is above zero.
                if (!(cp[j - 1].x <= at.x && at.x < cp[j].x)) continue;
                const float t = (at.x - cp[j - 1].x) / (cp[j].x - cp[j - 1].x);
                const float y = cp[j - 1].y + t * (cp[j].y - cp[j - 1].y);
                // Differences of up to 2 units are left alone, so a marker already in place causes
                // no further redraw.
                if (std::fabs(at.y - y) > 2) {
                    // Solves the formula of markerPosition for the value. With height 200, offset
                    // 0.5, scale 0.5 and r.y 0, a curve at y 50 gives (50 - 100) * (-1 / 100) =
                    // 0.5.
                    marker.y = (y - (r.y + (1 - curveOffset[i]) * r.h)) * (-1 / (curveScale[i] * r.h));
                    redraw();
                }
            }
        }
    }
}
