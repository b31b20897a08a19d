// Cord geometry and drawing: the sagging path between two sockets, the
// areas invalidated while cords move, the banded, line and lit looks, the
// socket faces, the cached-picture road of the lit look and the reordering
// of cords that pass near a newly placed cord's ends.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "OX_View/Controls/grid/OX_View_WireCache.h"
#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_CoverageRasteriser.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Capacity of the outline buffer, in points.
constexpr int32_t kOutlinePoints = 2000;

float length(vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The edge and centre colours of the banded look: detached, created on
// first use, main thread only.
OX_Colour& edgeColour() {
    static OX_Colour c(OX_PackedColour{0, 0, 0, 255});
    return c;
}
OX_Colour& centreColour() {
    static OX_Colour c(OX_PackedColour{0x80, 0x80, 0x80, 255});
    return c;
}

}  // namespace

// Shades one pixel of the lit look from its offset to the cord's centre line: the distance gives
// the roundness, the direction against the light gives the bright and dark flanks. It keeps a
// pointer to the points, not a copy, so they must outlive the fill that uses the shader.
class WireShader : public PathShader {
public:
    WireShader(const vec2* points, int32_t count, float width, const OX_WireLighting& light)
        : points(points), count(count), width(width), light(light) {}

    void shade(vec2 p, OX_Colour& colour) override {
        // Room for two segments, stored as pairs of points; segmentCount counts segments, not
        // points.
        vec2 segments[4];
        int32_t segmentCount = 0;
        findNearestPathSegments(p, points, count, segments, segmentCount);
        // Starts at the largest float so that the first segment always wins. With no segment at
        // all it stays there and r below becomes 0, the value at the edge.
        float dmin = 3.402823466e38f;
        vec2 v{0, 0};
        for (int32_t i = 0; i < segmentCount; ++i) {
            vec2 offset{};
            pathPointSegmentOffset(p, segments[2 * i], segments[2 * i + 1], &offset);
            const float d = length(offset);
            if (d < dmin) {
                dmin = d;
                v = offset;
            }
        }
        // The light direction runs from the fixed point (500, 1240) to the pixel, so it turns
        // slowly along a long cord.
        vec2 l{p.x - 500.0f, p.y - 1240.0f};
        const float ll = length(l);
        if (ll > 0) l = vec2{l.x / ll, l.y / ll};
        // On the centre line the offset is zero and has no direction, so the light direction
        // stands in for it.
        if (v.x + v.y == 0) v = l;
        const float vl = length(v);
        const vec2 vn = vl > 0 ? vec2{v.x / vl, v.y / vl} : v;
        // The mean of two unit vectors: its length s is 1 when offset and light agree, about 0.71
        // at a right angle and 0 when they are opposed.
        const vec2 hv{(vn.x + l.x) / 2, (vn.y + l.y) / 2};
        const float s = length(hv);
        // Runs from 1 on the centre line to 0 at the distance width and beyond. With width 2.82, a
        // pixel 1.41 away gets 0.5.
        const float r = std::clamp(1.0f - std::min(dmin, width) / width, 0.0f, 1.0f);
        const float m = std::cos((1.0f - s) * (1.0f - r) * kPi);
        // The clamp must come before the even power: on the far edge (s 0, r 0) the cosine is -1,
        // and its sixth power would make the darkest side fully lit. With s and r both 0.5 the
        // cosine is 0.71 and a is 0.125.
        const float a = std::pow(std::max(0.0f, m), 6.0f);
        const float b = std::pow(a, 6.0f);
        const float highlight = s * s * s * b;
        float k = (a * light.lightNShadow + std::sin(r * kPi / 2) * light.roundness) * (1 - light.ambientLightOffset);
        // The cap comes before the ambient part is added, so k cannot exceed 1. With an ambient
        // offset of 0.2, a sum of 1.2 is cut to 0.8 and ends as 1.
        k = std::min(1 - light.ambientLightOffset, k) + light.ambientLightOffset;
        // A weak highlight is dropped altogether; at the threshold the value jumps from 0 to 0.18.
        const float g = highlight < 0.45f ? 0.0f : 0.4f * highlight;
        const float h = g * light.highLight;
        colour.red = std::min(1.0f, colour.red * k + h);
        colour.green = std::min(1.0f, colour.green * k + h);
        colour.blue = std::min(1.0f, colour.blue * k + h);
    }

private:
    const vec2* points;
    int32_t count;
    float width;
    OX_WireLighting light;
};

