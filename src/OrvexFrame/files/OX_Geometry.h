#pragma once
// The framework's float geometry shared by the drawing and window code.
//
// Coordinates are GUI units, x to the right and y downwards.

// A two-component vector (points, sizes, offsets).
template <class T>
struct vecT {
    T x{}, y{};
};

// Points of drawing paths and GUI positions.
using vec2 = vecT<float>;
using OX_Point = vecT<float>;

inline vec2 operator+(vec2 a, vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline vec2 operator-(vec2 a, vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline vec2 operator-(vec2 a) { return {-a.x, -a.y}; }
inline vec2 operator*(vec2 a, float s) { return {a.x * s, a.y * s}; }
inline vec2 operator*(float s, vec2 a) { return {a.x * s, a.y * s}; }
inline vec2 operator/(vec2 a, float s) { return {a.x / s, a.y / s}; }
inline vec2& operator+=(vec2& a, vec2 b) { a.x += b.x; a.y += b.y; return a; }
inline vec2& operator-=(vec2& a, vec2 b) { a.x -= b.x; a.y -= b.y; return a; }
// Exact equality of both coordinates (separators and duplicates are found so).
inline bool operator==(vec2 a, vec2 b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(vec2 a, vec2 b) { return !(a == b); }
inline float dot(vec2 a, vec2 b) { return a.x * b.x + a.y * b.y; }

// A rectangle: origin x, y and width w, height h. Stays an aggregate, so
// OX_Rect{x, y, w, h} builds one.
struct OX_Rect {
    float x = 0, y = 0, w = 0, h = 0;

    // Logs "<label>: x y w h".
    void print(const char* label) const;
    // The rectangle spanned by two points, whatever their order.
    void fromPoints(vec2 a, vec2 b);
    // Stores the source's corners (x, y, x + w, y + h) in the four fields.
    void toCorners(const OX_Rect& source);
    // The inverse of toCorners: (x1, y1, x2 - x1, y2 - y1).
    void fromCorners(const OX_Rect& corners);
    // The smallest rectangle of whole units that holds the source.
    void roundOut(const OX_Rect& source);
    // Places this rectangle relative to `reference` without changing its size:
    // horizontal mode code / 6, vertical mode code % 6 (1 outside before,
    // 2 edges aligned at the start, 3 centred, 4 edges aligned at the end,
    // 5 outside after; anything else leaves the coordinate).
    void alignTo(const OX_Rect& reference, int code);
    // Whether `other` lies wholly inside this rectangle (edges may touch).
    bool holds(const OX_Rect& other) const {
        return x <= other.x && y <= other.y && x + w >= other.x + other.w && y + h >= other.y + other.h;
    }
    // The smallest rectangle holding this one and `other`.
    void unite(const OX_Rect& other);
    // The smallest rectangle holding this one and the point.
    void includePoint(vec2 point);
    // The edit-mode resize handle under the point, numbered clockwise from
    // the top-left corner (0 top-left, 1 top, ... 7 left); -1 for none.
    int hitTestHandle(vec2 point) const;
};
