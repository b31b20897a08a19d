/*
 * Builds and fills a hexagon whose left and right tips lie at half height, with the slopes fixed
 * at 60 degrees. Each tip is found by intersecting a slope with the horizontal middle line; when
 * it falls outside the rectangle, the slopes are cut at the vertical sides and the hexagon becomes
 * an eight-point shape. getOutline does this for the shape's own hexOut, buildPath for a given
 * percentage and a rectangle shrunk by one pixel.
 */
#include "OX_View/graphics/OX_ShapeHexaRect.h"

#include <cmath>

#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// The slopes run at 60 degrees from the horizontal towards the middle.
constexpr vec2 kSlope{-0.49999982f, 0.8660255f};
constexpr const char* kNoCrossing = "OX_ShapeHexaRect !vec2RayIntersect";

}  // namespace

// Solves p + d * t = q + e * s for t with cross products. The lines count as endless: t may be
// negative or above 1.
vec2 OX_ShapeHexaRect::vec2RayIntersect(vec2 p, vec2 d, vec2 q, vec2 e, const char* failureText) {
    const float den = d.x * e.y - d.y * e.x;
    const vec2 pq = q - p;
    if (std::fabs(static_cast<double>(den)) < 1e-5) {
        OX_STD::print("%s", failureText);
        // Parallel lines have no single crossing: if they coincide, the middle of d's span stands
        // in, otherwise the origin.
        const bool coincide = std::fabs(static_cast<double>(pq.x * d.y - pq.y * d.x)) < 1e-5;
        return coincide ? p + d * 0.5f : vec2{0.0f, 0.0f};
    }
    const float t = (pq.x * e.y - pq.y * e.x) / den;
    return p + d * t;
}

OX_ShapeHexaRect::OX_ShapeHexaRect(OX_ViewMan* vm, int32_t scriptIndex) : OX_Shape(vm, scriptIndex) {}

int32_t OX_ShapeHexaRect::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    // A percentage of the width cut from each end of the top and bottom edges; at 50 both edges
    // shrink to a point.
    describeFloat(out[0], "hexOut", &hexOut, 0, 50, 0, 1);
    return 1;
}

int32_t OX_ShapeHexaRect::getOutline(vec2* points, const OX_Rect& b, int32_t maxPoints, float, float) {
    // Eight points is the larger of the two forms, so smaller buffers are refused before anything
    // is written.
    if (!points || maxPoints < 8) return 0;
    const float d = b.w * hexOut * 0.01f;
    const vec2 t1{b.x + d, b.y}, t2{b.x + b.w - d, b.y};
    const vec2 b2{b.x + b.w - d, b.y + b.h}, b1{b.x + d, b.y + b.h};
    const float cy = b.y + b.h / 2.0f;
    // For a 200 x 60 rectangle at x = 0 and hexOut 20, the slope starts at 40 and meets the middle
    // line at about 22.7, giving six points. With hexOut 5 it starts at 10 and ends at about -7.3,
    // so the sides cut it.
    const vec2 ml = vec2RayIntersect(t1, kSlope, vec2{b.x + b.w / 2.0f, cy}, vec2{1.0f, 0.0f}, kNoCrossing);
    const vec2 mr{2.0f * b.x + b.w - ml.x, cy};
    int32_t n = 0;
    if (ml.x >= b.x) {
        for (const vec2& p : {t1, t2, mr, b2, b1, ml}) points[n++] = p;
    } else {
        const vec2 down{0.0f, 1.0f};
        const vec2 left{b.x, b.y}, right{b.x + b.w, b.y};
        points[n++] = t1;
        points[n++] = t2;
        // The points run clockwise on screen, so the right side is cut from top to bottom and the
        // left side further down from bottom to top.
        points[n++] = vec2RayIntersect(t2, mr - t2, right, down, "OX_ShapeHexaRect !vec2RayIntersect 4");
        points[n++] = vec2RayIntersect(mr, b2 - mr, right, down, "OX_ShapeHexaRect !vec2RayIntersect 5");
        points[n++] = b2;
        points[n++] = b1;
        points[n++] = vec2RayIntersect(b1, ml - b1, left, down, "OX_ShapeHexaRect !vec2RayIntersect 3");
        points[n++] = vec2RayIntersect(t1, ml - t1, left, down, "OX_ShapeHexaRect !vec2RayIntersect 2");
    }
    if (maxPoints > n) points[n] = t1;  // the closing point, not counted
    return n;
}

void OX_ShapeHexaRect::drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour*,
                                 float value, float extra, float alpha) {
    if (!context) return;
    Paints paints(context, alpha);
    if (!paints.visible()) return;
    OX_Colour* colour = paints.use(colour0 ? colour0 : colours[0]);
    // Eight points and the closing one fit.
    vec2 points[10];
    const int32_t n = getOutline(points, bounds, 10, value, extra);
    if (!colour) return;
    drawLogRect("painting OX_ShapeHexaRect", bounds);
    context->setColour(colour);
    context->fillPolygon(points, n, nullptr);
}

// Appends to out and returns how many points it added; a percentage of zero, below zero or NaN
// adds nothing.
int32_t OX_ShapeHexaRect::buildPath(std::vector<vec2>& out, const OX_Rect& r, float percentage) {
    if (!(percentage > 0.0f)) return 0;
    const float left = r.x + 1.0f, top = r.y + 1.0f;
    const float width = r.w - 2.0f, height = r.h - 2.0f;
    const float right = left + width, bottom = top + height;
    const float inset = static_cast<float>(static_cast<double>(width) * static_cast<double>(percentage * 0.01f));
    const vec2 g{left + inset, top}, u{right - inset, top}, q{left + inset, bottom}, s{right - inset, bottom};
    const vec2 middle{left + width / 2.0f, top + height / 2.0f};
    const vec2 tip = vec2RayIntersect(g, kSlope, middle, vec2{1.0f, 0.0f}, kNoCrossing);
    const vec2 rightTip{(left + right) - tip.x, tip.y};
    if (tip.x >= left && tip.x <= right && tip.y >= top && tip.y <= bottom) {
        // Runs down the left side first, the opposite direction to getOutline.
        out.insert(out.end(), {g, tip, q, s, rightTip, u});
        return 6;
    }
    const vec2 vertical{0.0f, 1.0f};
    const vec2 leftSide{left, top}, rightSide{right, top};
    out.insert(out.end(), {vec2RayIntersect(tip, g - tip, leftSide, vertical, kNoCrossing),
                           vec2RayIntersect(tip, q - tip, leftSide, vertical, kNoCrossing), q, s,
                           vec2RayIntersect(rightTip, s - rightTip, rightSide, vertical, kNoCrossing),
                           vec2RayIntersect(rightTip, u - rightTip, rightSide, vertical, kNoCrossing), u, g});
    return 8;
}

// Appends the four corners from the bottom-left, counter-clockwise on screen, without repeating
// the first.
void appendRectPath(std::vector<vec2>& out, const OX_Rect& r) {
    out.insert(out.end(), {{r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}, {r.x + r.w, r.y}, {r.x, r.y}});
}
