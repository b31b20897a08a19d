// The data graph's paths: one copy of the bound block, its header checked
// on the copy, then the curve styles, the oscilloscope trace, the point
// cloud and the band outlines written into the fixed point buffer. Every
// writer stops at the buffer's end rather than trusting a count.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/Controls/graphs/OX_View_DataGraph.h"
#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// The largest curve block read: the header and four curves of twice the
// point buffer (the min/max styles read value pairs).
constexpr size_t kCurveBlockCap =
    OX_View_DataGraph::kCurveHeaderBytes + 4u * OX_View_DataGraph::kMaxCurves * 2u * OX_View_DataGraph::kMaxPoints;
// Shared by all graphs of the program, so the message is rationed across them together and not for
// each one.
int32_t noGraphCountdown = 0;

// Copies the bytes, so the offset need not be aligned for T. There is no bounds check: callers
// make sure that offset plus size lies within the block.
template <class T>
T readAt(const uint8_t* block, size_t offset) {
    T v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

// Two equal points have no direction, and a huge or NaN difference has no usable length; both give
// the fallback instead of a division by zero.
vec2 unitOr(vec2 v, vec2 fallback) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 && std::isfinite(length) ? v / length : fallback;
}

// A quarter turn: the direction {1, 0} gives {0, 1}. The length stays the same, so a unit vector
// needs no second scaling.
vec2 normalOf(vec2 d) { return {-d.y, d.x}; }

float distance(vec2 a, vec2 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

// The mitred (or, beyond the limit, bevelled) join at p: `side` +1 puts the
// points of the +n side into `out`, -1 those of the -n side.
void joinSide(vec2 previous, vec2 p, vec2 nIn, vec2 nOut, float hw, int side, std::vector<vec2>& out) {
    // The miter points along the middle of the two normals. When the path turns straight back they
    // cancel out, and nIn takes over.
    const vec2 u = unitOr(nIn + nOut, nIn);
    const float cosine = dot(nIn, nOut);
    // The cosine of half the turning angle. A right angle has cosine 0 and gives 0.707, so a half
    // width of 1 needs a miter of 1.414. The max absorbs a cosine that rounding took slightly
    // below -1.
    const float denominator = std::sqrt(std::max(0.0f, (cosine + 1.0f) / 2.0f));
    const float L = denominator > 0 ? hw / denominator : INFINITY;
    // The limit applies to the miter length itself, not to its ratio to the line width, so wide
    // lines are bevelled at gentler turns than thin ones.
    if (L <= OX_View_DataGraph::kMiterLimit) {
        out.push_back(p + u * (L * static_cast<float>(side)));
        return;
    }
    // The side that lies nearer to the previous point is the inner side of the turn.
    const bool plusNearer = distance(previous, p + u) <= distance(previous, p - u);
    // The outer side of the turn gets two points; the inner side the miter.
    if (plusNearer == (side > 0)) {
        out.push_back(p + u * (L * static_cast<float>(side)));
    } else {
        out.push_back(p + nIn * (hw * static_cast<float>(side)));
        out.push_back(p + nOut * (hw * static_cast<float>(side)));
    }
}

}  // namespace

// The index moves on only when the point was stored, so after a refusal it still gives the number
// of points in the buffer.
bool OX_View_DataGraph::put(int32_t& index, vec2 p) {
    if (index < 0 || index >= kMaxPoints) return false;
    points[static_cast<size_t>(index++)] = p;
    return true;
}

// From mode 2 on the path starts at zero instead of at the corner of the bounds.
vec2 OX_View_DataGraph::pathOrigin() const {
    if (graphMode >= 2) return {0, 0};
    return {bounds.x, bounds.y};
}

// The parameter's maxValue carries the block's size in bytes. After a true result blockCopy holds
// that many bytes, at most cap; after a false one it is empty. With a minimum of 0 an empty copy
// can also come back as true, so such a caller has to test for it.
bool OX_View_DataGraph::copyBlock(int32_t port, size_t cap, size_t minimum) {
    blockCopy.clear();
    const OX_parameter* p = getParamInfo(port);
    // The negated comparison refuses a NaN size together with the negative ones.
    if (!p || !(p->maxValue >= 0)) return false;
    // The limit is applied before the conversion to an integer, because converting a double too
    // large for the type is undefined.
    const double declared = std::min(static_cast<double>(p->maxValue), static_cast<double>(cap));
    const size_t size = static_cast<size_t>(declared);
    if (size < minimum) return false;
    blockCopy.resize(size);
    if (!OX_PolledBlock::read(viewInterface(), p, blockCopy.data(), size)) {
        blockCopy.clear();
        return false;
    }
    return true;
}

