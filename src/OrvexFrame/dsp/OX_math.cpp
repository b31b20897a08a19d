/*
 * Evaluates seven cosine-sum windows, checks them numerically and converts between a packed
 * spectrum and magnitude and phase arrays. The self-test walks a table of windows, samples each
 * through its function pointer and stops at the first that fails. The packed layout keeps cosine
 * parts at s[j] and sine parts at s[N/2 + j], with slot N/2 holding the Nyquist term, which the
 * conversions drop or ignore. magnitudePhaseSpectrum and polarToSpectrum are inverses apart from
 * that term and rounding.
 */
#include "OrvexFrame/dsp/OX_math.h"

#include <cmath>
#include <numbers>

#include "OrvexFrame/std/OX_STD.h"

namespace OX_math {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// 1 / 4.636: makes the flat-top window 1 at its centre.
constexpr double kFlatTopScale = 0.21570319240724767;

// At x = 0.5 this is +1 for even k and -1 for odd k, so the alternating signs in the windows turn
// into a plain sum of the coefficients there, for example 0.42 + 0.5 + 0.08 = 1.
inline double c(int k, double x) { return std::cos(kTwoPi * k * x); }

}  // namespace

double window_hann(double x) { return 0.5 * (1.0 - c(1, x)); }

double window_hamming(double x) { return 0.54 - 0.46 * c(1, x); }

double window_blackman(double x) { return 0.42 - 0.5 * c(1, x) + 0.08 * c(2, x); }

double window_nuttall(double x) {
    return 0.355768 - 0.487396 * c(1, x) + 0.144232 * c(2, x) - 0.012604 * c(3, x);
}

double window_blackmann_nuttall(double x) {
    return 0.3635819 - 0.4891775 * c(1, x) + 0.1365995 * c(2, x) - 0.0106411 * c(3, x);
}

double window_blackmann_harris(double x) {
    return 0.35875 - 0.48829 * c(1, x) + 0.14128 * c(2, x) - 0.01168 * c(3, x);
}

double window_flatTop(double x) {
    return (1.0 - 1.93 * c(1, x) + 1.29 * c(2, x) - 0.388 * c(3, x) + 0.028 * c(4, x)) *
           kFlatTopScale;
}

namespace {

struct WindowCase {
    double (*fn)(double);
    double valueAtZero;  // NaN: compare with the far end instead
    const char* brokenLine;
};

// Each end value is the window's formula at x = 0, such as 0.54 - 0.46 = 0.08; the entries around
// 1e-17 are rounding residue of a sum that is 0 on paper.
const WindowCase kWindows[] = {
    {window_hann, 0.0, "ALERT: OX_math::window_hann window broken"},
    {window_hamming, 0.08, "ALERT: OX_math::window_hamming window broken"},
    {window_blackman, -1.39e-17, "ALERT: OX_math::window_blackman window broken"},
    {window_nuttall, -2.43e-17, "ALERT: OX_math::window_nuttall window broken"},
    {window_blackmann_nuttall, 0.0003628, "ALERT: OX_math::window_blackmann_nuttall window broken"},
    {window_blackmann_harris, 0.00006, "ALERT: OX_math::window_blackmann_harris window broken"},
    {window_flatTop, NAN, "ALERT: OX_math::window_flatTop window broken"},
};

// The tolerance is absolute: at 1.0 it accepts the next float below (about 6e-8 away) but not the
// next above (about 1.2e-7). A NaN compares false and so fails.
bool near(float a, float b) { return std::fabs(a - b) <= 1e-7f; }

bool windowPasses(const WindowCase& w) {
    float v[201];
    for (int i = 0; i <= 200; ++i) v[i] = float(w.fn(i / 200.0));
    if (!near(v[100], 1.0f)) {
        OX_STD::print("Window center not 1, but %.10f instead", double(v[100]));
        return false;
    }
    const float end = std::isnan(w.valueAtZero) ? v[200] : float(w.valueAtZero);
    if (!near(v[0], end)) {
        OX_STD::print("Window not symmetric - pos %d is %.7f vs %.7f", 0, double(v[0]), double(end));
        return false;
    }
    // Pairs run from 1 with 199 to 99 with 101; the centre sample 100 was tested above.
    for (int p = 1; p <= 99; ++p) {
        if (!near(v[p], v[200 - p])) {
            OX_STD::print("Window not symmetric - pos %d is %.7f vs %.7f", p, double(v[p]),
                          double(v[200 - p]));
            return false;
        }
    }
    return true;
}

}  // namespace

int windowSelfTest() {
    for (const WindowCase& w : kWindows) {
        if (!windowPasses(w)) {
            OX_STD::print("%s", w.brokenLine);
            return 0;
        }
    }
    return 1;
}

int windowSelfTestOnce() {
    // The static is initialised by the first caller while concurrent callers wait, so a broken
    // window is logged once and later calls just read the stored result.
    static const int result = windowSelfTest();
    return result;
}

void floatReport(const char* format, const char* text) { OX_STD::print(format, text); }

void magnitudeSpectrum(float* s, int N) {
    const int h = N / 2;
    if (h <= 0) return;
    s[h] = 0.0f;  // the Nyquist term is dropped
    s[0] = s[0] * s[0];
    // Works in place because slot j is written only after both of its parts are read. With N = 8,
    // s[1] = 3 and s[5] = 4 give s[1] = 5.
    for (int j = 1; j < h; ++j) s[j] = s[j] * s[j] + s[h + j] * s[h + j];
    for (int j = 0; j < h; ++j) s[j] = std::sqrt(s[j]);
}

// mag and phase must not overlap s, because the phases are taken from s after mag has been
// written.
void magnitudePhaseSpectrum(float* mag, float* phase, const float* s, int N) {
    const int h = N / 2;
    if (h <= 0) return;
    mag[0] = s[0] * s[0];
    for (int j = 1; j < h; ++j) mag[j] = s[h + j] * s[h + j] + s[j] * s[j];
    for (int j = 0; j < h; ++j) mag[j] = std::sqrt(mag[j]);
    for (int j = 0; j < h; ++j) phase[j] = std::atan2(s[j], s[h + j]);
    // Replaces the value the loop computed for j = 0, which read the Nyquist slot as a sine part.
    // The sign of DC survives only here, since mag[0] is its absolute value.
    phase[0] = s[0] >= 0.0f ? 1.5707964f : -1.5707964f;
    for (int j = 1; j < h; ++j)
        if (mag[j] == 0.0f) phase[j] = 0.0f;
}

void polarToSpectrum(float* s, const float* mag, const float* phase, int N) {
    const int h = N / 2;
    if (h <= 0) return;
    for (int j = 0; j < h; ++j) {
        float sn, cs;
        sincosf(phase[j], &sn, &cs);
        s[j] = sn * mag[j];
        s[h + j] = cs * mag[j];
    }
    // Has to follow the loop, which stores cos(phase[0]) * mag[0] in this slot at j = 0.
    s[h] = 0.0f;
}

}  // namespace OX_math
