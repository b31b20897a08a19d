// The generic EQ's band shapes: curves morphed between the frames of the
// skin's band-shape graphics, fitted to a band's frequency and gain, and the
// analytic shapes drawn when a source has no frames.
#include <algorithm>
#include <cmath>

#include "OX_View/Controls/eq/OX_View_GenericEQ_View.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Shared by all views of the process and null until set. While it is null, loadBandShapes rejects
// each frame, and makeSpline tries to load again on its next call.
OX_View_GenericEQ_View::FrameReader gFrameReader = nullptr;

constexpr float kPi = 3.14159265358979f;

// The sine by its ninth-order Taylor polynomial; the shapes only pass
// angles within -pi/2..pi/2.
float taylorSin(float a) {
    // Evaluated in powers of a squared, which saves separate power calls. At pi/2, the end of the
    // range used, the error is about 0.000004.
    const float a2 = a * a;
    return a * (1.0f + a2 * (-1.0f / 6.0f + a2 * (1.0f / 120.0f + a2 * (-1.0f / 5040.0f + a2 * (1.0f / 362880.0f)))));
}

// (1 - cos(angle)) / 2 for angles 0..pi.
float raisedCosine(float angle) { return 0.5f + 0.5f * taylorSin(angle - kPi / 2.0f); }

// The upper limit is count itself, one past the last column. The result is therefore meant as a
// loop bound, not as an index.
int32_t clampColumn(int32_t v, int32_t count) { return std::clamp(v, 0, count); }

// Which kinds are mirrored, gain-dependent, and how tall a floor they have.
struct KindTraits {
    // The graphics slot, counted from 1; its store is stores[source - 1].
    int32_t source;
    // Lets a low shelf or low pass reuse the drawing of its high counterpart, flipped left to
    // right.
    bool mirrored;
    // When true, the gain sets the height of the curve. When false, the height is fixed and the
    // gain shifts the curve up or down.
    bool gainDependent;
    // In pixels before scaling by sy. makeSpline reads it just for the kinds that do not depend on
    // gain.
    float floorHeight;
};
// Indexed by the band kind, so the rows must stay in the order of the kind values 0 to 5.
const KindTraits kKindTraits[6] = {
    {OX_View_GenericEQ_View::kPeaking, false, true, 120},          // peak
    {OX_View_GenericEQ_View::kBandpassSource, false, false, 120},  // band pass
    {OX_View_GenericEQ_View::kShelving, true, true, 120},          // low shelf
    {OX_View_GenericEQ_View::kHighpassSource, true, false, 240},   // low pass
    {OX_View_GenericEQ_View::kShelving, false, true, 120},         // high shelf
    {OX_View_GenericEQ_View::kHighpassSource, false, false, 240},  // high pass
};

// Needs at least one point. It looks at all of them, so the last point need not be the rightmost.
float largestX(const UnoSpline::Array& a) {
    float m = a.points[0].XY.x;
    for (int32_t i = 1; i < a.pointsInUse(); ++i) m = std::max(m, a.points[i].XY.x);
    return m;
}

}  // namespace

void OX_View_GenericEQ_View::setFrameReader(FrameReader reader) { gFrameReader = reader; }
OX_View_GenericEQ_View::FrameReader OX_View_GenericEQ_View::getFrameReader() { return gFrameReader; }

// Picks the two frames that surround a Q value and how far to morph between them. With 5 frames, Q
// 60 gives position 2.4: frames 2 and 3, fraction 0.4. Q 100 gives frame 4 twice and fraction 0,
// so no index passes the end. The count should be at least 1, which makeSpline checks first.
void OX_View_GenericEQ_View::framePair(int32_t count, float qValue, int32_t* first, int32_t* second,
                                       float* fraction) {
    const float pos = std::clamp(qValue, 0.0f, 100.0f) * static_cast<float>(count - 1) / 100.0f;
    const auto i0 = std::clamp(static_cast<int32_t>(pos), 0, std::max(count - 1, 0));
    *first = i0;
    *second = pos < static_cast<float>(count - 1) ? std::min(i0 + 1, count - 1) : i0;
    *fraction = pos - static_cast<float>(i0);
}

