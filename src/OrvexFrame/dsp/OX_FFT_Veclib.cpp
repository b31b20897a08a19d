// The transforms of OX_FFT on the vector library's packed real FFT.
#include <cstdint>

#include "OrvexFrame/dsp/OX_FFT.h"
#include "OrvexFrame/std/OX_STD.h"

using namespace platform::vecmath;

namespace {

// Room for the split form of the largest size, on the caller's stack (64 KB):
// the real half first, the imaginary half right behind it.
constexpr int kMaxSize = 1 << OX_FFT::kMaxLog2;

bool aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

}  // namespace

void OX_FFT::FFT(int k, const float* in, float* out) const {
    if (!aligned16(in)) {
        OX_STD::print("ERROR: OX_AudioMan::FFT(): inSample must be sse aligned!");
        return;
    }
    const FFTSetup* setup = setupFor(k);
    if (!setup || !*setup) {
        OX_STD::print("ERROR: OX_AudioMan::FFT(): log2 size %d outside 2..14", k);
        return;
    }
    const int h = 1 << (k - 1);
    alignas(16) float buffer[kMaxSize];
    float* re = buffer;
    float* im = buffer + h;
    const DSPSplitComplex split{re, im};
    vDSP_ctoz(in, 2, &split, 1, size_t(h));
    vDSP_fft_zrip(*setup, &split, 1, unsigned(k), kFFTDirection_Forward);
    // The library leaves 2 X; the packing wants 2 X / N with the sines negated.
    const float scale = 1.0f / float(2 * h);
    for (int i = 0; i < h; ++i) {
        out[i] = re[i] * scale;
        out[h + i] = im[i] * -scale;
    }
}

void OX_FFT::inverseFFT(int k, const float* spectrum, float* out) const {
    const FFTSetup* setup = setupFor(k);
    if (!setup || !*setup) {
        OX_STD::print("ERROR: OX_AudioMan::inverseFFT(): log2 size %d outside 2..14", k);
        return;
    }
    const int h = 1 << (k - 1);
    alignas(16) float buffer[kMaxSize];
    float* re = buffer;
    float* im = buffer + h;
    // Halving undoes the forward 2/N against the library's unscaled inverse.
    for (int i = 0; i < h; ++i) {
        re[i] = spectrum[i] * 0.5f;
        im[i] = spectrum[h + i] * -0.5f;
    }
    const DSPSplitComplex split{re, im};
    vDSP_fft_zrip(*setup, &split, 1, unsigned(k), kFFTDirection_Inverse);
    vDSP_ztoc(&split, 1, out, 2, size_t(h));
}