namespace OX_Wires {

// The results 7 and 9 also set how many bands drawCordRange draws, one for each unit of width. A
// weight without a case gets 9.
float weightWidth(int32_t weight) {
    switch (weight) {
        case kSlim: return 7;
        case kLine: return 3;
        case kHair: return 1;
        case kNatural: return 3;
        default: return 9;
    }
}

float transparencyAlpha(int32_t transparency) {
    switch (transparency) {
        case kSeeThru: return 0.5f;
        case kXRay: return 0.35f;
        case kGhosted: return 0.2f;
        default: return 1.0f;
    }
}

// Writes 16 to 64 points, about one for every ten units of distance, so out needs room for 64. The
// path runs from the upper end to the lower one whichever is the start; at equal heights it begins
// at end.
int32_t buildCordPath(vec2 start, vec2 end, vec2* out) {
    const vec2 u = start.y < end.y ? start : end;
    const vec2 l = start.y < end.y ? end : start;
    const float d = length(vec2{l.x - u.x, l.y - u.y});
    const int32_t n = std::clamp(static_cast<int32_t>(0.1f * d), 16, 64);
    if (u.x == l.x) {
        for (int32_t i = 0; i < n; ++i) {
            const float f = static_cast<float>(i) / static_cast<float>(n - 1);
            out[i] = vec2{u.x + (l.x - u.x) * f, u.y + (l.y - u.y) * f};
        }
        return n;
    }
    // Control point of a quadratic Bezier curve: halfway across and at most 60 below the lower
    // end, with the drop limited by the distance so that short cords sag less. From (0, 0) to
    // (300, 400) the distance is 500 and the control point is (150, 460); the middle of the cord
    // then lies at y 330 instead of 200 on a straight line.
    const vec2 c{(u.x + l.x) / 2, std::min(l.y + 60.0f, u.y + d)};
    const float step = 1.0f / static_cast<float>(n - 1);
    float t = 0;
    for (int32_t i = 0; i < n; ++i, t += step) {
        const float a = (1 - t) * (1 - t), b = 2 * (1 - t) * t, e = t * t;
        out[i] = vec2{a * u.x + b * c.x + e * l.x, a * u.y + b * c.y + e * l.y};
    }
    return n;
}

int32_t makeCordPath(vec2 start, vec2 end, vec2* out) {
    // The full path is written before it is thinned in place, so out needs room for 64 points
    // however few remain.
    const int32_t n = buildCordPath(start, end, out);
    return optimizePath(out, n, 0.5f, 0.2f);
}

OX_Rect paddedPathBounds(const vec2* points, int32_t count, const OX_Rect& fallback) {
    if (count <= 0) return fallback;
    float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (int32_t i = 1; i < count; ++i) {
        x0 = std::min(x0, points[i].x);
        y0 = std::min(y0, points[i].y);
        x1 = std::max(x1, points[i].x);
        y1 = std::max(y1, points[i].y);
    }
    // The margin of 8 takes in the cord's thickness, which reaches beyond its points. The results
    // are whole numbers: x from 10.6 to 20.2 gives a left edge of 2 and a width of 27, ending at
    // 29.
    const float fx = std::floor(x0), fy = std::floor(y0);
    return OX_Rect{fx - 8, fy - 8, std::ceil(x1 - fx) + 16, std::ceil(y1 - fy) + 16};
}

// Finds the span of points from the first to the last segment near the dirty area, including
// segments between them that lie outside it. The test compares bounding boxes grown by 20, so it
// may accept a diagonal segment that misses the area. When it returns false, first and last hold
// nothing usable.
bool visibleRange(const vec2* points, int32_t count, const OX_Rect& dirty, int32_t& first, int32_t& last) {
    if (count < 2) return false;
    const float left = dirty.x - 20, top = dirty.y - 20, right = dirty.x + dirty.w + 20,
                bottom = dirty.y + dirty.h + 20;
    first = -1;
    last = -1;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const vec2 a = points[i], b = points[i + 1];
        const bool overlaps = std::max(a.x, b.x) >= left && std::min(a.x, b.x) <= right &&
                              std::max(a.y, b.y) >= top && std::min(a.y, b.y) <= bottom;
        if (!overlaps) continue;
        if (first < 0) first = i;
        last = i + 1;
    }
    if (first < 0) return false;
    // One more point at each side moves the cut ends of the span further from the area. If
    // segments 10 to 12 overlap, the span is points 10 to 13 and becomes 9 to 14.
    if (first > 0) --first;
    if (last < count - 1) ++last;
    return true;
}