// One message while the flag is set, since a broken block would otherwise be reported at every new
// calculation.
void OX_View_DataGraph::reportBadBlock(const char* what) {
    if (badBlockLogged) return;
    badBlockLogged = true;
    OX_STD::print("ERROR: DataGraph %s: %s; nothing drawn from it", name, what);
}

// Lets the method for the graph type fill the point buffer, then takes each curve's lowest and
// highest y from what was written. Without a known type it returns before touching the extremes.
void OX_View_DataGraph::calculatePath() {
    switch (graphType) {
        case GraphType_HorizontalPath: calculateHorizontalPath(); break;
        case GraphType_ScopeMinMax: calculateScopePath(); break;
        case GraphType_AnalyserSpectrum2048: calculateSpectrumPath(); break;
        case GraphType_PointCloud: calculatePointCloud(); break;
        default:
            // Once in 101 calls: the timer asks every tick.
            if (noGraphCountdown < 1) {
                OX_STD::print("OX_View_DataGraph::calculatePath() with GraphType == GraphType_NoGraph");
                noGraphCountdown = 101;
            }
            --noGraphCountdown;
            return;
    }
    for (int32_t k = 0; k < kMaxCurves; ++k) {
        // Start values the wrong way round: a curve with fewer than two points keeps a minimum
        // above its maximum.
        pathMinY[k] = 10000;
        pathMaxY[k] = -1;
        if (pathCount[k] < 2) continue;
        // Start and count are both forced into the buffer before they are used as indices.
        const int32_t start = std::clamp(pathStart[k], 0, kMaxPoints);
        const int32_t end = std::clamp(start + pathCount[k], start, kMaxPoints);
        for (int32_t i = start; i < end; ++i) {
            const float y = points[static_cast<size_t>(i)].y;
            // Separators sit in the same buffer as the points and would spoil the extremes.
            if (points[static_cast<size_t>(i)].x == kSeparator && y == kSeparator) continue;
            if (y < pathMinY[k]) pathMinY[k] = y;
            if (y > pathMaxY[k]) pathMaxY[k] = y;
        }
    }
}

// Every check on the block comes before the first member is taken from it, so a refused block
// leaves names, offsets and axis values as they were. Then the header is stored and the style
// picked by polygonLine writes the points.
void OX_View_DataGraph::calculateHorizontalPath() {
    if (!getParamInfo(kPortValue)) {
        OX_STD::print("GraphType == GraphType_HorizontalPath but no parameter");
        return;
    }
    // A block of size 0 counts as data that has not arrived yet: it is asked for again and not
    // reported as bad.
    if (!copyBlock(kPortValue, kCurveBlockCap, 0) || blockCopy.empty()) {
        needsData = 1;
        return;
    }
    if (blockCopy.size() < static_cast<size_t>(kCurveHeaderBytes)) {
        reportBadBlock("curve block shorter than its header");
        return;
    }
    const uint8_t* block = blockCopy.data();
    const int32_t declaredCurves = readAt<int32_t>(block, 0);
    const int32_t n = readAt<int32_t>(block, 4);
    if (declaredCurves < 0 || n < 0) {
        reportBadBlock("negative curve or value count");
        return;
    }
    // Curves beyond kMaxCurves are ignored, and the size check below counts only those that are
    // used.
    const int32_t curves = std::min(declaredCurves, kMaxCurves);
    // Worked out in 64 bits, as the declared count can be close to the 32-bit limit and the
    // product would wrap to a small number that passes. Two curves of 1000 values need the header
    // plus 8000 bytes.
    const uint64_t needed = kCurveHeaderBytes + 4ull * static_cast<uint64_t>(curves) * static_cast<uint64_t>(n);
    if (needed > blockCopy.size()) {
        reportBadBlock("curve values run past the block");
        return;
    }
    // A first curve of kind 5 selects the stem style, whatever polygonLine was set to.
    if (readAt<int32_t>(block, 352) == 5) polygonLine = 10;
    for (int32_t k = 0; k < curves; ++k) {
        // The header keeps four slots for each item, whatever the number of curves: names of 32
        // bytes from 16, offsets from 144, scales from 160, 64-bit lengths from 176, axis values
        // from 208 and the caption from 224.
        curveOffset[k] = readAt<float>(block, 144 + 4 * k);
        curveScale[k] = readAt<float>(block, 160 + 4 * k);
        curveLength[k] = static_cast<float>(readAt<uint64_t>(block, 176 + 8 * k));
        std::memcpy(curveNames[k], block + 16 + 32 * k, 32);
        // The block's text may fill all 32 bytes without an end mark, so one is set here.
        curveNames[k][31] = 0;
    }
    for (int32_t k = 0; k < kMaxCurves; ++k) axisValues[k] = readAt<float>(block, 208 + 4 * k);
    std::memcpy(graphCaption, block + 224, sizeof graphCaption - 1);
    graphCaption[sizeof graphCaption - 1] = 0;
    numCurves = curves;
    // Points into blockCopy, so no other block may be copied while a style is still reading
    // values.
    const float* values = reinterpret_cast<const float*>(block + kCurveHeaderBytes);
    const vec2 origin = pathOrigin();
    // One unit less than the bounds: with the half unit that the styles add to every point, value
    // 0 and the last column still lie inside.
    const float W = bounds.w - 1, H = bounds.h - 1;
    pathEnd = 0;
    switch (polygonLine) {
        case 1: envelopeStyle(values, curves, n, origin, W, H); break;
        case 2:
        case 3: minMaxStyle(values, curves, n, origin, W, H); break;
        case 4: outlineStyle(block, values, curves, n, origin, W, H); break;
        case 10: stemStyle(values, curves, n, origin, W, H); break;
        default: plainStyle(values, curves, n, origin, W, H); break;
    }
    // The request for data is withdrawn only when more than two places in the buffer were filled.
    if (pathEnd > 2) needsData = 0;
}

