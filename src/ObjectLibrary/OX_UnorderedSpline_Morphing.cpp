// The morph base: morph data, easing, the shared point-pair morph, roles,
// morph vectors, and the matching of Point By Point and the Closest logics.
// Peaks & Valleys and Crossfade are in OX_UnorderedSpline_MorphShapes.cpp.
#include <algorithm>
#include <cmath>

#include "ObjectLibrary/OX_UnorderedSpline_Morphing.h"
#include "OrvexFrame/std/OX_STD.h"

namespace UnoSpline {

// The pointers aim at the copies held here, so a change to the caller's curves shows only after
// another call.
void UNO_MorphLogic::morphData::setCurves(const Array& sourceCurve, const Array& targetCurve) {
    sourceCopy = sourceCurve;
    targetCopy = targetCurve;
    source = &sourceCopy;
    target = &targetCopy;
}

void UNO_MorphLogic::setMorphData(morphData* data) { data_ = data; }

Array* UNO_MorphLogic::source() { return data_ ? data_->source : nullptr; }
Array* UNO_MorphLogic::target() { return data_ ? data_->target : nullptr; }
bool UNO_MorphLogic::isReady() { return data_ && data_->source && data_->target; }

// Roles start as kOne and are settled by classifyMatches() once the list is complete; false means
// the table is full.
bool UNO_MorphLogic::appendMatch(int32_t sourceIndex, int32_t targetIndex) {
    if (data_->matchCount < 0 || data_->matchCount >= kMaxMatches) return false;
    data_->matches[data_->matchCount++] = {sourceIndex, targetIndex, kOne, kOne};
    return true;
}

// Evaluates a cubic Bezier curve with the control points (0, 0), (easeOut, 0), (1 - easeIn, 1),
// (1, 1). Newton steps look for the t whose x is the given one, to within 0.001, and the y at that
// t is the result. With both eases at 0 the x and y polynomials are the same, so 0.5 gives 0.5.
float UNO_MorphLogic::easeCurveY(float easeOut, float easeIn, float x) {
    const double x0 = 0, x1 = easeOut, x2 = 1.0 - easeIn, x3 = 1;
    const double y0 = 0, y1 = 0, y2 = 1, y3 = 1;
    double t;
    if (x3 == x0) {
        t = x < x0 ? 0.0 : 1.0;
    } else {
        t = (x - x0) / (x3 - x0);
        for (int i = 0; i < 20; ++i) {
            const double u = 1.0 - t;
            const double f = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3 - x;
            if (!(std::fabs(f) >= 0.001)) break;  // close enough, or not a number
            const double d = 3 * u * u * (x1 - x0) + 6 * u * t * (x2 - x1) + 3 * t * t * (x3 - x2);
            if (d == 0.0) break;
            t -= f / d;
            // Put just inside the range, since at 0 or 1 the slope can be zero, which would stop
            // the search.
            if (t < 0.0) t = 0.001;
            if (t > 1.0) t = 0.999;
        }
    }
    const double u = 1.0 - t;
    return float(u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3);
}

// The easing comes from the source curve alone; without one the amount passes unchanged.
float UNO_MorphLogic::morphProgress(float amount) {
    const Array* s = source();
    return s ? easeCurveY(s->morphEaseOut, s->morphEaseIn, amount) : amount;
}

void UNO_MorphLogic::morphLoopX(float amount, float& loopStartX, float& loopEndX) {
    const Array* s = source();
    const Array* t = target();
    if (!s || !t) return;
    const float p = morphProgress(amount);
    loopStartX = s->loopStartX + p * (t->loopStartX - s->loopStartX);
    loopEndX = s->loopEndX + p * (t->loopEndX - s->loopEndX);
}

void UNO_MorphLogic::morphEased(Array& out, float amount) { morph(out, morphProgress(amount)); }

// Blends one pair. A point with several partners is split into copies, and between the copies its
// own curve has no segment, so those handles are borrowed from the partner. For a source role of
// kFirst with a target role of kOne, OV equals T.OV at any amount. Source roles are settled first
// because the target roles copy the handles they leave.
Point UNO_MorphLogic::morphPoint(const Match& m, float amount) const {
    const Point& S = data_->sourceCopy.points[m.sourceIndex];
    const Point& T = data_->targetCopy.points[m.targetIndex];
    Float2 sIn = S.IV, sOut = S.OV, tIn = T.IV, tOut = T.OV;
    switch (m.sourceRole) {
        case kFirst: sOut = T.OV; break;
        case kMiddle: sOut = T.OV; sIn = T.IV; break;
        case kLast: sIn = T.IV; break;
        default: break;
    }
    switch (m.targetRole) {
        case kLast: tIn = sIn; break;
        case kMiddle: tIn = sIn; tOut = sOut; break;
        case kFirst: tOut = sOut; break;
        default: break;
    }
    Point p = S;
    p.XY = S.XY + (T.XY - S.XY) * amount;
    p.IV = sIn + (tIn - sIn) * amount;
    p.OV = sOut + (tOut - sOut) * amount;
    return p;
}

// Returning the stored curve at exactly 0 or 1 avoids the doubled points that matches with a
// shared partner would give.
bool UNO_MorphLogic::morphEnds(Array& out, float amount) {
    if (amount != 0.0f && amount != 1.0f) return false;
    out = amount == 0.0f ? data_->sourceCopy : data_->targetCopy;
    return true;
}

// Extent in x from the first point to the largest x. Point 0 is read unchecked, so callers rule
// out empty curves first.
float UNO_MorphLogic::spanOf(const Array& a) {
    float largest = a.points[0].XY.x;
    for (int32_t i = 1; i < a.pointsInUse(); ++i) largest = std::max(largest, a.points[i].XY.x);
    return largest - a.points[0].XY.x;
}

void UNO_MorphLogic::morph(Array& out, float amount) {
    if (!isReady()) return;
    out.numPoints = 0;
    if (morphEnds(out, amount)) return;
    const int32_t ns = data_->sourceCopy.pointsInUse(), nt = data_->targetCopy.pointsInUse();
    const int32_t count = std::min(data_->matchCount, kMaxMatches);
    for (int32_t i = 0; i < count; ++i) {
        const Match& m = data_->matches[i];
        // setCurves() leaves the match list alone, so pairs made for longer curves may lie beyond
        // the points now in use.
        if (m.sourceIndex < 0 || m.sourceIndex >= ns || m.targetIndex < 0 || m.targetIndex >= nt) continue;
        out.insertPoint(morphPoint(m, amount), -1);
    }
}

// Gives each match its role on either side when a point has several partners. Source roles go by
// target index: source 2 matched with targets 3, 4 and 5 gets kFirst, kMiddle and kLast. Target
// roles go by order in the list, and the messages report when that order disagrees with the source
// indices.
void UNO_MorphLogic::classifyMatches(Match* first, int32_t count) {
    constexpr int32_t kSlots = Array::kCapacity;
    int32_t matchesOf[kSlots], lowest[kSlots], highest[kSlots];
    const auto clear = [&] {
        std::fill(matchesOf, matchesOf + kSlots, 0);
        std::fill(lowest, lowest + kSlots, INT32_MAX);
        std::fill(highest, highest + kSlots, INT32_MIN);
    };
    const auto valid = [](int32_t i) { return i >= 0 && i < kSlots; };

    clear();
    for (int32_t k = 0; k < count; ++k) {
        const Match& m = first[k];
        if (!valid(m.sourceIndex)) continue;
        ++matchesOf[m.sourceIndex];
        lowest[m.sourceIndex] = std::min(lowest[m.sourceIndex], m.targetIndex);
        highest[m.sourceIndex] = std::max(highest[m.sourceIndex], m.targetIndex);
    }
    for (int32_t k = 0; k < count; ++k) {
        Match& m = first[k];
        if (!valid(m.sourceIndex)) continue;
        const int32_t lo = lowest[m.sourceIndex], hi = highest[m.sourceIndex];
        if (m.targetIndex == hi) {
            m.sourceRole = lo == hi ? kOne : kLast;
        } else {
            m.sourceRole = m.targetIndex == lo ? kFirst : kMiddle;
        }
    }

    clear();
    for (int32_t k = 0; k < count; ++k) {
        const Match& m = first[k];
        if (!valid(m.targetIndex)) continue;
        ++matchesOf[m.targetIndex];
        lowest[m.targetIndex] = std::min(lowest[m.targetIndex], m.sourceIndex);
        highest[m.targetIndex] = std::max(highest[m.targetIndex], m.sourceIndex);
    }
    int32_t seen[kSlots] = {};
    for (int32_t k = 0; k < count; ++k) {
        Match& m = first[k];
        if (!valid(m.targetIndex)) continue;
        const int32_t t = m.targetIndex;
        const int32_t order = seen[t]++;
        const bool isLowest = m.sourceIndex == lowest[t], isHighest = m.sourceIndex == highest[t];
        if (matchesOf[t] == 1) {
            m.targetRole = kOne;
            if (!(isLowest && isHighest)) OX_STD::print("createMatches error 1");
        } else if (order == 0) {
            m.targetRole = kFirst;
            if (!isLowest) OX_STD::print("createMatches error 2");
        } else if (order == matchesOf[t] - 1) {
            m.targetRole = kLast;
            if (!isHighest) OX_STD::print("createMatches error 3");
        } else {
            m.targetRole = kMiddle;
            if (isLowest && isHighest) OX_STD::print("createMatches error 4");
        }
    }
}

// Builds a copy of the source in which points with a morph vector sit at MV and the points between
// two such anchors are stretched in x to follow. With an anchor at x 0 and one moved from 4 to 6,
// a point at 2 goes to 3. The closest logics measure from this copy; the blending itself still
// starts from the source points.
void UNO_MorphLogic::applyMorphVectors() {
    if (!isReady()) return;
    const Array& src = data_->sourceCopy;
    Array& W = data_->morphVectorCopy;
    W = src;
    const int32_t n = src.pointsInUse();
    int32_t e = 0;  // the previous anchor
    int32_t d = 0;
    for (int32_t step = 0; step + 1 < n; ++step) {
        d = src.findRightNeighbourX(d);
        Point& P = data_->sourceCopy.points[d];
        float h;
        if ((P.flags & PF_MORPH_VECTOR) && !(P.flags & PF_LAST)) {
            h = P.MV.x;
        } else if ((P.flags & PF_LAST) && ((P.flags & PF_MORPH_VECTOR) || e > 0)) {
            // Reached when the end has a vector or an earlier anchor exists. The end then acts as
            // an anchor too, so the points after the previous anchor are fitted between it and an
            // unmoved end.
            P.MV = P.XY;  // the end stays where it is
            W.points[d].MV = P.XY;
            h = P.XY.x;
        } else {
            continue;
        }
        const float span = P.XY.x - src.points[e].XY.x;
        // The points between the two anchors stretch in x; without a span
        // there is nothing to stretch.
        int32_t o = src.findRightNeighbourX(e);
        for (int32_t guard = 0; o != d && guard < n; ++guard) {
            if (span != 0.0f)
                W.points[o].XY.x = W.points[e].XY.x + (src.points[o].XY.x - src.points[e].XY.x) *
                                                          (h - W.points[e].XY.x) / span;
            o = src.findRightNeighbourX(o);
        }
        // src and P refer to the same curve, so for the end point this reads the MV set above.
        W.points[d].XY = src.points[d].MV;
        e = d;
    }
}

void PointByPoint_Morph::createMatches() {
    if (!isReady()) return;
    data_->matchCount = 0;
    const int32_t ns = data_->sourceCopy.pointsInUse(), nt = data_->targetCopy.pointsInUse();
    if (ns == 0 || nt == 0) return;
    const int32_t n = std::max(ns, nt);
    // The shorter curve repeats its last point: 3 points against 5 give (0, 0), (1, 1), (2, 2),
    // (2, 3), (2, 4).
    for (int32_t i = 0; i < n; ++i) appendMatch(std::min(i, ns - 1), std::min(i, nt - 1));
    classifyMatches(data_->matches, data_->matchCount);
}

namespace {

// The Closest logics: x differences alone, or weighed 3.14 times against y.
float closestDistance(bool withY, Float2 a, Float2 b, float ratio) {
    const float dx = a.x - ratio * b.x;
    if (!withY) return std::fabs(dx);
    const float dy = a.y - b.y;
    return std::sqrt(dy * dy + (3.14f * dx) * (3.14f * dx));
}

}  // namespace

// Pairs the ends with each other, each inner source point with its nearest target point, and then
// each inner target point still without a partner with its nearest source point. As long as the
// table has room, no point of either curve is left without a match.
void UNO_MorphLogic::createClosestMatches(bool withY) {
    if (!isReady()) return;
    data_->matchCount = 0;
    applyMorphVectors();
    const Array& W = data_->morphVectorCopy;
    Array& T = data_->targetCopy;
    const int32_t nW = W.pointsInUse(), nT = T.pointsInUse();
    if (nW == 0 || nT == 0) return;
    const float spanW = spanOf(W), spanT = spanOf(T);
    appendMatch(0, 0);
    // PF_SELECTED serves as the mark for target points already paired, so marks that came with the
    // copied curve must go first.
    for (int32_t j = 0; j < nT; ++j) T.points[j].flags &= static_cast<uint16_t>(~(PF_SELECTED | PF_SEGMENT_SELECTED));
    // The point of `in` nearest to p by the logic's distance (the first of
    // equal ones), x of p scaled by r; a curve without x extent is not scaled.
    const auto nearest = [withY](const Array& in, Float2 p, float r) {
        float best = 1000.0f;
        int32_t found = 0;
        for (int32_t k = 0; k < in.pointsInUse(); ++k) {
            const float d = closestDistance(withY, in.points[k].XY, p, r);
            if (d < best) {
                best = d;
                found = k;
            }
        }
        return found;
    };
    if (nW >= 3) {
        // Brings the x of p to the other curve's extent: spans 2 and 4 give r = 2, so 0.5 is
        // compared with 1.
        const float r = spanW == 0.0f ? 1.0f : spanT / spanW;
        for (int32_t i = 1; i <= nW - 2; ++i) {
            const int32_t found = nearest(T, W.points[i].XY, r);
            appendMatch(i, found);
            T.points[found].flags |= PF_SELECTED;
        }
    }
    if (nT >= 3) {
        const float r = spanT == 0.0f ? 1.0f : spanW / spanT;
        for (int32_t j = 1; j <= nT - 2; ++j)
            if (!(T.points[j].flags & PF_SELECTED)) appendMatch(nearest(W, T.points[j].XY, r), j);
    }
    appendMatch(nW - 1, nT - 1);
    classifyMatches(data_->matches, data_->matchCount);
}

void ClosestX_Morph::createMatches() { createClosestMatches(false); }
void ClosestXY_Morph::createMatches() { createClosestMatches(true); }

const char* const MorphLogics::kNames[MorphLogics::kCount] = {"Crossfade", "Point By Point", "Closest X",
                                                              "Closest X & Y", "Peaks & Valleys"};

// The logics share one morphData, so after switching to another one its createMatches() has to run
// before morph(). Each number below kCount needs a case in get(), whose result is used here
// unchecked.
MorphLogics::MorphLogics(UNO_MorphLogic::morphData* data) {
    for (uint32_t i = 0; i < uint32_t(kCount); ++i) get(i)->setMorphData(data);
}

// The numbers follow the order of kNames; an unknown one is logged and gives null, which callers
// must check.
UNO_MorphLogic* MorphLogics::get(uint32_t number) {
    switch (number) {
        case 0: return &crossfade_;
        case 1: return &pointByPoint_;
        case 2: return &closestX_;
        case 3: return &closestXY_;
        case 4: return &peaksAndValleys_;
        default:
            OX_STD::print("unknown MorphLogic %d", int32_t(number));
            return nullptr;
    }
}

}  // namespace UnoSpline
