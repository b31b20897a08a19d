#pragma once
// The level meters of the host's channels: per channel a smoothed level and
// a decaying peak, measured once per block in four interleaved lanes; across
// channels the loudest level and peak in decibels, computed from the float's
// exponent and a quadratic on its mantissa instead of a logarithm.
#include <cstdint>

#include "OrvexFrame/engine/OX_ImmediateConstant.h"

namespace OX_LevelMeter {

// The mean square of a silent block: 2^-23. A silent channel's level
// settles at sqrt of it / (1 - 0.93), about 0.0049.
inline constexpr float kSilenceFloor = 1.1920929e-7f;
inline constexpr float kLevelDecay = 0.93f;
inline constexpr float kBlockPeakDecay = 0.999f;
inline constexpr float kSamplePeakDecay = 0.997f;
// Decibels of a level below 1e-8.
inline constexpr float kSilenceDb = -160.0f;
// Decibels of an instrument's missing inputs.
inline constexpr float kNoInputDb = -100.0f;
inline constexpr float kHoldSeconds = 4.0f;
inline constexpr float kHoldFloor = 1e-5f;
inline constexpr float kHoldDecay = 0.9f;

// Meters one channel's block: `level` and `peak` carry over from the last
// block and are updated in place. Samples beyond the last whole group of
// four are not metered. A non-finite result (a NaN from the host) restarts
// the channel at 0. [audio thread]
void meterChannel(const float* samples, int32_t numSamples, float* level, float* peak);

// The decibel value of a level or peak.
float toDecibels(float value);

// The output peak hold after a block of `seconds` whose loudest peak is
// `peak`: the hold decays once it is older than kHoldSeconds, and a louder
// peak takes its place and starts its age again. [audio thread]
// Its bounds come from the instructions (OX_Immediate): every resting block
// ages the hold, and the pool's lines of them are read by nothing else there.
inline void holdPeak(float peak, double seconds, float& hold, float& age) {
    age += static_cast<float>(seconds);
    if (age > OX_Immediate::f32(kHoldSeconds) && hold > OX_Immediate::f32(kHoldFloor)) hold *= kHoldDecay;
    if (peak > hold) {
        hold = peak;
        age = 0.0f;
    }
}

}  // namespace OX_LevelMeter