// ---------------------------------------------------------------------------
// Loading

void OX_View_GenericEQ_View::loadBandShapes() {
    // Empties all sources, so one whose graphic is absent or has no frames does not keep its old
    // shapes.
    for (ShapeStore& s : stores) s = ShapeStore{};
    for (int32_t slot = kPeaking; slot <= kHighpassSource; ++slot) {
        // The cast gives null both for an empty slot and for a graphic without frames, and either
        // is skipped.
        auto* multi = dynamic_cast<OX_MultiFrameGraphic*>(graphics ? graphics[slot] : nullptr);
        if (!multi) continue;
        std::vector<UnoSpline::Array> curves;
        for (int32_t j = 0; j < multi->getFrameCount(); ++j) {
            OX_Graphic* frame = multi->getFrame(j);
            UnoSpline::Array curve;
            if (!frame || !gFrameReader || !gFrameReader(frame, curve)) {
                // Also reached when the frame is null or no reader is set. The remaining frames
                // close up, so the Q range is spread over those that could be read.
                OX_STD::print("not a SVG: %s frame %d", multi->getName(), j);
                continue;
            }
            curves.push_back(curve);
        }
        setSourceFrames(slot, std::move(curves));
    }
}

// Turns raw curves into the store of one source: each is widened, its edge and peak levels are
// measured, and unusable ones are dropped. Frames and levels must keep the same index, because
// makeSpline looks them up together.
void OX_View_GenericEQ_View::setSourceFrames(int32_t source, std::vector<UnoSpline::Array> curves) {
    if (source < kPeaking || source > kHighpassSource) return;
    ShapeStore& store = stores[source - 1];
    // Cleared before any check, so a set without usable frames leaves the source empty.
    store = ShapeStore{};
    for (size_t j = 0; j < curves.size(); ++j) {
        UnoSpline::Array& c = curves[j];
        // Frames come from skins: numbers that are no numbers are replaced
        // before anything measures the frame.
        if (!UnoSpline::sanitize(c)) continue;
        const int32_t n = c.pointsInUse();
        // The levels read the first, middle and last points: fewer than
        // three points make no band shape.
        if (n < 3) {
            OX_STD::print("band shape %d frame %d dropped: %d points", source, static_cast<int32_t>(j), n);
            continue;
        }
        // Half the width is added on each side, so a curve from 0 to 100 then runs from -50 to
        // 150. makeSpline fits this double width to twice the visible range, which keeps the view
        // covered wherever the band stands.
        const float half = (largestX(c) - c.points[0].XY.x) / 2.0f;
        UnoSpline::Point last = c.points[n - 1];
        last.XY.x += half;
        c.insertPoint(last, -1);
        if (source == kHighpassSource) {
            // Here the first point itself is moved out, which stretches the first segment instead
            // of adding a level one before it.
            c.points[0].XY.x -= half;
        } else {
            UnoSpline::Point first = c.points[0];
            first.XY.x -= half;
            c.insertPoint(first, -1);
        }
        // Can lower the number of points, which is why the counts are read again below.
        c.mergeCoincidentPoints();
        store.frames.push_back(c);
    }
    if (store.frames.empty()) return;

    std::vector<UnoSpline::Array> kept;
    // Adds to all three lists or to none, which keeps their indexes equal. It copies the frame, so
    // changes to the frame must be made before the call.
    auto keep = [&](UnoSpline::Array& frame, float edge, float peak, int32_t j) {
        // The fit divides by the level difference: a flat frame would fill
        // the band with infinities.
        if (!(std::isfinite(edge) && std::isfinite(peak)) || edge == peak) {
            OX_STD::print("band shape %d frame %d dropped: flat levels", source, j);
            return;
        }
        kept.push_back(frame);
        store.edgeLevel.push_back(edge);
        store.peakLevel.push_back(peak);
    };
    if (source == kPeaking || source == kShelving) {
        for (size_t j = 0; j < store.frames.size(); ++j) {
            UnoSpline::Array& f = store.frames[j];
            const int32_t n = f.pointsInUse();
            // The edge is the first point's height. The peak is the middle point for a peaking
            // curve and the last point for a shelf, where the curve ends on its plateau.
            keep(f, f.points[0].XY.y, source == kPeaking ? f.points[n / 2].XY.y : f.points[n - 1].XY.y,
                 static_cast<int32_t>(j));
        }
    } else {
        // A copy, because the loop below rewrites frame 0 while F is still being read.
        UnoSpline::Array F = store.frames[0];
        const int32_t nF = F.pointsInUse();
        // The earlier test for three points ran before coincident points were merged, so it is
        // repeated here.
        if (nF < 3) {
            store = ShapeStore{};
            return;
        }
        F.points[1].OV = {0, 0};
        const UnoSpline::Point p0 = F.points[0], p1 = F.points[1], p2 = F.points[2];
        const float xm = (p1.XY.x + p2.XY.x) / 2.0f;
        // Points 1 and 2 share one x in this case, and the divisions by xm - p1.XY.x below would
        // be by zero.
        if (xm == p1.XY.x) {
            OX_STD::print("band shape %d dropped: its first frame has no width", source);
            store = ShapeStore{};
            return;
        }
        const float ym = F.evaluate(true, xm);
        // The slope between p1 and the curve at xm, multiplied by the distance from p0 to xm. With
        // p0 at x -50, p1 at (0, 100), xm 10 and ym 80 this is 20 * 60 / 10 = 120. All frames of
        // the source get it as their starting height.
        const float y0 = (p1.XY.y - ym) * (xm - p0.XY.x) / (xm - p1.XY.x);
        for (size_t j = 0; j < store.frames.size(); ++j) {
            UnoSpline::Array& f = store.frames[j];
            const int32_t n = f.pointsInUse();
            if (source == kBandpassSource) {
                // The frame takes F's edge points: it must have as many.
                if (n < nF) {
                    OX_STD::print("band shape %d frame %d dropped: %d points, the first has %d", source,
                                  static_cast<int32_t>(j), n, nF);
                    continue;
                }
                // Both levels come from F, so all band-pass frames of a source share the same
                // pair.
                const float edge = (ym - p1.XY.y) * (F.points[nF / 2].XY.x - p1.XY.x) / (xm - p1.XY.x);
                const float peak = F.points[nF / 2].XY.y;
                f.points[0].XY = {p0.XY.x, y0};
                f.points[1] = F.points[1];
                // Indexed by the first frame's count, which is why shorter frames were dropped
                // above.
                f.points[nF - 2] = F.points[nF - 2];
                f.points[nF - 2].IV = {1, 1};
                f.points[nF - 1].XY = {F.points[nF - 1].XY.x, y0};
                keep(f, edge, peak, static_cast<int32_t>(j));
            } else {
                // The high pass reads its levels from each frame: the edge from the last point and
                // the peak from the middle one.
                const float edge = f.points[n - 1].XY.y;
                const float peak = f.points[n / 2].XY.y;
                f.points[0].XY = {p0.XY.x, y0};
                f.points[0].OV = {0, 0};
                f.points[1].IV = {0, 0};
                keep(f, edge, peak, static_cast<int32_t>(j));
            }
        }
    }
    store.frames = std::move(kept);
}

