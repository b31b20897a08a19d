// Cost of the DSP kernels: the 2048-point FFT both ways, the stereo
// resamplers per 64-sample render call, and the filter sections per second
// of audio at 48 kHz.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "OrvexFrame/dsp/OX_FFT.h"
#include "OrvexFrame/dsp/OX_FilterSections.h"
#include "OrvexFrame/dsp/OX_Polyphase.h"

namespace {

// Times transforms, resamplers and filters on white noise prepared before each timed loop. Each
// loop hands a result to DoNotOptimize, so the compiler cannot discard the work. The generator is
// reseeded on every call, so equal lengths give equal samples and the runs stay comparable.
std::vector<float> noise(size_t n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = dist(rng);
    return x;
}

// Owns one zeroed, 16-byte aligned block of floats and frees it with the object. The size in bytes
// should be a multiple of 16, so n should be a multiple of 4.
struct Aligned {
    explicit Aligned(size_t n) : p(static_cast<float*>(std::aligned_alloc(16, n * sizeof(float)))) {
        std::memset(p, 0, n * sizeof(float));
    }
    ~Aligned() { std::free(p); }
    float* p;
};

void BM_FFT2048Forward(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the object is then built just once.
    static OX_FFT fft;
    Aligned in(2048), out(2048);
    const auto x = noise(2048);
    std::memcpy(in.p, x.data(), sizeof(float) * 2048);
    for (auto _ : state) {
        // The size is passed as a power of two: 2^11 = 2048.
        fft.FFT(11, in.p, out.p);
        benchmark::DoNotOptimize(out.p[5]);
    }
}
BENCHMARK(BM_FFT2048Forward);

void BM_FFT2048Inverse(benchmark::State& state) {
    static OX_FFT fft;
    Aligned spectrum(2048), out(2048);
    const auto x = noise(2048);
    // The noise stands directly for spectrum data; no forward transform is run first.
    std::memcpy(spectrum.p, x.data(), sizeof(float) * 2048);
    for (auto _ : state) {
        fft.inverseFFT(11, spectrum.p, out.p);
        benchmark::DoNotOptimize(out.p[5]);
    }
}
BENCHMARK(BM_FFT2048Inverse);

// One render call (64 stereo samples) up and down by 2^stages, as an effect
// that oversamples does it.
void BM_ResampleUpDown(benchmark::State& state) {
    const int stages = int(state.range(0));
    constexpr int n = 64;
    const auto L = noise(n), R = noise(n);
    // Room for two channels at the highest rate: one stage needs 64 * 2 * 2 = 256 floats, three
    // stages 64 * 8 * 2 = 1024.
    Aligned buf(size_t(n) * 4 << (stages - 1));
    std::vector<float> outL(n), outR(n);
    // Zeroed once and kept across iterations, so each block continues from the last one as in a
    // running stream. Each stage has its own state in each direction.
    OX_Polyphase::StageState up[3] = {}, down[3] = {};
    for (auto _ : state) {
        switch (stages) {
            case 1:
                OX_Polyphase::upsample2x(buf.p, L.data(), R.data(), n, up[0]);
                OX_Polyphase::downsample2x(outL.data(), outR.data(), buf.p, n, down[0]);
                break;
            case 2:
                OX_Polyphase::upsample4x(buf.p, L.data(), R.data(), n, up[0], up[1]);
                OX_Polyphase::downsample4x(outL.data(), outR.data(), buf.p, n, down[0], down[1]);
                break;
            default:
                OX_Polyphase::upsample8x(buf.p, L.data(), R.data(), n, up[0], up[1], up[2]);
                OX_Polyphase::downsample8x(outL.data(), outR.data(), buf.p, n, down[0], down[1], down[2]);
        }
        benchmark::DoNotOptimize(outL[0]);
    }
    // Counts stereo samples at the base rate, so the figures for different stage counts compare
    // directly.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ResampleUpDown)->Arg(1)->Arg(2)->Arg(3);

// One second of mono audio at 48 kHz through one section.
void BM_SvfSectionSecond(benchmark::State& state) {
    const auto x = noise(48000);
    SvfSection s;
    s.design(SvfSection::bell, 1200.0f, 0.13f, -11.0f, 48000.0f);
    for (auto _ : state) {
        float acc = 0;
        // Summing makes every output matter, so no step can be dropped. The section is not reset
        // between passes.
        for (float v : x) acc += s.step(v);
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_SvfSectionSecond);

void BM_OnePoleSecond(benchmark::State& state) {
    const auto x = noise(48000);
    OnePoleLowpass lp;
    // Set once outside the loop, so the timing covers the steps and not the corner calculation.
    lp.setCorner(300.0f, 48000.0f);
    for (auto _ : state) {
        float acc = 0;
        for (float v : x) acc += lp.step(v);
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_OnePoleSecond);

}  // namespace
