/*
 * Computes rectangles in place, switching between origin with size and corner form, and finds the
 * resize handle under a point. Results that depend on another rectangle's fields are built in a
 * local first where all four fields change, so a rectangle can be passed to its own toCorners,
 * fromCorners, roundOut or unite.
 */
#include "OrvexFrame/files/OX_Geometry.h"

#include <cmath>

#include "OrvexFrame/std/OX_STD.h"

void OX_Rect::print(const char* label) const {
    OX_STD::print("%s: %f %f %f %f", label, static_cast<double>(x), static_cast<double>(y), static_cast<double>(w),
                  static_cast<double>(h));
}

void OX_Rect::fromPoints(vec2 a, vec2 b) {
    x = std::fmin(a.x, b.x);
    w = std::fabs(a.x - b.x);
    y = std::fmin(a.y, b.y);
    h = std::fabs(a.y - b.y);
}

// {10, 20, 30, 40} becomes {10, 20, 40, 60}; w and h then hold the right and bottom edges until
// fromCorners turns them back.
void OX_Rect::toCorners(const OX_Rect& s) {
    const OX_Rect c{s.x, s.y, s.x + s.w, s.y + s.h};
    *this = c;
}

void OX_Rect::fromCorners(const OX_Rect& s) {
    const OX_Rect r{s.x, s.y, s.w - s.x, s.h - s.y};
    *this = r;
}

void OX_Rect::roundOut(const OX_Rect& s) {
    const float left = std::floor(s.x);
    const float top = std::floor(s.y);
    // The far edge is rounded, not the size: x 1.5 with w 2 ends at 3.5, so the result runs from 1
    // to 4 with width 3.
    const OX_Rect r{left, top, std::ceil(s.x + s.w) - left, std::ceil(s.y + s.h) - top};
    *this = r;
}

// Code 15 is 2 * 6 + 3: left edges aligned, centred vertically.
void OX_Rect::alignTo(const OX_Rect& ref, int code) {
    switch (code / 6) {
        case 1: x = ref.x - w; break;
        case 2: x = ref.x; break;
        case 3: x = ref.x + (ref.w - w) * 0.5f; break;
        case 4: x = ref.x + ref.w - w; break;
        case 5: x = ref.x + ref.w; break;
        default: break;
    }
    switch (code % 6) {
        case 1: y = ref.y - h; break;
        case 2: y = ref.y; break;
        case 3: y = ref.y + (ref.h - h) * 0.5f; break;
        case 4: y = ref.y + ref.h - h; break;
        case 5: y = ref.y + ref.h; break;
        default: break;
    }
}

// An empty rectangle is not special: a default one pulls the point 0, 0 into the result.
void OX_Rect::unite(const OX_Rect& o) {
    const float left = std::fmin(x, o.x);
    const float top = std::fmin(y, o.y);
    const float right = std::fmax(x + w, o.x + o.w);
    const float bottom = std::fmax(y + h, o.y + o.h);
    const OX_Rect r{left, top, right - left, bottom - top};
    *this = r;
}

void OX_Rect::includePoint(vec2 p) {
    const float left = std::fmin(x, p.x);
    const float top = std::fmin(y, p.y);
    const float right = std::fmax(x + w, p.x);
    const float bottom = std::fmax(y + h, p.y);
    const OX_Rect r{left, top, right - left, bottom - top};
    *this = r;
}

int OX_Rect::hitTestHandle(vec2 p) const {
    const bool large = w > 14.0f && h > 14.0f;
    const float s = large ? 7.0f : 5.0f;
    const float e = large ? 3.0f : 2.0f;
    // The inner area, a handle's size away from each edge, is ruled out first. It does not exist
    // when a side is shorter than two handles.
    if (p.x >= x + s && p.x <= x + w - s && p.y >= y + s && p.y <= y + h - s) return -1;

    const auto inSquare = [&](float left, float top) {
        return p.x >= left && p.x <= left + s && p.y >= top && p.y <= top + s;
    };
    // With x 0 and w 100 the middle handle spans 47 to 54.
    const float midX = x + w * 0.5f - e;
    const float midY = y + h * 0.5f - e;
    const float right = x + w - s;
    const float bottom = y + h - s;
    // Where squares overlap (small rectangles) the edges win over the corners.
    if (inSquare(midX, bottom)) return 5;
    if (inSquare(right, midY)) return 3;
    if (inSquare(x, midY)) return 7;
    if (inSquare(midX, y)) return 1;
    if (inSquare(x, y)) return 0;
    if (inSquare(right, y)) return 2;
    if (inSquare(x, bottom)) return 6;
    if (inSquare(right, bottom)) return 4;
    return -1;
}