// ---------------------------------------------------------------------------
// One band's curve

bool OX_View_GenericEQ_View::makeSpline(int32_t band, bool meter) {
    // A band outside 0 to 5 becomes kind -1 and is reported below, instead of reading past
    // bandKinds.
    const int32_t kind = band >= 0 && band < 6 ? bandKinds[band] : -1;
    if (kind < 0 || kind > 5) {
        OX_STD::print("ALERT! No source for Filtertype in OX_View_GenericEQ_View::makeSpline - band: %d, filterTypes: %d",
                      band, kind);
        return false;
    }
    const float f = meter ? freqM[band] : freq[band];
    const float g = meter ? gainM[band] : gain[band];
    const float qv = meter ? qM[band] : q[band];
    const KindTraits& traits = kKindTraits[kind];
    ShapeStore& store = stores[traits.source - 1];
    // Loads on first use, and again on each call while this source is empty. Loading resets every
    // source, so curves given through setSourceFrames to the others are replaced as well.
    if (store.frames.empty()) loadBandShapes();
    if (store.frames.empty()) return false;

    const auto N = static_cast<int32_t>(store.frames.size());
    int32_t i0 = 0, i1 = 0;
    float frac = 0;
    framePair(N, qv, &i0, &i1, &frac);
    // The order matters: set the two curves, match them, then morph into work. The bounds are
    // measured after that, so they belong to the morphed curve.
    morphData->setCurves(store.frames[static_cast<size_t>(i0)], store.frames[static_cast<size_t>(i1)]);
    morph->createMatches();
    morph->morph(*work, morph->morphProgress(frac));
    if (traits.mirrored) work->mirrorX();

    // The levels are blended by the same fraction as the frames, since the fit below places the
    // curve by its edge level a and peak level c.
    const float a = store.edgeLevel[static_cast<size_t>(i0)] +
                    (store.edgeLevel[static_cast<size_t>(i1)] - store.edgeLevel[static_cast<size_t>(i0)]) * frac;
    const float c = store.peakLevel[static_cast<size_t>(i0)] +
                    (store.peakLevel[static_cast<size_t>(i1)] - store.peakLevel[static_cast<size_t>(i0)]) * frac;
    OX_Rect box;
    work->getBoundsInto(box);
    const float t = box.y, hb = box.h, b = box.y + box.h;
    const float cy = centreY();
    // The box is twice the visible 200 * sx wide, and its centre falls on the band's frequency. At
    // f 50 it runs from 100 * sx left of left() to 300 * sx right of it, with its centre at left()
    // + 100 * sx.
    OX_Rect target{left() + (f - 100.0f) * 2.0f * sx, 0, 400.0f * sx, 0};
    if (traits.gainDependent && g < 0) {
        // A cut hangs below the centre line. With -6 dB and sy 1, D is 12; if the curve's bottom
        // is also its peak level, r is 1 and the box runs from cy to cy + 12.
        const float D = -2.0f * g * sy;
        const float r = (b - a) / (c - a);
        target.h = D * r * r;
        target.y = cy + D * r - D * r * r;
    } else if (traits.gainDependent) {
        // A boost is the same drawing turned upside down. With a 0, b and c 100, hb 100 and 6 dB
        // at sy 1, the box is 12 high and starts at cy - 12. The levels were measured before the
        // flip, and the formulas count on that.
        work->invertY();
        const float D = 2.0f * g * sy;
        target.h = D * hb / (c - a);
        target.y = cy - D * (b - a) / (c - a);
    } else {
        work->invertY();
        const float H = traits.floorHeight * sy;
        // Scales the part between the top and the edge level to H, and whatever lies beyond the
        // edge level grows in proportion. With a 100, t 0, hb 120 and H 120 the height is 144, and
        // the extra 24 stand above the gain line as resonance. An edge level equal to the top
        // gives height 0 instead of a division by zero.
        target.h = a != t ? H * hb / (a - t) : 0.0f;
        target.y = cy - 2.0f * g * sy - (target.h - H);
    }
    work->fitToRect(target);
    work->sortByX(1);
    // Cuts off the widened parts outside the view, after the points have been put in order of x.
    work->splitAtRange(left(), left() + 200.0f * sx);
    return true;
}