void OX_View_DataGraph::plainStyle(const float* values, int32_t curves, int32_t n, vec2 o, float W, float H) {
    pathKind = kPolylines;
    // The two meter fractions become value indices: 0.25 of 200 values is 50. They are held to 0
    // to 1 first, so the index stays between 0 and n.
    meterOnIndex = static_cast<int32_t>(std::clamp(meterOn, 0.0f, 1.0f) * static_cast<float>(n));
    meterOffIndex = static_cast<int32_t>(std::clamp(meterOff, 0.0f, 1.0f) * static_cast<float>(n));
    int32_t index = 0;
    if (curves == 0) return;
    // Without values every curve still gets a start, a count of 0 and its separator. It also keeps
    // v[0] below from being read when there is none.
    if (n < 1) {
        for (int32_t k = 0; k < curves; ++k) {
            pathStart[k] = index;
            pathCount[k] = 0;
            putSeparator(index);
        }
        pathEnd = index;
        return;
    }
    // n values have n - 1 gaps: 101 values over 200 units lie 2 apart. A single value would divide
    // by zero and gets step 0.
    const float step = n > 1 ? W / static_cast<float>(n - 1) : 0.0f;
    for (int32_t k = 0; k < curves; ++k) {
        pathStart[k] = index;
        pathCount[k] = 0;
        const float* v = values + static_cast<size_t>(k) * static_cast<size_t>(n);
        // The mark in the first value stands for the whole curve, which then gets just its
        // separator.
        if (v[0] != kAbsentCurve) {
            float x = o.x + 0.5f;
            // One place is kept for the separator.
            for (int32_t i = 0; i < n && index < kMaxPoints - 1; ++i, x += step) {
                // Value 1 is the top and 0 the bottom, as y grows downwards.
                put(index, vec2{x, (1 - v[i]) * H + o.y + 0.5f});
                ++pathCount[k];
            }
        }
        putSeparator(index);
    }
    pathEnd = index;
}

// Returns how many columns the curve may write, each taking one point on the upper and one on the
// lower edge. With 101 places left before the last one, 50 columns fit. A result of 0 means the
// separator is already written and the caller moves on. v must hold at least one value.
int32_t OX_View_DataGraph::beginBand(int32_t k, int32_t& index, const float* v, int32_t columns) {
    pathStart[k] = index;
    pathCount[k] = 0;
    // Both edges and the separator must fit behind what is written.
    const int32_t fit = std::max(0, std::min(columns, (kMaxPoints - 1 - index) / 2));
    if (v[0] != kAbsentCurve && fit > 0) return fit;
    putSeparator(index);
    return 0;
}

