#pragma once
// A natural cubic spline through a short list of 2-D points, resampled at
// whole-unit steps of x. The EQ views turn a handful of control points into
// one point per x unit with it. [main thread; no shared state]

#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"

class CubicSpline {
public:
    // One spline piece: on x <= t the value is a + b u + c u^2 + d u^3 with
    // u = t - x.
    struct Piece {
        float x = 0, a = 0, b = 0, c = 0, d = 0;
    };

    CubicSpline() = default;
    ~CubicSpline() = default;

    // Appends one piece per pair of neighbouring points (natural boundary:
    // zero second derivative at both ends). Expects at least two points in
    // increasing x order; repeated x values give zero for the quotients that
    // would divide by the zero length.
    void build(const std::vector<vecT<float>>& points);

    // The spline's value at x. Left of the first knot the first piece is
    // extended, right of the last knot the last one; an empty spline gives 0.
    float evaluate(float x) const;

    const std::vector<Piece>& pieces() const { return pieces_; }

    // Clears `out`; with three or more input points builds `spline` (which
    // must be empty) from them and writes the first point, (k, S(k)) for
    // k = trunc(x0), trunc(x0) + 1, ... below the last point's x, then the
    // last point.
    static void resampleUnitSteps(CubicSpline& spline, const std::vector<vecT<float>>& in,
                                  std::vector<vecT<float>>& out);

private:
    std::vector<Piece> pieces_;
};