namespace {

// Returns the point at distance half to one side of p[k], at right angles to the line between its
// neighbours. At the ends of the range the missing neighbour is mirrored from the other one, so
// the direction is that of the single segment. For a horizontal run and half 4.5 the offset is (0,
// 4.5). Coinciding neighbours give a vertical offset instead of a division by zero.
vec2 crossSection(const vec2* p, int32_t count, int32_t first, int32_t last, int32_t k, float half, bool plus) {
    const vec2 prev = k > first ? p[k - 1] : vec2{2 * p[k].x - p[k + 1 < count ? k + 1 : k].x,
                                                 2 * p[k].y - p[k + 1 < count ? k + 1 : k].y};
    const vec2 next = k < last ? p[k + 1] : vec2{2 * p[k].x - p[k - 1 >= 0 ? k - 1 : k].x,
                                                2 * p[k].y - p[k - 1 >= 0 ? k - 1 : k].y};
    vec2 d{next.x - prev.x, next.y - prev.y};
    const float len = length(d);
    vec2 n = len > 0 ? vec2{-d.y / len * half, d.x / len * half} : vec2{0, half};
    return plus ? vec2{p[k].x + n.x, p[k].y + n.y} : vec2{p[k].x - n.x, p[k].y - n.y};
}

vec2 lerp(vec2 a, vec2 b, float t) { return vec2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

namespace {

void drawCordNow(OX_Context* context, const OX_Rect& dirty, const vec2* points, int32_t count, OX_Colour* colour,
                 int32_t weight, int32_t transparency);
void drawCordRange(OX_Context* context, const vec2* points, int32_t count, int32_t first, int32_t last,
                   OX_Colour* colour, int32_t weight, int32_t transparency);

// What a cord's pixels depend on, for a context that keeps pictures.
struct KeptCord {
    // Borrowed pointers: the struct lives on drawCord's stack and is good only during that call.
    const vec2* points;
    int32_t count;
    OX_Colour* colour;
    int32_t weight, transparency;

    // Folds every input byte into one number by xor and multiply. The points are hashed at their
    // absolute positions, so a moved cord gets a new key. Lighting is left out because this road
    // paints the natural weight without the shader, which alone reads it. Anything new that
    // changes the pixels must be mixed in here, or an outdated picture would be reused.
    uint64_t key() const {
        uint64_t h = 1469598103934665603ull;
        const auto mix = [&h](const void* bytes, size_t n) {
            for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
        };
        mix(points, sizeof(vec2) * static_cast<size_t>(count));
        mix(&count, sizeof count);
        mix(&weight, sizeof weight);
        mix(&transparency, sizeof transparency);
        // A missing colour is hashed as four times -1, which keeps it apart from colours with
        // components from 0 to 1.
        const float rgba[4] = {colour ? colour->red : -1.0f, colour ? colour->green : -1.0f,
                               colour ? colour->blue : -1.0f, colour ? colour->alpha : -1.0f};
        mix(rgba, sizeof rgba);
        return h;
    }
    // The segments far from `area` leave its pixels as they are, as when a
    // paint draws a cord only where it meets the dirty area. Where only some
    // parts of the area must come out right, the segments near each part
    // are stroked, each segment once (the parts' ranges that share a segment
    // as one range): a pixel of a part is touched only by segments near it,
    // which all lie in its range, in the order a stroke of the whole cord
    // gives.
    static void paint(OX_Context* context, void* data, const OX_Rect& area) {
        const auto* c = static_cast<const KeptCord*>(data);
        const std::vector<OX_Rect>& parts = context->getKeptPictureParts();
        // The natural weight ignores point ranges and paints the whole cord, so one call per range
        // would blend a translucent cord over itself.
        if (parts.empty() || c->weight == kNatural) {
            drawCordNow(context, area, c->points, c->count, c->colour, c->weight, c->transparency);
            return;
        }
        // Kept from call to call: a repaint paints hundreds of cords.
        static thread_local std::vector<std::pair<int32_t, int32_t>> ranges;
        ranges.clear();
        for (const OX_Rect& part : parts) {
            int32_t first = 0, last = 0;
            if (visibleRange(c->points, c->count, part, first, last)) ranges.emplace_back(first, last);
        }
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 0; i < ranges.size();) {
            int32_t first = ranges[i].first, last = ranges[i].second;
            size_t j = i + 1;
            // Strictly less, because the numbers are point indexes: 3..7 and 6..9 share segment
            // 6-7 and merge to 3..9, while 3..7 and 7..9 share only a point and stay apart. The
            // sort above makes one forward pass enough.
            for (; j < ranges.size() && ranges[j].first < last; ++j) last = std::max(last, ranges[j].second);
            drawCordRange(context, c->points, c->count, first, last, c->colour, c->weight, c->transparency);
            i = j;
        }
    }
};

}  // namespace

// A cord is drawn whole once into a kept picture where the context keeps
// pictures (a repaint then copies it), else directly where it meets the
// dirty area.
void drawCord(OX_Context* context, const OX_Rect& dirty, const vec2* points, int32_t count, OX_Colour* colour,
              int32_t weight, int32_t transparency) {
    if (!context) return;
    int32_t first = 0, last = 0;
    // Leaves before the key is hashed when the cord is nowhere near the dirty area. It also
    // guarantees at least two points, so the empty fallback rectangle below is not used.
    if (!visibleRange(points, count, dirty, first, last)) return;
    KeptCord cord{points, count, colour, weight, transparency};
    if (context->drawKeptPicture(cord.key(), paddedPathBounds(points, count, OX_Rect{}), &KeptCord::paint, &cord))
        return;
    drawCordNow(context, dirty, points, count, colour, weight, transparency);
}

namespace {

void drawCordNow(OX_Context* context, const OX_Rect& dirty, const vec2* points, int32_t count, OX_Colour* colour,
                 int32_t weight, int32_t transparency) {
    int32_t first = 0, last = 0;
    if (!visibleRange(points, count, dirty, first, last)) return;
    // A span of four segments or fewer is widened to the whole cord, which also brings in its
    // round ends.
    if (last - first <= 4) {
        first = 0;
        last = count - 1;
    }
    drawCordRange(context, points, count, first, last, colour, weight, transparency);
}

// The cord's segments first..last (point indexes), each band in turn.
void drawCordRange(OX_Context* context, const vec2* points, int32_t count, int32_t first, int32_t last,
                   OX_Colour* colour, int32_t weight, int32_t transparency) {
    if (weight == kNatural) {
        OX_Colour fallback(OX_PackedColour{0x80, 0x80, 0x80, 255});
        const OX_Colour& c = colour ? *colour : fallback;
        paintWireUsingFillPath(context, points, count, c, false, weightWidth(weight), transparencyAlpha(transparency),
                               lighting);
        return;
    }
    OX_Colour& edge = edgeColour();
    OX_Colour& centre = centreColour();
    // The centre colour is shared between calls, so the cord's colour is copied in first; a
    // transparency of 1 to 3 then replaces the alpha it brought.
    if (colour) centre.setRGBA(colour->red, colour->green, colour->blue, colour->alpha);
    float e = 2;
    if (transparency >= 1 && transparency <= 3) {
        const float a = transparencyAlpha(transparency);
        edge.alpha = a;
        centre.alpha = a;
        // The bands lie one unit apart. Opaque strokes two units wide overlap and close the seams;
        // translucent ones would show the overlap as darker stripes, so they are one unit wide.
        e = 1;
    } else {
        // The shared edge colour may still carry the alpha of a translucent cord drawn before.
        edge.alpha = 1;
    }
    const float w = weightWidth(weight);
    if (weight == kLine || weight == kHair) {
        float a = centre.alpha;
        // The square root lifts a partial alpha so that the thinnest cord stays visible: 0.25
        // becomes 0.5, while 1 stays 1.
        if (weight == kHair) a = std::sqrt(a);
        context->setColourRGBA(centre.red, centre.green, centre.blue, a);
        context->strokePath(points + first, last - first + 1, false, w);
        return;
    }
    const int32_t bands = static_cast<int32_t>(w);
    const float half = w / 2;
    for (int32_t j = 0; j < bands; ++j) {
        const float t = (static_cast<float>(j) + 0.5f) / static_cast<float>(bands);
        // 0 in the middle of the cord and close to 1 at its sides. With nine bands, band 4 has t
        // 0.5 and takes the pure centre colour; band 0 has t 0.056 and f 0.89, nearly the edge
        // colour.
        const float f = std::fabs(2 * t - 1);
        context->setColourRGBA(centre.red + (edge.red - centre.red) * f, centre.green + (edge.green - centre.green) * f,
                               centre.blue + (edge.blue - centre.blue) * f,
                               centre.alpha + (edge.alpha - centre.alpha) * f);
        // The round caps belong to the cord's real ends, so a range that starts or stops midway
        // gets none there. At width 9 the radii grow from 0.25 to 4.25.
        if (first == 0) context->strokeCircle(points[0], half * t, e);
        if (last == count - 1) context->strokeCircle(points[count - 1], half * t, e);
        for (int32_t k = first; k < last; ++k) {
            // The cross section at point k + 1 is computed again as the start of the next segment
            // with the same result, so each band runs on without gaps at the bends.
            const vec2 a0 = crossSection(points, count, first, last, k, half, false);
            const vec2 a1 = crossSection(points, count, first, last, k, half, true);
            const vec2 b0 = crossSection(points, count, first, last, k + 1, half, false);
            const vec2 b1 = crossSection(points, count, first, last, k + 1, half, true);
            context->drawLine(lerp(a0, a1, t), lerp(b0, b1, t), e);
        }
    }
}

}  // namespace

// Paints the whole cord as a filled outline, in one of two looks. With the shader, a single fill
// is coloured pixel by pixel. Without it, three layers imitate a round cord: a dark body, a
// brighter and narrower core, and a thin, almost black rim. The order matters, since each layer
// covers part of the one before. The opacity comes from a; the alpha of c is not used.
void paintWireUsingFillPath(OX_Context* context, const vec2* points, int32_t count, const OX_Colour& c,
                            bool useShader, float w, float a, const OX_WireLighting& light) {
    if (!context) return;
    if (count < 2) {
        OX_STD::print("paintWireUsingFillPath with just %d points", count);
        return;
    }
    std::array<vec2, kOutlinePoints> outline;
    // Goes in as the buffer's capacity and comes back as the number of points written, so it has
    // to be reset before each outlinePolyline call.
    int32_t n = kOutlinePoints;
    outlinePolyline(points, count, outline.data(), n, 0.94f * w);
    if (n <= 0) return;
    context->setColourRGBA(c.red, c.green, c.blue, a);
    if (useShader) {
        // Gets the same scaled width as the outline, 2.82 for a width of 3, as the distance at
        // which the shading reaches its edge value.
        WireShader shader(points, count, 0.94f * w, light);
        context->fillPolygon(outline.data(), n, &shader);
        return;
    }
    context->setColourRGBA(0.4f * c.red, 0.4f * c.green, 0.4f * c.blue, a);
    context->fillPolygon(outline.data(), n, nullptr);
    n = kOutlinePoints;
    outlinePolyline(points, count, outline.data(), n, 0.4f * w);
    // Moves the bright core half a unit up and to the left, which leaves more of the dark body
    // showing on the lower right.
    for (int32_t i = 0; i < n; ++i) outline[static_cast<size_t>(i)] = vec2{outline[static_cast<size_t>(i)].x - 0.5f,
                                                                         outline[static_cast<size_t>(i)].y - 0.5f};
    context->setColourRGBA(0.8f * c.red, 0.8f * c.green, 0.8f * c.blue, a);
    if (n > 0) context->fillPolygon(outline.data(), n, nullptr);
    n = kOutlinePoints;
    outlinePolyline(points, count, outline.data(), n, 0.9f * w);
    for (int32_t i = 0; i < n; ++i) outline[static_cast<size_t>(i)].x += 0.2f;
    context->setColourRGBA(0.08f * c.red, 0.08f * c.green, 0.08f * c.blue, 0.8f * a);
    // The outline is closed, so the rim also runs round both ends. At width 3 it is 0.39 thick.
    if (n > 0) context->strokePath(outline.data(), n, true, 0.13f * w);
}

}  // namespace OX_Wires