// Draws each curve as a closed band: the columns' highest values from left to right, then their
// lowest ones back from right to left.
void OX_View_DataGraph::envelopeStyle(const float* values, int32_t curves, int32_t n, vec2 o, float W, float H) {
    pathKind = kOutlines;
    // A column is at least a 2000th of the width, which holds the number of columns to about 2000
    // however fine xResolution is.
    const float s = std::max(W / 2000.0f, xResolution);
    if (!(s > 0) || !(W > 0) || n < 1) return;
    int32_t c = static_cast<int32_t>(std::min(W / s, static_cast<float>(kMaxPoints)));
    // Values looked at per column; an averageFactor above 1 makes neighbouring columns overlap.
    // 4000 values over 1000 columns of width 1 with factor 2 give m = 8, while the start moves on
    // by d = 3.992.
    const int32_t m = static_cast<int32_t>(std::min(static_cast<float>(n) * s / W * averageFactor,
                                                    static_cast<float>(n)));
    const float d = static_cast<float>(n - m) / static_cast<float>(std::max(c, 1));
    auto y = [&](float v) { return (1 - v) * H + o.y + 0.5f; };
    int32_t index = 0;
    for (int32_t k = 0; k < curves; ++k) {
        const float* v = values + static_cast<size_t>(k) * static_cast<size_t>(n);
        const int32_t columns = beginBand(k, index, v, c);
        if (columns == 0) continue;
        float previousMax = v[0], previousMin = v[0];
        for (int32_t j = 0; j < columns; ++j) {
            const int32_t first = std::clamp(static_cast<int32_t>(static_cast<float>(j) * d), 0, n - 1);
            const int32_t count = m < 2 ? 1 : std::min(m, n - first);
            float lo = v[first], hi = v[first];
            for (int32_t i = first + 1; i < first + count; ++i) {
                lo = std::min(lo, v[i]);
                hi = std::max(hi, v[i]);
            }
            // Taking in the previous column's extremes keeps the band joined across jumps: 0.2 to
            // 0.3 followed by 0.7 to 0.8 makes the second column 0.2 to 0.8. The column's own
            // extremes are remembered, not the widened ones, so the widening does not spread
            // further.
            const float top = std::max(hi, previousMax), bottom = std::min(lo, previousMin);
            previousMax = hi;
            previousMin = lo;
            const float x = o.x + 0.5f + static_cast<float>(j) * s;
            // The upper edge fills from the front and the lower one from the back: with 3 columns,
            // places 0, 1, 2 and 5, 4, 3. The writes skip put because beginBand has already made
            // sure of the room.
            points[static_cast<size_t>(index + j)] = {x - polyXOffset, y(top) - polyYOffset};
            points[static_cast<size_t>(index + 2 * columns - 1 - j)] = {x + polyXOffset, y(bottom) + polyYOffset};
        }
        pathCount[k] = 2 * columns;
        index += 2 * columns;
        putSeparator(index);
    }
    pathEnd = index;
}