// ---------------------------------------------------------------------------
// Analytic shapes: each adds to the y of `count` columns (y grows downward,
// so subtracting raises the curve).

void OX_View_GenericEQ_View::addAnalyticBandShape(vec2* points, int32_t count, int32_t kind, float position,
                                                  float gainPixels, float qValue) {
    // An unknown kind leaves the points as they are.
    switch (kind) {
        case kPeak: return addPeakShape(points, count, position, gainPixels, qValue);
        case kBandPass: return addBandPassShape(points, count, position, gainPixels, qValue);
        case kLowShelf: return addLowShelfShape(points, count, position, gainPixels, qValue);
        case kLowPass: return addLowPassShape(points, count, position, gainPixels, qValue);
        case kHighShelf: return addHighShelfShape(points, count, position, gainPixels, qValue);
        case kHighPass: return addHighPassShape(points, count, position, gainPixels, qValue);
        default: return;
    }
}

void OX_View_GenericEQ_View::addPeakShape(vec2* points, int32_t count, float position, float g, float qValue) {
    // Q 0 to 100 makes w run from 1 to 7, which narrows the bump. With 100 columns, sx 1 and Q 0,
    // half is 50 and k is 0.02, so m falls from 1 at the centre to 0 at the foot.
    const float w = qValue * 0.06f + 1.0f;
    const auto half = static_cast<int32_t>(0.5f * static_cast<float>(count) / w);
    const float k = 0.02f * w / sx;
    const int32_t s = clampColumn(static_cast<int32_t>(position), count);
    float m = 1.0f;
    for (int32_t i = s; i < std::min(count, s + half); ++i, m -= k) points[i].y -= raisedCosine(kPi * m * m) * g * sy;
    // When the left foot lies before column 0, m starts at the value it would have reached there.
    // With half 50, s 20 and k 0.02 that is 0.6, so the cut-off side still meets the centre at
    // full height.
    m = s - half < 0 ? k * static_cast<float>(half - s) : 0.0f;
    for (int32_t i = std::max(0, s - half); i < s; ++i, m += k) points[i].y -= raisedCosine(kPi * m * m) * g * sy;
}