// ---------------------------------------------------------------------------
// Socket faces

namespace {
void drawFace(OX_Context* context, const OX_Rect& r, OX_Graphic* plug, OX_Colour* ring, OX_Colour* inner,
              OX_Colour* third) {
    if (!context) return;
    if (plug) plug->drawScaled(context, r, 1.0f);
    if (ring) {
        context->setColour(ring);
        context->fillRect(r);
    }
    if (inner) {
        context->setColour(inner);
        // Inset by half a unit so that the stroke, one unit wide, stays inside the rectangle.
        context->strokeRect(OX_Rect{r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1}, 1);
    }
    if (third) context->setColour(third);
}
}  // namespace

namespace {
// While a cord is dragged: a ring in the cord's colour round the sockets
// that take it (a wider one round the socket that holds its end), the
// others that cannot take it greyed out.
void drawDragLook(OX_Context* context, const OX_Rect& r, OX_ViewControl* socket) {
    const OX_Wires::DragLook look = OX_Wires::dragLookOf(socket);
    if (!context || look == OX_Wires::DragLook::kNone) return;
    const vec2 c{r.x + r.w / 2, r.y + r.h / 2};
    const float radius = std::min(r.w, r.h) / 2;
    if (look == OX_Wires::DragLook::kRefuses) {
        context->setColourRGBA(0.06f, 0.07f, 0.09f, 0.72f);
        context->fillCircle(c, radius);
        return;
    }
    OX_Colour* cord = nullptr;
    // A cord pulled from an output takes that output's wire colour; one pulled from an input takes
    // the input's colour 3, the one its cord is drawn in. With neither, the ring is nearly white.
    if (OX_Wires::dragSource) cord = OX_Wires::dragSource->getWireColour();
    else if (OX_Wires::dragInput) cord = OX_Wires::dragInput->getColour(3);
    if (cord)
        context->setColour(cord);
    else
        context->setColourRGBA(0.95f, 0.95f, 0.95f, 1.0f);
    if (look == OX_Wires::DragLook::kCaught) {
        context->strokeCircle(c, radius + 0.5f, 3.0f);
    } else {
        context->strokeCircle(c, radius + 1.0f, 1.5f);
    }
}
}  // namespace

