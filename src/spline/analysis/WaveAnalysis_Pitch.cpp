// Pitch of a short window: the squared difference between the window and
// its shifted copy (through an FFT autocorrelation), normalised by its
// running mean, searched for the first dip under a ladder of thresholds and
// refined by a parabola through the raw difference values.
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/analysis/WaveAnalysis.h"

namespace WaveAnalysisKit {

std::pair<double, double> detectPitch(const RealArray& window, uint32_t sampleRate, double fmin) {
    const int64_t N = int64_t(window.size());
    // Only a window that starts and ends with 0 can be all zeros.
    bool silent = N == 0;
    if (!silent && window.front() == 0.0 && window.back() == 0.0) {
        double sum = 0.0;
        for (double v : window) sum += std::fabs(v);
        silent = sum == 0.0;
    }
    if (silent) {
        OX_STD::print("No Pitch detected ( zero-array )");
        return {0.0, 0.0};
    }
    const double lagLimit = std::min(double(N - 2), std::ceil(double(sampleRate) / fmin));
    // Fewer than three lags leave the dip search empty.
    if (!(lagLimit >= 3.0)) return {0.0, 0.0};
    const int64_t maxLag = int64_t(lagLimit);

    Eigen::ArrayXd x = Eigen::Map<const Eigen::ArrayXd>(window.data(), N);
    Eigen::ArrayXd energy(N);  // energy[i] = sum of x[k]^2 for k <= i
    double running = 0.0;
    for (int64_t i = 0; i < N; ++i) energy[i] = running += x[i] * x[i];
    const double total = energy[N - 1];

    // r(tau) = sum x[k] x[k + tau], from the power spectrum of the window
    // padded to twice its length.
    RealArray padded(size_t(2 * N), 0.0);
    std::copy(window.begin(), window.end(), padded.begin());
    ComplexArray spectrum = rfftNorm(padded, 'b');
    for (auto& bin : spectrum) bin = {std::norm(bin), 0.0};
    const RealArray r = irfftNorm(spectrum, 'b');

    Eigen::ArrayXd d(maxLag + 1), dn(maxLag + 1);
    for (int64_t tau = 0; tau <= maxLag; ++tau)
        d[tau] = energy[N - 1 - tau] + (total - (tau > 0 ? energy[tau - 1] : 0.0)) - 2.0 * r[size_t(tau)];
    dn[0] = 1.0;
    double cumulative = 0.0;
    for (int64_t tau = 1; tau <= maxLag; ++tau) {
        cumulative += d[tau];
        dn[tau] = d[tau] * double(tau) / cumulative;
    }

    static constexpr double kThresholds[] = {0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.45};
    int64_t found = -1;
    for (double threshold : kThresholds) {
        for (int64_t tau = 1; tau <= maxLag - 2 && found < 0; ++tau)
            if (dn[tau] < threshold && dn[tau] < dn[tau - 1] && dn[tau] <= dn[tau + 1]) found = tau;
        if (found >= 0) break;
    }
    if (found < 0) return {0.0, 0.0};

    // a + b t + c t^2 through the three raw difference values.
    Eigen::Matrix3d A;
    Eigen::Vector3d values;
    for (int k = 0; k < 3; ++k) {
        const double t = double(found - 1 + k);
        A.row(k) << 1.0, t, t * t;
        values[k] = d[found - 1 + k];
    }
    const Eigen::Vector3d abc = A.colPivHouseholderQr().solve(values);
    const double period = -abc[1] / (2.0 * abc[2]);
    // A flat or inverted parabola has no usable vertex; a period below two
    // samples would cut empty segments.
    if (!std::isfinite(period) || period < 2.0) return {0.0, 0.0};
    return {period, double(sampleRate) / period};
}

}  // namespace WaveAnalysisKit
