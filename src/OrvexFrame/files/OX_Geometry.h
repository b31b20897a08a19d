#pragma once
// The framework's float geometry shared by the drawing and window code.

// A rectangle: origin x, y and width w, height h.
struct OX_Rect {
    float x = 0, y = 0, w = 0, h = 0;
};

// A two-component vector (points, sizes, offsets).
template <class T>
struct vecT {
    T x{}, y{};
};