void OX_View_WireOut::draw(OX_Context* context) {
    drawFace(context, bounds, getGraphic(0), getColour(0), getColour(1), getColour(2));
    drawDragLook(context, bounds, this);
}

void OX_View_WireIn::draw(OX_Context* context) {
    drawFace(context, bounds, getGraphic(0), getColour(0), getColour(1), getColour(2));
    drawDragLook(context, bounds, this);
}

// ---------------------------------------------------------------------------
// Wire Out: the cord being dragged

OX_Rect OX_View_WireOut::lineBox() const {
    const float x0 = std::floor(std::min(dragStart.x, dragEnd.x));
    const float y0 = std::floor(std::min(dragStart.y, dragEnd.y));
    const float x1 = std::ceil(std::max(dragStart.x, dragEnd.x));
    const float y1 = std::ceil(std::max(dragStart.y, dragEnd.y));
    // The margin of 8 holds the straight drag line, which is 5 wide. For x from 10.5 to 30.2 the
    // box starts at 2 and is 37 wide.
    return OX_Rect{x0 - 8, y0 - 8, x1 - x0 + 16, y1 - y0 + 16};
}

void OX_View_WireOut::updateDragPath(bool recompute) {
    // Only the box of the current points is invalidated below. To have the old cord erased, call
    // with recompute false before the ends move, then with true afterwards.
    if (recompute) dragPointCount = OX_Wires::makeCordPath(dragStart, dragEnd, dragPoints);
    if (!viewMan) return;
    const OX_Rect box = OX_Wires::paddedPathBounds(dragPoints, dragPointCount, bounds);
    viewMan->invalidateRect(&box);
}

