#pragma once
// The spectrum of one 2048-sample frame, for tests that check what a wave
// script built: magnitudes and phases by harmonic, and the frame's mean.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OrvexFrame/dsp/OX_FFT.h"
#include "OrvexFrame/dsp/OX_math.h"

namespace frameharmonics {

struct Spectrum {
    std::vector<float> magnitude = std::vector<float>(1024), phase = std::vector<float>(1024);
    double mean = 0;
};

inline Spectrum spectrumOf(const float* frame) {
    constexpr int N = 2048;
    static OX_FFT fft;
    float* in = static_cast<float*>(std::aligned_alloc(16, N * sizeof(float)));
    float* packed = static_cast<float*>(std::aligned_alloc(16, N * sizeof(float)));
    std::memcpy(in, frame, N * sizeof(float));
    fft.FFT(11, in, packed);
    Spectrum s;
    OX_math::magnitudePhaseSpectrum(s.magnitude.data(), s.phase.data(), packed, N);
    for (int i = 0; i < N; ++i) s.mean += frame[i];
    s.mean /= N;
    std::free(packed);
    std::free(in);
    return s;
}

}  // namespace frameharmonics