// Reads pairs of minimum and maximum, gathers them into columns and widens every column by its
// neighbours, so that steep parts keep a visible thickness.
void OX_View_DataGraph::minMaxStyle(const float* values, int32_t curves, int32_t n, vec2 o, float W, float H) {
    pathKind = kOutlines;
    const int32_t p = n / 2;
    // At least two pairs are needed because the spacing below divides by p - 1.
    if (p < 2 || !(W > 0) || !(H > 0)) return;
    // At most 3 columns per unit of width. 500 pairs over 250 units give r = 2, columns 0.5 wide
    // and 500 of them.
    const float r = std::min(static_cast<float>(p) / W, 3.0f);
    const float q = 1.0f / r;
    const float a = W / static_cast<float>(p - 1);
    const int32_t c = static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(W)) * r);
    // The line width is turned into the curve's value scale here, since the margins below are
    // added to values before y converts them.
    const float w = lineWidthNormal / H;
    // Margins for the neighbouring columns, oldest first and widest in the middle, which rounds
    // the band's edge as a pen would.
    const float taps2[] = {0.5f * w, w, w, 0.5f * w};
    const float taps3[] = {0.3f / H, 0.75f * w, w, 0.75f * w, 0.3f / H};
    const float* taps = polygonLine == 2 ? taps2 : taps3;
    const int32_t T = polygonLine == 2 ? 4 : 5;
    auto y = [&](float v) { return (1 - v) * H + o.y + 0.5f; };
    int32_t index = 0;
    for (int32_t k = 0; k < curves; ++k) {
        const float* v = values + static_cast<size_t>(k) * static_cast<size_t>(n);
        const int32_t columns = beginBand(k, index, v, c);
        if (columns == 0) continue;
        const int32_t L = 2 * columns - 1;
        float historyMin[5], historyMax[5];
        // The empty history starts far out on the harmless side, so it does not win a comparison
        // until real columns have replaced it.
        std::fill_n(historyMin, 5, 100.0f);
        std::fill_n(historyMax, 5, -100.0f);
        float runMin = 100, runMax = -100, accumulator = 0, x = o.x + 0.5f;
        bool gathered = false;
        int32_t upper = index, lower = index + L, written = 0;
        // One pass more than there are pairs: the last one brings no values and serves to write
        // out the column still being gathered.
        for (int32_t pair = 0; pair <= p; ++pair) {
            const bool closing = pair == p;
            const float pairMin = closing ? 0 : v[2 * pair], pairMax = closing ? 0 : v[2 * pair + 1];
            accumulator += a;
            // Pairs are collected until their spacing adds up to a column's width.
            if (accumulator < q) {
                if (!closing) {
                    runMin = std::min(runMin, pairMin);
                    runMax = std::max(runMax, pairMax);
                    gathered = true;
                }
                continue;
            }
            float bottom = runMin - taps[T - 1], top = runMax + taps[T - 1];
            for (int32_t i = 0; i < T; ++i) {
                bottom = std::min(bottom, historyMin[i] - taps[i]);
                top = std::max(top, historyMax[i] + taps[i]);
            }
            // Shifts the history by one so that the newest column is last, matching the order of
            // the margins. It stores the raw extremes, not the widened ones.
            std::copy(historyMin + 1, historyMin + T, historyMin);
            std::copy(historyMax + 1, historyMax + T, historyMax);
            historyMin[T - 1] = runMin;
            historyMax[T - 1] = runMax;
            // A column that gathered nothing (the first pair already filled
            // it) would carry the start values far off the graph: not drawn.
            if (gathered) {
                points[static_cast<size_t>(upper++)] = {x, y(top)};
                points[static_cast<size_t>(lower--)] = {x, y(bottom)};
                written += 2;
                // The two edges grow towards each other, and once they meet the curve's places are
                // used up.
                if (upper > lower) break;
            }
            if (!closing) {
                // The pair that completed the width belongs to the next column and starts it.
                runMin = pairMin;
                runMax = pairMax;
                gathered = true;
            }
            // Keeps the remainder so that columns do not drift against the pairs: with spacing
            // 0.25 and width 0.333, the first column closes at 0.5 and carries 0.167 over.
            accumulator -= q;
            x += q;
        }
        // Fewer columns than planned: the lower edge moves up behind the upper.
        if (upper <= lower) {
            const int32_t lowerCount = index + L - lower;
            // The ranges can overlap, hence memmove. With 10 columns planned and 8 written, the
            // lower edge moves from places 12 to 19 down to 8 to 15.
            std::memmove(&points[static_cast<size_t>(upper)], &points[static_cast<size_t>(lower + 1)],
                         static_cast<size_t>(lowerCount) * sizeof(vec2));
        }
        pathCount[k] = written;
        index += written;
        putSeparator(index);
    }
    pathEnd = index;
}