void OX_View_GenericEQ_View::addLowShelfShape(vec2* points, int32_t count, float position, float g, float qValue) {
    // Falls from 1 at Q 0 to 1/6 at Q 100 and so steepens the slope. With 100 columns, position 50
    // and Q 100, the plateau ends at column 42 and the slope takes 18 columns.
    const float u = 1.0f / (5.0f * (qValue * 0.01f) * (qValue * 0.01f) + 1.0f);
    const int32_t e = clampColumn(static_cast<int32_t>(-0.15f * static_cast<float>(count) * u + position - 5.0f), count);
    const auto wt = static_cast<int32_t>(0.8f * static_cast<float>(count) * u + 5.0f);
    for (int32_t i = 0; i < e; ++i) points[i].y -= g * sy;
    float o = 1.0f;
    // As o goes from 1 to 0 the angle goes from pi to 0, so the slope begins at the plateau's full
    // gain and fades to nothing. For Q within 0 to 100, wt is at least 5, so the step does not
    // divide by zero.
    for (int32_t i = e; i < std::min(count, e + wt); ++i, o -= 1.0f / static_cast<float>(wt))
        points[i].y -= raisedCosine((o * o + 2.0f * o) * kPi / 3.0f) * g * sy;
}

void OX_View_GenericEQ_View::addHighShelfShape(vec2* points, int32_t count, float position, float g, float qValue) {
    const float u = 1.0f / (5.0f * (qValue * 0.01f) * (qValue * 0.01f) + 1.0f);
    // The low shelf seen from the right: e counts plateau columns back from the last one. With 100
    // columns, position 50 and Q 100, e is 43, so the plateau covers columns 57 to 99 and the
    // slope starts at 56.
    const int32_t e =
        std::max(0, count - std::max(0, static_cast<int32_t>(0.15f * static_cast<float>(count) * u + position + 5.0f)));
    const auto wt = static_cast<int32_t>(0.8f * static_cast<float>(count) * u + 5.0f);
    for (int32_t j = 0; j < std::min(e, count); ++j) points[count - 1 - j].y -= g * sy;
    float o = 1.0f;
    const int32_t run = std::min(count, e + wt) - e;
    for (int32_t j = 0; j < run; ++j, o -= 1.0f / static_cast<float>(wt)) {
        const int32_t i = count - 1 - e - j;
        if (i < 0) break;
        points[i].y -= raisedCosine((o * o + 2.0f * o) * kPi / 3.0f) * g * sy;
    }
}

