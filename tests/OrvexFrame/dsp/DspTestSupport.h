#pragma once
// Small helpers shared by the DSP tests: aligned buffers, seeded signals and
// the hostile inputs every kernel must survive.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace dsptest {

struct FreeDeleter {
    void operator()(float* p) const { std::free(p); }
};

// A zeroed float buffer whose start is 16-byte aligned plus `offsetFloats`.
class AlignedBuffer {
public:
    explicit AlignedBuffer(size_t count, size_t offsetFloats = 0)
        : mStorage(static_cast<float*>(std::aligned_alloc(16, ((count + offsetFloats) * 4 + 15) / 16 * 16))),
          mData(mStorage.get() + offsetFloats),
          mCount(count) {
        std::memset(mStorage.get(), 0, (count + offsetFloats) * 4);
    }
    float* data() { return mData; }
    const float* data() const { return mData; }
    size_t size() const { return mCount; }
    float& operator[](size_t i) { return mData[i]; }
    const float& operator[](size_t i) const { return mData[i]; }
    std::vector<float> copy() const { return std::vector<float>(mData, mData + mCount); }
    void assign(const std::vector<float>& v) { std::memcpy(mData, v.data(), v.size() * 4); }

private:
    std::unique_ptr<float, FreeDeleter> mStorage;
    float* mData;
    size_t mCount;
};

inline std::vector<float> noise(size_t n, unsigned seed, float amplitude = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> x(n);
    for (float& v : x) v = dist(rng);
    return x;
}

// The hostile-input sweep: silence, full-scale noise, huge values of both
// signs, and a signal with NaN in it.
struct HostileCase {
    std::string name;
    std::vector<float> (*make)(size_t n);
    bool hasNaN;
};

inline std::vector<HostileCase> hostileCases() {
    return {
        {"zeros", [](size_t n) { return std::vector<float>(n, 0.0f); }, false},
        {"noise", [](size_t n) { return noise(n, 7); }, false},
        {"huge", [](size_t n) {
             std::vector<float> x(n);
             for (size_t i = 0; i < n; ++i) x[i] = (i % 3 == 0) ? 1e30f : -1e30f;
             return x;
         }, false},
        {"nan", [](size_t n) {
             std::vector<float> x = noise(n, 9);
             x[n / 2] = std::numeric_limits<float>::quiet_NaN();
             return x;
         }, true},
    };
}

inline bool allFinite(const float* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i])) return false;
    return true;
}

}  // namespace dsptest
