// The two morph logics that match curves by shape: Peaks & Valleys pairs
// the extrema of the two curves and walks index paths between them;
// Crossfade gives both curves the union of their x positions and turns the
// handles between the two shapes.
#include <algorithm>
#include <cmath>

#include "ObjectLibrary/OX_UnorderedSpline_Morphing.h"
#include "OrvexFrame/std/OX_STD.h"

namespace UnoSpline {

namespace {

using Extremum = PeaksAndValleys_Morph::Extremum;

int32_t peakCount(const std::vector<Extremum>& list) {
    return int32_t(std::count_if(list.begin(), list.end(), [](const Extremum& e) { return e.isPeak; }));
}

// Every segment's two handles from fractions to absolute positions, or back.
void convertHandles(Array& a, Float2 (*convert)(Float2 from, Float2 to, Float2 value)) {
    for (int32_t k = 1; k < a.pointsInUse(); ++k) {
        Point& l = a.points[k - 1];
        Point& r = a.points[k];
        l.OV = convert(l.XY, r.XY, l.OV);
        r.IV = convert(l.XY, r.XY, r.IV);
    }
}

}  // namespace

// Lists peaks and valleys in index order, each with the first and last point of its plateau. A
// single walk compares neighbouring heights: max or min tracks the open extremum and is reset once
// a turn closes it. Heights 0, 1, 1, 0.5 give a valley at 0, a peak over 1 to 2 and a valley at 3.
// A curve with points yields at least two entries.
std::vector<Extremum> PeaksAndValleys_Morph::findExtrema(const Array& curve) {
    std::vector<Extremum> list;
    const int32_t n = curve.pointsInUse();
    if (n == 0) return list;
    // Starting from the last point's height decides whether point 0 opens an extremum; when both
    // ends are equally high it does not.
    float previous = curve.points[n - 1].XY.y;
    float max = -10.0f, min = 10.0f;
    int32_t peakStart = -1, valleyStart = -1;
    bool rising = false;
    for (int32_t i = 0; i <= n; ++i) {
        // The extra step past the end jumps against the current direction, to 9 after a fall and
        // to -9 after a rise, so the extremum still open gets closed and listed.
        const float current = i < n ? curve.points[i].XY.y : (rising ? -9.0f : 9.0f);
        if (previous > current) {
            if (max > current) {
                list.push_back({peakStart, i - 1, max, true});
                max = -10.0f;
            }
            if (min > current) valleyStart = i;
            min = std::min(min, current);
            rising = false;
        } else if (current > previous) {
            if (current > min) {
                list.push_back({valleyStart, i - 1, min, false});
                min = 10.0f;
            }
            if (current > max) peakStart = i;
            max = std::max(max, current);
            rising = true;
        }
        previous = current;
    }
    // A level curve closes no extremum; it gets a peak at its first point and a valley at its
    // last.
    if (list.empty()) list.push_back({0, 0, curve.points[0].XY.y, true});
    if (list.size() == 1) list.push_back({n - 1, n - 1, curve.points[n - 1].XY.y, false});
    // A curve that leaves the expected -9 .. 9 may leave an extremum without
    // its start; it starts at its end then.
    for (Extremum& e : list) {
        e.lastIndex = std::clamp(e.lastIndex, 0, n - 1);
        e.firstIndex = e.firstIndex < 0 ? e.lastIndex : std::min(e.firstIndex, e.lastIndex);
    }
    return list;
}

void PeaksAndValleys_Morph::removeWeakestExtremum(std::vector<Extremum>& list) {
    const int32_t m = int32_t(list.size());
    if (m == 0) return;
    // Distance of a height from the mean of its two neighbours, the list wrapping round at its
    // ends: 0.8 between two heights of 1 scores 0.2.
    const auto prominence = [&](int32_t k) {
        const float before = list[size_t((k - 1 + m) % m)].y, after = list[size_t((k + 1) % m)].y;
        return std::fabs(list[size_t(k)].y - (before + after) * 0.5f);
    };
    float pP = 100.0f, pV = 100.0f;
    int32_t P = -1, V = -1;
    for (int32_t k = 0; k < m; ++k) {
        const float p = prominence(k);
        if (list[size_t(k)].isPeak && p < pP) {
            pP = p;
            P = k;
        } else if (!list[size_t(k)].isPeak && p < pV) {
            pV = p;
            V = k;
        }
    }
    const auto inner = [m](int32_t k) { return k > 0 && k < m - 1; };
    // An inner entry is taken before one at an end of the list. With both inside or both at an end
    // the less prominent goes, and a tie takes the valley.
    bool removePeak = (inner(P) && (V == 0 || V == m - 1)) || (pV > pP && (!inner(V) || inner(P)));
    // Only what exists can go; a list of one kind loses its weakest entry.
    if (removePeak && P < 0) removePeak = false;
    if (!removePeak && V < 0) removePeak = true;
    const int32_t k = removePeak ? P : V;
    // Nothing scored below 100; dropping the front entry still shrinks the list, which the
    // caller's loop relies on to finish.
    if (k < 0) {
        list.erase(list.begin());
        return;
    }
    if (!inner(k)) {
        list.erase(list.begin() + k);
        return;
    }
    // Removing an inner entry joins its two neighbours, so one peak and one valley vanish
    // together. Without the valley between them, peaks of 0.7 and 0.9 become one of 0.9 that
    // reaches to the end of the right one.
    Extremum& left = list[size_t(k - 1)];
    const Extremum& right = list[size_t(k + 1)];
    left.y = removePeak ? std::min(left.y, right.y) : std::max(left.y, right.y);
    left.lastIndex = right.lastIndex;
    list.erase(list.begin() + k, list.begin() + k + 2);
}

// Appends a path of matches from the pair (cs, ct) to (a, b), leaving out the start because it is
// already listed. The longer index distance sets the number of steps, and the other index repeats
// along the way: from (0, 0) to (4, 2) it adds (1, 1), (2, 1), (3, 2), (4, 2). Returns false once
// the match table is full.
bool PeaksAndValleys_Morph::addInterConnects(int32_t a, int32_t b, float& cs, float& ct) {
    const auto nearest = [](float v) { return int32_t(std::floor(v + 0.5f)); };
    const int32_t e = nearest(cs), d = nearest(ct);
    const int32_t n = std::max(a - e, b - d);
    if (n < 0) {
        cs = float(a);
        ct = float(b);
        return true;
    }
    if (n == 0) return true;
    const float stepS = float(a - e) / float(n), stepT = float(b - d) / float(n);
    for (int32_t k = 0; k < n; ++k) {
        cs += stepS;
        ct += stepT;
        if (data_->matchCount >= 200) OX_STD::print("ALERT! numInterConnects >= 100: %d", data_->matchCount);
        if (!appendMatch(nearest(cs), nearest(ct))) {
            OX_STD::print("Warning: Peaks & Valleys: more than %d matches; the rest are left out", kMaxMatches);
            return false;
        }
    }
    // Whole numbers again, so rounding of the fractional steps does not carry into the next path.
    cs = float(a);
    ct = float(b);
    return true;
}

void PeaksAndValleys_Morph::createMatches() {
    if (!data_) {
        OX_STD::print("MorphData == nullptr");
        return;
    }
    if (!data_->source) {
        OX_STD::print("MorphData->source == nullptr");
        return;
    }
    if (!data_->target) {
        OX_STD::print("MorphData->target == nullptr");
        return;
    }
    data_->matchCount = 0;
    Array& src = data_->sourceCopy;
    Array& tgt = data_->targetCopy;
    const int32_t nS = src.pointsInUse(), nT = tgt.pointsInUse();
    if (nT <= 1) OX_STD::print("ugh, no points here");
    if (nS <= 1) OX_STD::print("ugh, no points here two");
    if (nS == 0 || nT == 0) return;
    if (tgt.points[0].XY.x != 0.0f) {
        OX_STD::print("L[0].x() is %.7f", double(tgt.points[0].XY.x));
        tgt.points[0].XY.x = 0.0f;
    }
    if (src.points[0].XY.x != 0.0f) {
        OX_STD::print("U[0].x() is %.7f", double(src.points[0].XY.x));
        src.points[0].XY.x = 0.0f;
    }
    // Extrema are paired by list position, so the steps from here to the padding give both lists
    // equally many peaks, then the same starting kind, then the same length.
    std::vector<Extremum> S = findExtrema(src), T = findExtrema(tgt);
    while (peakCount(S) > peakCount(T)) removeWeakestExtremum(S);
    while (peakCount(T) > peakCount(S)) removeWeakestExtremum(T);
    const bool sValley = !S.empty() && !S.front().isPeak, tValley = !T.empty() && !T.front().isPeak;
    if (sValley != tValley) {
        std::vector<Extremum>& starter = sValley ? S : T;
        starter.erase(starter.begin());
    }
    while (S.size() < T.size()) S.push_back({nS - 1, nS - 1, src.points[nS - 1].XY.y, false});
    while (T.size() < S.size()) T.push_back({nT - 1, nT - 1, tgt.points[nT - 1].XY.y, false});

    appendMatch(0, 0);
    float cs = 0.0f, ct = 0.0f;
    bool room = true;
    for (size_t j = 0; j < S.size() && room; ++j) {
        room = addInterConnects(S[j].firstIndex, T[j].firstIndex, cs, ct);
        // With one-point extrema on both sides the second path would have no steps.
        const bool single = S[j].firstIndex == S[j].lastIndex && T[j].firstIndex == T[j].lastIndex;
        if (room && !single) room = addInterConnects(S[j].lastIndex, T[j].lastIndex, cs, ct);
    }
    if (room) addInterConnects(nS - 1, nT - 1, cs, ct);
    classifyMatches(data_->matches, data_->matchCount);
}

void Crossfade_Morph::createMatches() {
    if (!isReady()) return;
    data_->matchCount = 0;
    const Array& src = data_->sourceCopy;
    const Array& tgt = data_->targetCopy;
    Array& A = data_->crossfadeSource;
    Array& B = data_->crossfadeTarget;
    A = src;
    B = tgt;
    const int32_t nS = src.pointsInUse(), nT = tgt.pointsInUse();
    if (nS == 0 || nT == 0) return;
    // Each curve's x positions are scaled to the other's extent: with spans 2 and 4, a source
    // point at 0.5 asks for one at 1 in the target.
    const float sourceSpan = spanOf(src), targetSpan = spanOf(tgt);
    // A curve without x extent is not scaled.
    const float toTarget = sourceSpan == 0.0f ? 1.0f : targetSpan / sourceSpan;
    const float toSource = targetSpan == 0.0f ? 1.0f : sourceSpan / targetSpan;
    int32_t first, end;
    src.activeRange(first, end);
    for (int32_t i = first; i < end; ++i) B.insertPointAtX(src.points[i].XY.x * toTarget);
    tgt.activeRange(first, end);
    for (int32_t i = first; i < end; ++i) A.insertPointAtX(tgt.points[i].XY.x * toSource);

    // Blending goes by index, so equal indices should hold corresponding points. Where one curve
    // has two points at the same x and the other has one, the other's point is doubled. The point
    // counts are read again in each pass because the lists grow.
    for (int32_t i = 0; i + 1 < A.pointsInUse(); ++i) {
        if (i + 1 < B.pointsInUse() && A.points[i + 1].XY.x == toSource * B.points[i + 1].XY.x) continue;
        if (A.points[i].XY.x == A.points[i + 1].XY.x && i < B.pointsInUse()) {
            B.insertPoint(B.points[i], i);
        } else if (i + 1 < B.pointsInUse() && B.points[i].XY.x == B.points[i + 1].XY.x) {
            A.insertPoint(A.points[i], i);
        } else {
            OX_STD::print("this should not of happened! SourceMatched[ i ].x() != TargetMatched[ i ].x()");
        }
    }
    // The morph() of this logic blends the two stored curves and does not read these matches.
    appendMatch(0, 0);
    appendMatch(nS - 1, nT - 1);
    convertHandles(A, handleToAbsolute);
    convertHandles(B, handleToAbsolute);
}

void Crossfade_Morph::morph(Array& out, float amount) {
    if (!isReady()) return;
    // The two ends are the curves themselves, as with every other logic.
    if (morphEnds(out, amount)) return;
    const Array& A = data_->crossfadeSource;
    const Array& B = data_->crossfadeTarget;
    // Fields that are not blended, and points beyond the paired ones, keep the values of A.
    out = A;
    const int32_t n = A.pointsInUse();
    const int32_t paired = std::min(n, B.pointsInUse());
    for (int32_t i = 0; i < paired; ++i) {
        Point& p = out.points[i];
        p.XY = A.points[i].XY + (B.points[i].XY - A.points[i].XY) * amount;
        p.IV = A.points[i].IV + (B.points[i].IV - A.points[i].IV) * amount;
        p.OV = A.points[i].OV + (B.points[i].OV - A.points[i].OV) * amount;
    }
    const auto length = [](Float2 v) { return std::sqrt(v.x * v.x + v.y * v.y); };
    // Measured from the negative y direction, and v below reverses it: (1, 0) has the angle pi / 2
    // and comes back as (1, 0). Vectors pointing to the right stay within 0 to pi, so their
    // difference does not cross the jump of atan2.
    const auto angle = [](Float2 v) { return std::atan2(v.x, -v.y); };
    // Turns one handle: its length and angle move from A's to B's, and it
    // never reaches beyond the x of the linearly blended handle.
    const auto turn = [&](int32_t i, bool outHandle) {
        const Point& a = A.points[i];
        const Point& b = B.points[i];
        Point& p = out.points[i];
        const Float2 vA = outHandle ? a.OV - a.XY : a.XY - a.IV;
        const Float2 vB = outHandle ? b.OV - b.XY : b.XY - b.IV;
        const float L = length(vA) + amount * (length(vB) - length(vA));
        if (L == 0.0f) return;
        const float theta = angle(vA) + amount * (angle(vB) - angle(vA));
        const Float2 v = {L * std::sin(theta), -L * std::cos(theta)};
        const Float2 H = outHandle ? p.XY + v : p.XY - v;
        Float2& handle = outHandle ? p.OV : p.IV;
        const double den = double(H.x) - p.XY.x;
        // t is where the line from the point to H reaches the x of the linear handle. With the
        // point at (0, 0), that x at 1 and H at (2, 4), t is 0.5 and the handle becomes (1, 2).
        // For a t outside 0 to 1, or a nearly vertical line, the handle is H itself.
        const double t = (double(handle.x) - p.XY.x) / den;
        if (std::fabs(den) >= 1e-7 && t >= 0.0 && t <= 1.0) {
            handle = {float(p.XY.x + t * (double(H.x) - p.XY.x)), float(p.XY.y + t * (double(H.y) - p.XY.y))};
        } else {
            handle = H;
        }
    };
    for (int32_t j = 0; j + 1 < paired; ++j) {
        turn(j, true);
        turn(j + 1, false);
    }
    convertHandles(out, absoluteToHandle);
}

}  // namespace UnoSpline
