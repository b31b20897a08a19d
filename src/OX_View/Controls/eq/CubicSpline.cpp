/*
 * Solves the tridiagonal system of a natural cubic spline and samples the result. build eliminates
 * forwards, then substitutes backwards to get each piece's coefficients; evaluate looks up a
 * piece, and resampleUnitSteps chains the two.
 */
#include "OX_View/Controls/eq/CubicSpline.h"

#include <cmath>

void CubicSpline::build(const std::vector<vecT<float>>& p) {
    if (p.size() < 2) return;
    const size_t n = p.size() - 1;
    // Single precision throughout, as the views that compare against these
    // values expect the float rounding.
    std::vector<float> h(n), l(n + 1), mu(n + 1), z(n + 1), c(n + 1);
    h[0] = p[1].x - p[0].x;
    l[0] = 1;
    mu[0] = 0;
    z[0] = 0;
    for (size_t i = 1; i < n; ++i) {
        h[i] = p[i + 1].x - p[i].x;
        l[i] = 2.0f * (p[i + 1].x - p[i - 1].x) - h[i - 1] * mu[i - 1];
        // A zero pivot, possible with repeated x values, gives 0 instead of an infinity that would
        // spread through the sweep.
        mu[i] = l[i] != 0 ? h[i] / l[i] : 0.0f;
        float alpha = 0;
        if (h[i] != 0 && h[i - 1] != 0)
            alpha = 3.0f * (p[i + 1].y - p[i].y) / h[i] - 3.0f * (p[i].y - p[i - 1].y) / h[i - 1];
        z[i] = l[i] != 0 ? (alpha - h[i - 1] * z[i - 1]) / l[i] : 0.0f;
    }
    l[n] = 1;
    z[n] = 0;
    c[n] = 0;
    std::vector<Piece> fresh(n);
    // Runs from the end because c[j] needs c[j + 1].
    for (size_t j = n; j-- > 0;) {
        c[j] = z[j] - mu[j] * c[j + 1];
        float b = 0, d = 0;
        if (h[j] != 0) {
            b = (p[j + 1].y - p[j].y) / h[j] - h[j] * (c[j + 1] + 2.0f * c[j]) / 3.0f;
            d = (c[j + 1] - c[j]) / (3.0f * h[j]);
        }
        fresh[j] = {p[j].x, p[j].y, b, c[j], d};
    }
    pieces_.insert(pieces_.end(), fresh.begin(), fresh.end());
}

float CubicSpline::evaluate(float x) const {
    if (pieces_.empty()) return 0;
    // An x exactly on a knot uses the piece that ends there.
    size_t k = 0;
    while (k < pieces_.size() && pieces_[k].x < x) ++k;
    const Piece& s = pieces_[k == 0 ? 0 : k - 1];
    const float u = x - s.x;
    return s.a + s.b * u + s.c * u * u + s.d * u * u * u;
}

void CubicSpline::resampleUnitSteps(CubicSpline& spline, const std::vector<vecT<float>>& in,
                                    std::vector<vecT<float>>& out) {
    out.clear();
    if (in.size() < 3) return;
    spline.build(in);
    const vecT<float> first = in.front(), last = in.back();
    out.push_back(first);
    // A non-finite end would make the unit walk endless or meaningless.
    if (std::isfinite(first.x) && std::isfinite(last.x)) {
        // From 2.7 the walk starts at 2, left of the first point. The counter is a double because
        // a float stops advancing by 1 at 2^24.
        for (double k = std::trunc(static_cast<double>(first.x)); k < last.x; k += 1.0)
            out.push_back({static_cast<float>(k), spline.evaluate(static_cast<float>(k))});
    }
    out.push_back(last);
}