// Draws entries as upright stems along a slanting axis. Path 0 holds the stems, path 1 the falling
// curves behind them, path 2 the base lines and the axis. Each path is many short pieces, so
// unlike in plainStyle the counts include the separators.
void OX_View_DataGraph::stemStyle(const float* values, int32_t curves, int32_t n, vec2 o, float W, float H) {
    pathKind = kPolylines;
    static const float kCurl[10] = {1,           0.8547088f,  0.624388f,    0.38986036f,  0.20805675f,
                                    0.09490142f, 0.036998305f, 0.012328467f, 0.0035111918f, 0.00085470884f};
    const vec2 A{o.x + 0.5f, o.y + 0.5f + 0.6f * H}, B{o.x + 0.5f + W / 2, o.y + 0.5f + H};
    const vec2 stem{0, -0.3f * H}, tailDirection{W / 2, -H / 2};
    // Positions, amplitudes and tails are three rows of values. With fewer rows nothing is read
    // from them, and only the axis is drawn.
    const int32_t entries = curves >= 3 ? n : 0;
    const float* position = values;
    const float* amplitude = values + static_cast<size_t>(n);
    const float* tail = values + 2 * static_cast<size_t>(n);
    // The largest position of the entries shown becomes the far end of the axis. The floor of 0.1
    // keeps the division in base away from zero.
    float P = 0.1f;
    for (int32_t e = 0; e < entries; ++e)
        if (amplitude[e] > 0 && position[e] > P) P = position[e];
    auto base = [&](int32_t e) { return A + (B - A) * (position[e] / P); };
    int32_t index = 0;
    for (int32_t k = 0; k < 3; ++k) pathStart[k] = pathCount[k] = 0;
    if (entries >= 1) {
        // Two points and a separator must fit, so no piece is cut in half. The loops below ask for
        // room in the same way.
        for (int32_t e = 0; e < entries && index <= kMaxPoints - 3; ++e) {
            if (!(amplitude[e] > 0)) continue;
            put(index, base(e));
            put(index, base(e) + stem * amplitude[e]);
            putSeparator(index);
            pathCount[0] += 3;
        }
        pathStart[1] = index;
        for (int32_t e = 0; e < entries && index <= kMaxPoints - 11; ++e) {
            if (!(amplitude[e] > 0)) continue;
            for (int32_t i = 0; i < 10; ++i) {
                // Runs from 0 to 1 with growing steps, 0.022 at i = 1 and 1 at i = 9, which puts
                // more points near the stem.
                const float s = static_cast<float>(i * (i + 1)) / 90.0f;
                put(index, base(e) + tailDirection * (tail[e] * s) + stem * (amplitude[e] * kCurl[i]));
            }
            putSeparator(index);
            pathCount[1] += 11;
        }
    }
    pathStart[2] = index;
    int32_t last = -1;
    for (int32_t e = 0; e < entries; ++e) {
        if (!(amplitude[e] > 0)) continue;
        // Noted before the test for room, so the axis reaches the last entry shown even if its own
        // base line no longer fits. Entry 0 is left out because it can serve as the axis's start.
        if (e > 0) last = e;
        if (index > kMaxPoints - 6) continue;  // room for the axis stays
        put(index, base(e));
        put(index, base(e) + tailDirection * tail[e]);
        putSeparator(index);
        pathCount[2] += 3;
    }
    if (index <= kMaxPoints - 3) {
        // The axis runs from entry 0 to the last entry shown; where either has no amplitude, the
        // fixed ends A and B stand in.
        put(index, entries >= 1 && amplitude[0] > 0 ? base(0) : A);
        put(index, last > 0 ? base(last) : B);
        putSeparator(index);
        pathCount[2] += 3;
    }
    pathEnd = index;
}

// Builds each curve's points, strokes them into a closed outline and copies that into the buffer.
// The kind and style of each curve come from the header. The points left in curvePoints are what
// snapPeakMarkers reads later.
void OX_View_DataGraph::outlineStyle(const uint8_t* block, const float* values, int32_t curves, int32_t n, vec2 o,
                                     float W, float H) {
    pathKind = kOutlines;
    // Cleared first, so the axis is a frequency axis only while some curve in the present block is
    // of kind 3.
    frequencyAxis = logFrequencyAxis = 0;
    const float depth = offsetFunctionDepth * 0.01f;
    int32_t index = 0;
    for (int32_t k = 0; k < curves; ++k) {
        curvePoints[k].clear();
        const int32_t kind = readAt<int32_t>(block, 352 + 4 * k);
        const int32_t style = readAt<int32_t>(block, 368 + 4 * k);
        int32_t m = n;
        if (kind == 3) {
            frequencyAxis = logFrequencyAxis = 1;
        } else if (kind == 0) {
            // A curve of kind 0 may hold fewer valid values than its row, and these are then
            // spread over the full width. A count above the row is logged, and the row's own
            // length is used.
            const uint64_t valid = readAt<uint64_t>(block, 176 + 8 * k);
            if (valid > static_cast<uint64_t>(n)) {
                OX_STD::print("more samples than expected: %d vs %d", static_cast<int32_t>(std::min<uint64_t>(
                                                                          valid, 0x7fffffff)),
                              n);
            } else {
                m = static_cast<int32_t>(valid);
            }
        }
        const float step = m > 1 ? W / static_cast<float>(m - 1) : 0.0f;
        pathStart[k] = index;
        pathCount[k] = 0;
        const float* v = values + static_cast<size_t>(k) * static_cast<size_t>(n);
        // The count is tested first, as a curve without values has no first value to look at.
        if (m == 0 || v[0] == kAbsentCurve) {
            putSeparator(index);
            continue;
        }
        // Outlines about double their curve: a curve longer than the buffer
        // can hold is cut before stroking.
        m = std::min(m, kMaxPoints / 2);
        // Style 4 uses the shared work buffer, so its curvePoints stay empty and peak markers are
        // not moved onto such a curve.
        std::vector<vec2>& line = style == 4 ? work : curvePoints[k];
        line.clear();
        for (int32_t i = 0; i < m; ++i) {
            float y = o.y + 0.5f + H - v[i] * H;
            // The negated test sends a NaN to 5000 together with values far below the graph.
            if (style != 4 && !(y <= 5000.0f)) y = 5000.0f;
            line.push_back({o.x + 0.5f + static_cast<float>(i) * step, y});
        }
        if (style == 4) {
            strokeOutlineDecimated(line, outline, offsetFunction, lineWidthGraph, depth);
        } else {
            // Curves with few, widely spaced points get a quarter of the width: 50 points over 400
            // units are 8 apart, and that figure is compared with the threshold.
            const float width =
                bounds.w / static_cast<float>(m) > pointThreshold ? lineWidthGraph / 4 : lineWidthGraph;
            strokeOutline(line, outline, offsetFunction, width, depth);
        }
        for (const vec2& p : outline) {
            // The last place is kept for the separator.
            if (index >= kMaxPoints - 1) break;
            put(index, p);
            ++pathCount[k];
        }
        putSeparator(index);
    }
    pathEnd = index;
}