void OX_View_WireOut::getBoundsCopy(OX_Rect* out) {
    if (!out) {
        OX_STD::print("Not funny! Do not pass NULL please!");
        return;
    }
    // The move-all gesture draws a straight line: its box, so that the line
    // is repainted wherever it goes.
    const vec2 line[2] = {dragStart, dragEnd};
    const vec2* points = moveAllMode ? line : dragPoints;
    const int32_t count = moveAllMode ? 2 : dragPointCount;
    // Without a path yet, the socket's own rectangle is reported.
    if (count <= 0) {
        *out = bounds;
        return;
    }
    float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (int32_t i = 1; i < count; ++i) {
        x0 = std::min(x0, points[i].x);
        y0 = std::min(y0, points[i].y);
        x1 = std::max(x1, points[i].x);
        y1 = std::max(y1, points[i].y);
    }
    // Rounded outwards but without a margin, unlike paddedPathBounds: x from 10.6 to 20.2 gives 10
    // and a width of 11.
    const float fx = std::floor(x0), fy = std::floor(y0);
    *out = OX_Rect{fx, fy, std::ceil(x1 - fx), std::ceil(y1 - fy)};
}

void OX_View_WireOut::drawTopLayer(OX_Context* context, const OX_Rect& rect) {
    if (!context) return;
    OX_Colour* wire = getColour(2);
    if (wire) context->setColour(wire);
    // Before a path has been computed, the straight line stands in for the cord.
    if (moveAllMode || dragPointCount == 0) {
        context->drawLine(dragStart, dragEnd, 5);
        return;
    }
    OX_Wires::drawCord(context, rect, dragPoints, dragPointCount, wire, OX_Wires::wireWeight,
                       OX_Wires::wireTransparency);
}

// ---------------------------------------------------------------------------
// Wire In: its cord

void OX_View_WireIn::updateCordPath(bool recompute) {
    if (source && !plugDragging) {
        // A connected cord is not invalidated in this branch, so without recompute there is
        // nothing to do; invalidateCord asks for its repaint.
        if (!recompute) return;
        const vec2 from = stackedOn ? stackedOn->centre() : source->centre();
        cordPointCount = OX_Wires::makeCordPath(from, centre(), cordPoints);
        // The box is stored with the points and must be renewed whenever they change.
        cordPathBox = OX_Wires::paddedPathBounds(cordPoints, cordPointCount, OX_Rect{});
        return;
    }
    // Without a source, or while the plug is dragged, the cord runs between cordStart and cordEnd
    // instead of socket centres. Here too a call without recompute invalidates the old place
    // before the ends move.
    if (recompute) {
        cordPointCount = OX_Wires::makeCordPath(cordStart, cordEnd, cordPoints);
        cordPathBox = OX_Wires::paddedPathBounds(cordPoints, cordPointCount, OX_Rect{});
    }
    if (viewMan) {
        const OX_Rect box = cordBox();
        viewMan->invalidateRect(&box);
    }
}

void OX_View_WireIn::invalidateCord() {
    if (!source || !viewMan) return;
    const OX_Rect box = cordBox();
    viewMan->invalidateRect(&box);
}

void OX_View_WireIn::boundsChanged() {
    OX_ViewControl::boundsChanged();
    // The cord ends at this socket's centre, so its path is rebuilt once the base class has
    // handled the new bounds.
    updateCordPath(true);
}

const vec2* OX_View_WireIn::getCordPath(int32_t* count) {
    if (count) *count = cordPointCount;
    // These are the socket's own points, not a copy; the next updateCordPath overwrites them.
    return cordPoints;
}

void OX_View_WireIn::getBoundsCopy(OX_Rect* out) {
    if (!out) {
        OX_STD::print("Not funny! Do not pass NULL please!");
        return;
    }
    *out = cordBox();
}

void OX_View_WireIn::paintCordInto(OX_Context* context) {
    OX_Colour* wire = getColour(3);
    OX_Colour grey(OX_PackedColour{0x80, 0x80, 0x80, 255});
    // Paints the lit look at once, on the calling thread, with the current global weight,
    // transparency and lighting. A socket without colour 3 gets a grey cord.
    OX_Wires::paintWireUsingFillPath(context, cordPoints, cordPointCount, wire ? *wire : grey, true,
                                     OX_Wires::weightWidth(OX_Wires::wireWeight),
                                     OX_Wires::transparencyAlpha(OX_Wires::wireTransparency), OX_Wires::lighting);
}

void OX_View_WireIn::setImageBusy(bool busy) {
    std::lock_guard lock(imageMutex);
    imageBusy = busy;
}

bool OX_View_WireIn::isImageBusy() {
    std::lock_guard lock(imageMutex);
    return imageBusy;
}

