/*
 * Builds curves from bare x/y pairs and reads their coordinates back as plain vectors, so that a
 * test can compare a whole curve in one assertion.
 */
#pragma once
// Small builders for curve tests.
#include <initializer_list>
#include <utility>
#include <vector>

#include "spline/UnoSpline_Array.h"

namespace curvekit {

inline UnoSpline::Point at(float x, float y) {
    UnoSpline::Point p = UnoSpline::Point::makeDefault();
    p.XY = {x, y};
    return p;
}

// A curve of the given points, inserted by x.
inline UnoSpline::Array curveOf(std::initializer_list<std::pair<float, float>> xy) {
    // Handles and flags keep the values makeDefault gives them.
    UnoSpline::Array a;
    for (const auto& [x, y] : xy) a.insertPoint(at(x, y), -1);
    return a;
}

inline std::vector<float> xs(const UnoSpline::Array& a) {
    std::vector<float> v;
    // Entries from numPoints on are not part of the curve and must not be read.
    for (int32_t i = 0; i < a.numPoints; ++i) v.push_back(a.points[i].XY.x);
    return v;
}

inline std::vector<float> ys(const UnoSpline::Array& a) {
    std::vector<float> v;
    for (int32_t i = 0; i < a.numPoints; ++i) v.push_back(a.points[i].XY.y);
    return v;
}

}  // namespace curvekit