namespace {

// The low-pass construction, with the column mapping of the caller (the
// high pass mirrors it).
template <class Column>
void passShape(int32_t count, float d, float g, float qValue, float sy, Column column) {
    const auto e = static_cast<int32_t>(0.3f * static_cast<float>(count));
    const auto f = static_cast<int32_t>(0.26f * qValue);
    const auto di = static_cast<int32_t>(d);
    // The three bounds are the end of the pass band, the cutoff and the end of the fall. With 100
    // columns and d 50 they are 20, 50 and 80 at Q 0, and 46, 50 and 54 at Q 100.
    const int32_t gc = clampColumn(di + f - e, count), h = clampColumn(di, count), l = clampColumn(di + e - f, count);
    // P is the offset of the pass band and C the offset at the cutoff, both negative because up is
    // negative. At gain 0, P is -48, while C goes from -42 at Q 0 to -66 at Q 100, which makes a
    // resonance 18 above the pass band.
    const float P = -(g + 48.0f);
    const float C = 6.0f + P - 24.0f * (qValue * 0.01f) * (qValue * 0.01f);
    const float T = -P / 2.0f;
    for (int32_t i = 0; i < gc; ++i) column(i, P * sy);
    if (h - gc >= 2) {
        // These factors make the cubic leave P level and reach C with slope T, the slope at which
        // the next cubic sets out. With both stretches equally long, the curve has no kink at the
        // cutoff.
        const float w1 = T + 2.0f * (P - C), B1 = (P - C) + w1;
        const float step = 1.0f / static_cast<float>(h - gc);
        float s = 0;
        for (int32_t i = gc; i < h; ++i, s += step) column(i, (w1 * s * s * s - B1 * s * s + P) * sy);
    }
    if (l - h >= 2) {
        // Runs from C at the cutoff to 0, so it meets the untouched columns beyond l. The test for
        // two columns also keeps the step from dividing by zero.
        const float step = 1.0f / static_cast<float>(l - h);
        float s = 0;
        for (int32_t i = h; i < l; ++i, s += step)
            column(i, ((T + C) * s * s * s - 2.0f * (T + C) * s * s + T * s + C) * sy);
    }
}

}  // namespace

void OX_View_GenericEQ_View::addLowPassShape(vec2* points, int32_t count, float position, float g, float qValue) {
    passShape(count, position, g, qValue, sy, [&](int32_t i, float dy) { points[i].y += dy; });
}

void OX_View_GenericEQ_View::addHighPassShape(vec2* points, int32_t count, float position, float g, float qValue) {
    // Passes the cutoff measured from the right end, because the lambda counts columns from there
    // too.
    passShape(count, static_cast<float>(static_cast<int32_t>(static_cast<float>(count) - position)), g, qValue, sy,
              [&](int32_t i, float dy) {
                  // Index 0 maps to count, one past the last column, and is skipped; index 1 is
                  // the last column.
                  const int32_t c = count - i;
                  if (c >= 0 && c < count) points[c].y += dy;
              });
}

void OX_View_GenericEQ_View::addBandPassShape(vec2* points, int32_t count, float position, float g, float qValue) {
    const auto d = static_cast<int32_t>(position);
    const auto e = static_cast<int32_t>(0.3f * static_cast<float>(count));
    const auto f = static_cast<int32_t>(0.24f * qValue);
    const int32_t lo = clampColumn(d + f - e, count), h = clampColumn(d, count), hi = clampColumn(d + e - f, count);
    // The height at the centre: with gain 0 it is 48 above the base at Q 0 and 72 at Q 100.
    // Meanwhile f narrows the band, from columns 20 to 80 down to 44 to 56 for 100 columns and
    // position 50.
    const float P = -24.0f * (qValue * 0.01f) * (qValue * 0.01f) - (g + 48.0f);
    if (h - lo >= 2) {
        const float step = 1.0f / static_cast<float>(h - lo);
        float s = 0;
        // The polynomial rises from 0 to 1 and is level at both ends, so the flank meets the base
        // and the top without a corner. The second loop runs the same curve downwards.
        for (int32_t i = lo; i < h; ++i, s += step) points[i].y += P * (3 * s * s - 2 * s * s * s) * sy;
    }
    if (hi - h >= 2) {
        const float step = 1.0f / static_cast<float>(hi - h);
        float s = 0;
        for (int32_t i = h; i < hi; ++i, s += step) points[i].y += P * (1 - 3 * s * s + 2 * s * s * s) * sy;
    }
}