void OX_View_WireIn::requestCordImage() {
    OX_Colour* wire = getColour(3);
    if (!wire || !source) return;
    // Set before the job is handed over: the worker may finish and clear the flag before request
    // returns, and setting it afterwards would then leave the socket busy for good.
    setImageBusy(true);
    OX_WireCache::Job job;
    job.socket = this;
    job.count = std::min(cordPointCount, OX_Wires::kMaxCordPoints);
    std::copy(cordPoints, cordPoints + job.count, job.points);
    job.red = wire->red;
    job.green = wire->green;
    job.blue = wire->blue;
    job.colourAlpha = wire->alpha;
    job.width = OX_Wires::weightWidth(OX_Wires::wireWeight);
    job.alpha = OX_Wires::transparencyAlpha(OX_Wires::wireTransparency);
    job.scale = 1;
    const OX_WireLighting& l = OX_Wires::lighting;
    // The order matters, since render fills OX_WireLighting from these four entries by position.
    job.light[0] = l.ambientLightOffset;
    job.light[1] = l.roundness;
    job.light[2] = l.lightNShadow;
    job.light[3] = l.highLight;
    job.rect = cordBox();
    // No worker will clear the flag in this case; clearing it here lets the next paint ask again.
    if (!OX_WireCache::request(job)) setImageBusy(false);
}