// Turns 512 level bytes into a single polyline, each byte looked up in levelTable for its y. When
// the copy fails, the previous path stays as it was.
void OX_View_DataGraph::calculateScopePath() {
    pathKind = kPolylines;
    if (!getParamInfo(kPortScope)) {
        OX_STD::print("graphType == GraphType_ScopeMinMax but no parameter");
        return;
    }
    // The plot may hold more than the trace (maxima and minima follow): only
    // the first 512 level bytes are read, and only from a block that long.
    if (!copyBlock(kPortScope, kScopeBytes, kScopeBytes)) {
        if (getParamInfo(kPortScope)->maxValue < static_cast<float>(kScopeBytes))
            reportBadBlock("oscilloscope block shorter than 512 bytes");
        needsData = 1;
        return;
    }
    // The trace keeps 2 units free on both sides. 512 points have 511 gaps, so a width of 515
    // gives a step of 1 and x runs from 2 to 513.
    float x = (graphMode <= 1 && getParamInfo(kPortValue)) ? bounds.x + 2 : 2;
    const float step = (bounds.w - 4) / 511.0f;
    for (int32_t i = 0; i < kScopeBytes; ++i, x += step)
        points[static_cast<size_t>(i)] = {x, levelTable[blockCopy[static_cast<size_t>(i)]]};
    pathStart[0] = 0;
    pathCount[0] = kScopeBytes;
    pathEnd = kScopeBytes;
}

// Maps pairs from -100 to 100 onto the size of the bounds, without adding their corner. With w 400
// and h 200, the pair (-50, 50) lands at (100, 150); a larger y lies lower.
void OX_View_DataGraph::calculatePointCloud() {
    pathKind = kDots;
    const OX_parameter* p = getParamInfo(kPortPoints);
    if (!p) {
        OX_STD::print("GraphType == GraphType_PointCloud but no parameter");
        return;
    }
    // A pair is two floats: the block's byte size over 8 is the pair count.
    if (!copyBlock(kPortPoints, static_cast<size_t>(kMaxPoints) * 8u, 8)) {
        needsData = 1;
        return;
    }
    const size_t pairs = blockCopy.size() / 8;
    const float w = bounds.w, h = bounds.h;
    int32_t index = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const float x = readAt<float>(blockCopy.data(), 8 * i), y = readAt<float>(blockCopy.data(), 8 * i + 4);
        // Drops pairs on or beyond the limits, and NaN with them, since no comparison holds for
        // it.
        if (!(x > -100 && x < 100 && y > -100 && y < 100)) continue;
        put(index, vec2{x * w / 200 + w / 2, y * h / 200 + h / 2});
    }
    pathStart[0] = 0;
    pathCount[0] = index;
    pathEnd = index;
    if (index > 2) needsData = 0;
}

// ---------------------------------------------------------------------------
// Band outlines

namespace {

struct Segment {
    vec2 dIn, dOut, nIn, nOut;
};

// A repeated point has no direction: the way out then continues the way in, and a missing way in
// counts as running to the right. Both normals are therefore always of unit length for finite
// points.
Segment segmentAt(vec2 a, vec2 p, vec2 b) {
    Segment s;
    s.dIn = unitOr(p - a, vec2{1, 0});
    s.dOut = unitOr(b - p, s.dIn);
    s.nIn = normalOf(s.dIn);
    s.nOut = normalOf(s.dOut);
    return s;
}

}  // namespace

