#include "OX_View/graphics/OX_ShapeHexaRect.h"

#include <cmath>

#include "OrvexFrame/std/OX_STD.h"

namespace {

// Where the line through p with direction d meets the line through q with
// direction e.
vec2 rayIntersect(vec2 p, vec2 d, vec2 q, vec2 e) {
    const float den = d.x * e.y - d.y * e.x;
    if (std::fabs(static_cast<double>(den)) < 1e-5) {
        OX_STD::print("OX_ShapeHexaRect !vec2RayIntersect");
        const vec2 pq = q - p;
        const bool coincide = std::fabs(static_cast<double>(pq.x * d.y - pq.y * d.x)) < 1e-5;
        return coincide ? p + d * 0.5f : vec2{0.0f, 0.0f};
    }
    const vec2 pq = q - p;
    const float t = (pq.x * e.y - pq.y * e.x) / den;
    return p + d * t;
}

}  // namespace

int32_t OX_ShapeHexaRect::buildPath(std::vector<vec2>& out, const OX_Rect& r, float percentage) {
    if (!(percentage > 0.0f)) return 0;
    const float left = r.x + 1.0f, top = r.y + 1.0f;
    const float width = r.w - 2.0f, height = r.h - 2.0f;
    const float right = left + width, bottom = top + height;
    const float inset = static_cast<float>(static_cast<double>(width) * static_cast<double>(percentage * 0.01f));
    const vec2 g{left + inset, top}, u{right - inset, top}, q{left + inset, bottom}, s{right - inset, bottom};
    // The slopes run at 60 degrees from the horizontal towards the middle.
    const vec2 slope{-0.49999982f, 0.8660255f};
    const vec2 middle{left + width / 2.0f, top + height / 2.0f};
    const vec2 tip = rayIntersect(g, slope, middle, vec2{1.0f, 0.0f});
    const vec2 rightTip{(left + right) - tip.x, tip.y};
    if (tip.x >= left && tip.x <= right && tip.y >= top && tip.y <= bottom) {
        out.insert(out.end(), {g, tip, q, s, rightTip, u});
        return 6;
    }
    const vec2 vertical{0.0f, 1.0f};
    const vec2 leftSide{left, top}, rightSide{right, top};
    out.insert(out.end(), {rayIntersect(tip, g - tip, leftSide, vertical), rayIntersect(tip, q - tip, leftSide, vertical),
                           q, s, rayIntersect(rightTip, s - rightTip, rightSide, vertical),
                           rayIntersect(rightTip, u - rightTip, rightSide, vertical), u, g});
    return 8;
}

void appendRectPath(std::vector<vec2>& out, const OX_Rect& r) {
    out.insert(out.end(), {{r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}, {r.x + r.w, r.y}, {r.x, r.y}});
}