namespace {

bool overlapping(const OX_Rect& a, const OX_Rect& b) {
    // Strict comparisons: rectangles that only share an edge do not overlap.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The shown panes that float above the control's panel: a later sibling
// of one of its ancestors (drawn after it) that overlaps that ancestor. The
// module panels lie side by side; an overlay pane (the preset browser, the
// curve editor) or a skin-editing panel lies over them.
void collectFloatingPanes(OX_ViewControl* control, std::vector<OX_Rect>& out) {
    // Starts at the parent, so siblings of the control itself do not count as panes. A null
    // control adds nothing.
    for (OX_ViewControl* a = control ? control->getParentControl() : nullptr; a; a = a->getParentControl())
        for (OX_ViewControl* x = a->getNextControl(); x; x = x->getNextControl())
            if (x->isShown(true) && overlapping(*x->getRect(), *a->getRect())) out.push_back(*x->getRect());
}

// `area` without the rectangles `cuts`, as disjoint rectangles.
std::vector<OX_Rect> subtractRects(const OX_Rect& area, const std::vector<OX_Rect>& cuts) {
    // Each cut splits a piece it overlaps into up to four: full-width strips above and below, then
    // the rests to the left and right between them. Cutting {20, 30, 40, 50} out of {0, 0, 100,
    // 100} leaves {0, 0, 100, 30}, {0, 80, 100, 20}, {0, 30, 20, 50} and {60, 30, 40, 50}. As the
    // pieces are disjoint, a translucent cord is not blended twice. A repeated cut changes
    // nothing, and a fully covered area leaves no pieces.
    std::vector<OX_Rect> pieces{area};
    for (const OX_Rect& c : cuts) {
        std::vector<OX_Rect> left;
        for (const OX_Rect& p : pieces) {
            if (!overlapping(p, c)) {
                left.push_back(p);
                continue;
            }
            const float top = std::max(p.y, c.y), bottom = std::min(p.y + p.h, c.y + c.h);
            if (c.y > p.y) left.push_back(OX_Rect{p.x, p.y, p.w, c.y - p.y});
            if (c.y + c.h < p.y + p.h) left.push_back(OX_Rect{p.x, c.y + c.h, p.w, p.y + p.h - (c.y + c.h)});
            if (c.x > p.x) left.push_back(OX_Rect{p.x, top, c.x - p.x, bottom - top});
            if (c.x + c.w < p.x + p.w) left.push_back(OX_Rect{c.x + c.w, top, p.x + p.w - (c.x + c.w), bottom - top});
        }
        pieces.swap(left);
    }
    return pieces;
}

}  // namespace

void OX_View_WireIn::drawTopLayer(OX_Context* context, const OX_Rect& rect) {
    if (!context || !isShown(true)) return;
    // A cord runs above the module panels but under a pane floating over
    // them: it is drawn only outside such panes.
    std::vector<OX_Rect> covers;
    collectFloatingPanes(this, covers);
    // The source may sit in another panel, under panes that do not cover this one. A pane found
    // from both sides is listed twice, which subtractRects tolerates.
    if (source) collectFloatingPanes(source, covers);
    const OX_Rect box = cordBox();
    // Panes that miss the dirty area or the cord are dropped, so the usual case draws once without
    // clipping.
    covers.erase(std::remove_if(covers.begin(), covers.end(),
                                [&](const OX_Rect& c) { return !overlapping(c, rect) || !overlapping(c, box); }),
                 covers.end());
    if (covers.empty()) return drawCordIn(context, rect);
    for (const OX_Rect& piece : subtractRects(rect, covers)) {
        context->saveState();
        context->setClipRect(piece);
        drawCordIn(context, piece);
        // Undoes this piece's clip before the next one is set.
        context->restoreState();
    }
}

void OX_View_WireIn::drawCordIn(OX_Context* context, const OX_Rect& rect) {
    OX_Colour* wire = getColour(3);
    // The lit look needs a colour: without a "Wire" colour the first cord
    // colour (drawCord falls back to grey when there is none either).
    if (OX_Wires::wireWeight == OX_Wires::kNatural && !wire) wire = OX_Wires::findCordColour(viewMan, 0);
    if (source) {
        if (!source->isShown(true)) return;
        if (OX_Wires::wireWeight == OX_Wires::kNatural && registered && !plugGesture) {
            const OX_Rect box = cordBox();
            bool ready = false;
            {
                std::lock_guard lock(imageMutex);
                // Both are read under one lock, because the worker changes the picture and the
                // flag from its own thread.
                ready = cordImage.isEncoded() && !imageBusy;
            }
            if (!ready) {
                // Until the picture is there, the cord is painted directly in the simpler look
                // without the shader. Each repaint in the meantime queues a fresh job, which
                // replaces the one still waiting.
                OX_Wires::drawCord(context, rect, cordPoints, cordPointCount, wire, OX_Wires::wireWeight,
                                   OX_Wires::wireTransparency);
                requestCordImage();
            } else if (OX_Context* blit = OX_WireCache::blitContext(static_cast<int32_t>(box.w),
                                                                   static_cast<int32_t>(box.h), 1.0f)) {
                {
                    // Held so that the worker cannot encode a new picture during the decoding. The
                    // copy to the screen needs no lock, as the blit context belongs to the main
                    // thread.
                    std::lock_guard lock(imageMutex);
                    // Cords of equal size share this context, so the previous one has to be wiped.
                    blit->clearSurface();
                    cordImage.decode(blit, 0, 0);
                }
                blit->drawContext(context, box, 0);
            }
            lastDrawnStart = cordStart;
            lastDrawnEnd = cordEnd;
            return;
        }
    } else if (!OX_Wires::unconnectedPlugGesture || !plugGesture) {
        // An unconnected cord shows only during its own plug gesture; otherwise nothing is drawn,
        // yet the ends are still recorded as the last drawn ones.
        lastDrawnStart = cordStart;
        lastDrawnEnd = cordEnd;
        return;
    }
    OX_Wires::drawCord(context, rect, cordPoints, cordPointCount, wire, OX_Wires::wireWeight,
                       OX_Wires::wireTransparency);
    lastDrawnStart = cordStart;
    lastDrawnEnd = cordEnd;
}

// ---------------------------------------------------------------------------
// Reordering near cord ends

void OX_View_WireIn::overlayListChanged(OX_ViewControl** list, void** lastSwapped, bool added, bool reAdded) {
    // Looks for one connected cord that passes near this cord's ends and adds it to the overlays
    // again. lastSwapped is a null-ended list of the cords moved so far; writing null to its first
    // entry empties it, which each early way out below does.
    if (!lastSwapped) return;
    if (!added) {
        lastSwapped[0] = nullptr;
        return;
    }
    int32_t swapped = 0;
    bool known = false;
    while (swapped < OX_ViewMan::kMaxOverlays && lastSwapped[swapped]) {
        if (lastSwapped[swapped] == this) known = true;
        ++swapped;
    }
    // A cord that is added again and already stands in the list stops here instead of moving yet
    // another one.
    if (reAdded && known) {
        lastSwapped[0] = nullptr;
        return;
    }
    if (cordPointCount <= 0 || !list) {
        lastSwapped[0] = nullptr;
        return;
    }
    const vec2 ends[2] = {cordPoints[0], cordPoints[cordPointCount - 1]};
    OX_View_WireIn* taken = nullptr;
    for (int32_t i = 0; i < OX_ViewMan::kMaxOverlays && list[i] && !taken; ++i) {
        auto* q = dynamic_cast<OX_View_WireIn*>(list[i]);
        // Other kinds of overlay, this cord itself and cords without a source are passed over.
        if (!q || q == this || !q->source) continue;
        int32_t n = 0;
        const vec2* path = q->getCordPath(&n);
        if (!path) {
            OX_STD::print("path is NULL. can't be right");
            break;
        }
        if (n < 4) continue;
        // The first and last segments are left out, so cords that merely meet at a socket do not
        // count as close through them. With six points, segments 1-2, 2-3 and 3-4 are tested; four
        // points are the fewest that leave one. The first cord within 20 units ends the search.
        for (int32_t k = 1; k + 2 < n && !taken; ++k)
            for (const vec2& e : ends)
                if (pathDistanceToSegment(e, path[k], path[k + 1]) < 20.0f) taken = q;
    }
    if (!taken) {
        lastSwapped[0] = nullptr;
        return;
    }
    bool present = false;
    for (int32_t i = 0; i < swapped; ++i) present = present || lastSwapped[i] == taken;
    if (!present) {
        // An entry needs two free places, one for the cord and one for the closing null.
        if (swapped >= OX_ViewMan::kMaxOverlays - 1) {
            OX_STD::print("last-swapped-list is full. will clear it and return");
            lastSwapped[0] = nullptr;
            return;
        }
        lastSwapped[swapped] = taken;
        lastSwapped[swapped + 1] = nullptr;
    }
    // Comes last, when the moved cord is already recorded in the list.
    if (viewMan) viewMan->addOverlay(taken, true, true);
}