// Walks the inner points and collects the left and right edges separately, then joins them into
// one closed outline. lineWidth is the full width; function and depth vary it with the direction
// of the curve. Fewer than three points give an empty outline.
void OX_View_DataGraph::strokeOutline(const std::vector<vec2>& in, std::vector<vec2>& out, int32_t function,
                                      float lineWidth, float depth) {
    out.clear();
    const size_t count = in.size();
    if (count < 3) return;
    const float hw = lineWidth / 2;
    std::vector<vec2> left, right;
    left.reserve(count + 8);
    right.reserve(count + 8);
    for (size_t i = 1; i + 1 < count; ++i) {
        Segment s = segmentAt(in[i - 1], in[i], in[i + 1]);
        float h = hw;
        switch (function) {
            // Widest where the curve runs level: with depth 0.5 a level part gets 2 * 2 * 0.5 + 1
            // = 3 times the width, a vertical one stays at 1.
            case 1: h = hw * ((s.dIn.x + s.dOut.x) * (s.dIn.x + s.dOut.x) * depth + 1); break;
            // Both normals point straight down the y axis, so the band has the same vertical
            // thickness at any slope.
            case 2: s.nIn = s.nOut = vec2{0, 1}; break;
            case 3: h = hw * (std::fabs(s.dIn.x + s.nOut.x) * depth + 1); break;
            case 4: {
                const float e = std::fabs(s.dIn.x + s.nOut.x);
                h = hw * (e * e * depth + 1);
                break;
            }
            default: break;
        }
        // The end points have no join of their own and are squared off with the normal of the
        // neighbouring segment. With three points both ends are added in the same turn.
        if (i == 1) {
            left.push_back(in[0] + s.nIn * hw);
            right.push_back(in[0] - s.nIn * hw);
        }
        joinSide(in[i - 1], in[i], s.nIn, s.nOut, h, 1, left);
        joinSide(in[i - 1], in[i], s.nIn, s.nOut, h, -1, right);
        if (i == count - 2) {
            left.push_back(in[count - 1] + s.nOut * h);
            right.push_back(in[count - 1] - s.nOut * h);
        }
    }
    out = std::move(left);
    // The right edge is added backwards so that the outline runs round the band without crossing
    // itself at the ends.
    out.insert(out.end(), right.rbegin(), right.rend());
}

// Builds the outline from half the points for each edge: the left one uses points 0, 2, 4 and so
// on, the right one 1, 3, 5. The result has about as many points as the input, where strokeOutline
// gives about twice as many.
void OX_View_DataGraph::strokeOutlineDecimated(const std::vector<vec2>& in, std::vector<vec2>& out,
                                               int32_t function, float lineWidth, float depth) {
    out.clear();
    const size_t count = in.size();
    // The right edge starts at point 1 and needs points 3 and 5 for its first join, so six is the
    // smallest usable count.
    if (count < 6) return;
    const size_t c = std::max<size_t>(3, count / 2);
    const float hw = lineWidth / 2;
    // The function numbers do not match those of strokeOutline: here 2 is linear, 3 squared and 4
    // the square root, and none of them fixes the normals.
    auto halfWidth = [&](const Segment& s) {
        const float e = std::fabs(s.dIn.x + s.nOut.x);
        switch (function) {
            case 1: return hw * ((s.dIn.x + s.dOut.x) * (s.dIn.x + s.dOut.x) * depth + 1);
            case 2: return hw * (e * depth + 1);
            case 3: return hw * (e * e * depth + 1);
            case 4: return hw * (std::sqrt(e) * depth + 1);
            default: return hw;
        }
    };
    // One edge: vertices first, first + 2, ...; `side` +1 the left, -1 the right.
    auto edge = [&](size_t first, int side, std::vector<vec2>& sideOut) {
        const float sign = static_cast<float>(side);
        for (size_t j = 1; j + 2 <= c; ++j) {
            const size_t at = first + 2 * j;
            if (at + 2 >= count) break;
            const Segment s = segmentAt(in[at - 2], in[at], in[at + 2]);
            const float h = halfWidth(s);
            if (j == 1) sideOut.push_back(in[at - 2] + s.nIn * (hw * sign));
            joinSide(in[at - 2], in[at], s.nIn, s.nOut, h, side, sideOut);
            // Closes the edge at its last join. With 10 points c is 5: the left edge joins at 2, 4
            // and 6 and ends at 8, the right one joins at 3, 5 and 7 and ends at 9.
            if (j + 2 == c || at + 4 >= count) {
                sideOut.push_back(in[at + 2] + s.nOut * (h * sign));
                break;
            }
        }
    };
    std::vector<vec2> second;
    edge(0, 1, out);
    edge(1, -1, second);
    out.insert(out.end(), second.rbegin(), second.rend());
}
