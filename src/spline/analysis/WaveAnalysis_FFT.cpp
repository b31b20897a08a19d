// Real FFTs with a chosen normalisation and Fourier resampling, on FFTW in
// double precision. One plan per call (FFTW_ESTIMATE, no measuring); plans
// are made and destroyed under the process's planner lock, executed without.
#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/vecmath/FftwPlannerLock.h"
#include "spline/analysis/WaveAnalysis.h"

namespace WaveAnalysisKit {

namespace {

double forwardScale(char norm, size_t n) {
    return norm == 'f' ? 1.0 / double(n) : norm == 'b' ? 1.0 : 1.0 / std::sqrt(double(n));
}

double backwardScale(char norm, size_t n) {
    return norm == 'f' ? 1.0 : norm == 'b' ? 1.0 / double(n) : 1.0 / std::sqrt(double(n));
}

// A buffer of FFTW's alignment, freed with its owner.
template <class T>
struct FftwBuffer {
    explicit FftwBuffer(size_t n) : data(static_cast<T*>(fftw_malloc(sizeof(T) * (n ? n : 1)))) {}
    ~FftwBuffer() { fftw_free(data); }
    FftwBuffer(const FftwBuffer&) = delete;
    FftwBuffer& operator=(const FftwBuffer&) = delete;
    T* data;
};

// A plan made and destroyed under the planner lock.
struct Plan {
    template <class Make>
    explicit Plan(Make make) {
        std::lock_guard<std::mutex> lock(platform::vecmath::fftwPlannerLock());
        plan = make();
    }
    ~Plan() {
        std::lock_guard<std::mutex> lock(platform::vecmath::fftwPlannerLock());
        if (plan) fftw_destroy_plan(plan);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    void run() const {
        if (plan) fftw_execute(plan);
    }
    fftw_plan plan = nullptr;
};

}  // namespace

ComplexArray rfftNorm(const RealArray& x, char norm) {
    const size_t n = x.size();
    ComplexArray X(n / 2 + 1, {0.0, 0.0});
    if (n == 0) return X;
    const double c = forwardScale(norm, n);
    if (n == 1) {
        X[0] = {c * x[0], 0.0};
        return X;
    }
    FftwBuffer<double> in(n);
    FftwBuffer<fftw_complex> out(n / 2 + 1);
    Plan plan([&] { return fftw_plan_dft_r2c_1d(int(n), in.data, out.data, FFTW_ESTIMATE); });
    std::memcpy(in.data, x.data(), n * sizeof(double));
    plan.run();
    for (size_t k = 0; k < X.size(); ++k) X[k] = {c * out.data[k][0], c * out.data[k][1]};
    return X;
}

RealArray irfftNorm(const ComplexArray& X, char norm) {
    const size_t m = X.size();
    if (m < 2) return {};  // 2m - 2 samples: none
    const size_t n = 2 * m - 2;
    RealArray y(n, 0.0);
    // The complex-to-real transform destroys its input: it works on a copy.
    FftwBuffer<fftw_complex> in(m);
    FftwBuffer<double> out(n);
    Plan plan([&] { return fftw_plan_dft_c2r_1d(int(n), in.data, out.data, FFTW_ESTIMATE); });
    for (size_t k = 0; k < m; ++k) {
        in.data[k][0] = X[k].real();
        in.data[k][1] = X[k].imag();
    }
    plan.run();
    const double c = backwardScale(norm, n);
    for (size_t i = 0; i < n; ++i) y[i] = c * out.data[i];
    return y;
}

RealArray fourierResample(const RealArray& x, size_t a) {
    const size_t h = x.size();
    if (a == h) return x;
    if (a == 0) return {};
    if (h == 0) return RealArray(a, 0.0);
    const ComplexArray X = rfftNorm(x, 's');
    ComplexArray Y(a, {0.0, 0.0});
    if (h < a) {
        const size_t o = (h + 1) / 2;
        for (size_t k = 0; k < o; ++k) Y[k] = X[k];
        if (h % 2 == 1) {
            for (size_t k = a - o + 1; k < a; ++k) Y[k] = std::conj(X[a - k]);
        } else {
            // The old Nyquist bin splits between +o and -o.
            Y[o] = X[o] * 0.5;
            Y[a - o] = X[o] * 0.5;
            for (size_t k = a - o + 1; k < a; ++k) Y[k] = std::conj(X[a - k]);
        }
    } else {
        const size_t o = (a + 1) / 2;
        for (size_t k = 0; k < o; ++k) Y[k] = X[k];
        if (a % 2 == 1) {
            for (size_t k = o; k < a; ++k) Y[k] = std::conj(X[a - k]);
        } else {
            // The new Nyquist bin takes twice the old bin there.
            Y[o] = X[o] * 2.0;
            for (size_t k = o + 1; k < a; ++k) Y[k] = std::conj(X[a - k]);
        }
    }
    RealArray y(a, 0.0);
    if (a == 1) {
        y[0] = Y[0].real() / std::sqrt(double(h));
        return y;
    }
    FftwBuffer<fftw_complex> buffer(a);
    Plan plan([&] { return fftw_plan_dft_1d(int(a), buffer.data, buffer.data, FFTW_BACKWARD, FFTW_ESTIMATE); });
    for (size_t k = 0; k < a; ++k) {
        buffer.data[k][0] = Y[k].real();
        buffer.data[k][1] = Y[k].imag();
    }
    plan.run();
    const double c = 1.0 / std::sqrt(double(h));
    for (size_t i = 0; i < a; ++i) y[i] = c * buffer.data[i][0];
    return y;
}

}  // namespace WaveAnalysisKit
